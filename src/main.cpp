/*
 * Parses the command line and prints the outcome when parsing alone decides it. Otherwise it
 * registers Go support and runs the editor with the Go profile.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "golang/highlight.hpp"
#include "golang/profile.hpp"
#include "start.hpp"

int main(int argc, char** argv) {
    using namespace tavrin;
    std::vector<std::string> args(argv + 1, argv + argc);
    start::Parsed parsed = start::parseFlags(args);
    // A non-negative exitStatus ends the run here, with the output and error text that parsing
    // prepared.
    if (parsed.exitStatus >= 0) {
        std::fputs(parsed.out.c_str(), stdout);
        std::fputs(parsed.err.c_str(), stderr);
        return parsed.exitStatus;
    }
    // Every mode knows Go before anything reads a file.
    golang::Register();
    return start::run(parsed.opts, golang::Profile());
}
