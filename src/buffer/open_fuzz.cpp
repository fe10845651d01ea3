// Arbitrary bytes as a file on disk, opened the way the editor opens files (the unedited lines
// stay packed in the file's block), then edited. Each line must be what splitting the bytes at
// line feeds gives, a carriage return before a line feed dropped and remembered as the line's
// break; the text must be the file byte for byte, and undoing every edit must give it back.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "buffer/fuzz_edits.hpp"

using namespace tavrin::buffer::fuzzing;

namespace {

struct Line {
    std::string_view text;
    bool crlf = false;
};

// The lines a file of `bytes` holds; a last line without a break takes the kind before it.
std::vector<Line> splitLines(std::string_view bytes) {
    bool finalNewline = !bytes.empty() && bytes.back() == '\n';
    if (finalNewline) {
        bytes.remove_suffix(1);
    }
    std::vector<Line> lines;
    for (;;) {
        size_t lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        bool broken = lf != std::string_view::npos || finalNewline;
        bool crlf = !broken && !lines.empty() && lines.back().crlf;
        if (broken && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            crlf = true;
        }
        lines.push_back({line, crlf});
        if (lf == std::string_view::npos) {
            return lines;
        }
        bytes.remove_prefix(lf + 1);
    }
}

const std::string& scratchPath() {
    static const std::string path = [] {
        std::string dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return dir + "/tavrin-open-fuzz-" + std::to_string(::getpid());
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    // Files of many lines, so that a file fills several packed chunks: the bytes are repeated.
    std::string_view piece = in.bytes(255);
    int copies = 1 + in.byte() % 8 * 300;
    std::string bytes;
    for (int i = 0; i < copies; ++i) {
        bytes += piece;
    }
    int fd = ::open(scratchPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0);
    check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    auto opened = tavrin::buffer::Open(scratchPath());
    ::unlink(scratchPath().c_str());
    check(opened.has_value());
    tavrin::buffer::Buffer& b = **opened;

    std::vector<Line> want = splitLines(bytes);
    check(b.LineCount() == static_cast<int>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        check(b.LineView(static_cast<int>(i)) == want[i].text);
        check(b.EndsWithCRLF(static_cast<int>(i)) == want[i].crlf);
    }
    checkInvariants(b);
    std::string loaded = b.Text();
    check(loaded == bytes);

    applyEdits(b, in);
    std::string end = b.Text();
    int undone = 0;
    while (b.Undo()) {
        ++undone;
    }
    check(b.Text() == loaded);
    for (int i = 0; i < undone; ++i) {
        check(b.Redo());
    }
    check(b.Text() == end);
    return 0;
}
