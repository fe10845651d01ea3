// Arbitrary bytes as a text and a sequence of edits. Whatever the bytes (stray ones that join a
// neighbour into a character included, LF, CR LF and lone CR mixed): the text set is given back
// byte for byte, the cursor stays inside the text, every line's rune count is what decoding its
// bytes gives, the text is its lines each followed by its own line break, search ranges lie
// inside their line, undoing every edit gives back the empty start and redoing as many gives
// back the final text byte for byte.

#include <cstddef>
#include <cstdint>
#include <string>

#include "buffer/fuzz_edits.hpp"

using namespace tavrin::buffer::fuzzing;
using tavrin::buffer::Buffer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    Buffer b;
    std::string_view start = in.bytes(64);
    b.SetText(start);
    check(b.Text() == start);
    applyEdits(b, in);
    std::string end = b.Text();
    int undone = 0;
    while (b.Undo()) {
        ++undone;
    }
    check(b.LineCount() == 1 && b.LineLen(0) == 0 && b.Text().empty());
    for (int i = 0; i < undone; ++i) {
        check(b.Redo());
    }
    check(b.Text() == end);
    return 0;
}
