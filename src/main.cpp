#include <cstdio>

int main() {
    std::fputs("tavrin-go: the editor is not built yet\n", stderr);
    return 1;
}
