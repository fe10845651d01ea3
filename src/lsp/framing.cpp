/*
 * Reads and writes messages framed as a header block, ended by an empty line, followed by exactly
 * the number of body bytes given in Content-Length. ReadMessage takes only the first
 * Content-Length header and passes over the others. It tells a clean end before any header line
 * apart from a message cut short, and bounds the header by the same limit as the body.
 * WriteMessage emits the header and then the body as two separate writes.
 */
#include "lsp/framing.hpp"

#include <charconv>

#include <fmt/format.h>

#include "lsp/protocol.hpp"

namespace tavrin::lsp {

namespace {

constexpr std::string_view contentLength = "Content-Length";

// Only spaces and tabs are removed, from both ends of the header value.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Compares header names without regard to case, folding only ASCII A to Z, so "content-length"
// matches "Content-Length".
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) {
            return false;
        }
    }
    return true;
}

}  // namespace

Expected<std::string> Framing::ReadMessage(jsonrpc::BufferedReader& r) {
    std::optional<std::string> length;
    size_t headerBytes = 0;
    bool first = true;
    while (true) {
        // The header has no limit of its own but the body's: a peer that never ends its header
        // is refused instead of filling memory.
        auto line = r.ReadLine(static_cast<size_t>(MaxMessageBytes) - headerBytes);
        if (!line) {
            if (first && Is(line.error(), jsonrpc::ErrEOF)) {
                return Fail(line.error());  // a clean end between messages
            }
            if (Is(line.error(), jsonrpc::ErrEOF)) {
                return Fail(Wrap("lsp: reading the header", MakeError(jsonrpc::ErrUnexpectedEOF)));
            }
            return Fail(Wrap("lsp: reading the header", line.error()));
        }
        first = false;
        if (line->empty()) {
            break;
        }
        // Each line's size plus one for its ending is taken from the limit passed to the next
        // ReadLine.
        headerBytes += line->size() + 1;
        size_t colon = line->find(':');
        // A line without a colon, or one that starts with it, has no name and fails the whole
        // read.
        if (colon == std::string::npos || colon == 0) {
            return Fail(
                Wrap("lsp: reading the header", MakeError("malformed MIME header line: " + *line)));
        }
        std::string_view name = std::string_view(*line).substr(0, colon);
        // Only the first Content-Length counts; later duplicates and any other headers are read
        // and dropped.
        if (!length && sameName(name, contentLength)) {
            length = std::string(trimBlanks(std::string_view(*line).substr(colon + 1)));
        }
    }
    // A value that is empty after trimming counts as no header at all.
    if (!length || length->empty()) {
        return Fail(MakeError(fmt::format("lsp: the frame has no {} header", contentLength)));
    }
    std::int64_t n = -1;
    auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
    // from_chars must use up the whole value, so "12abc" and "+5" are refused, and "-1" parses but
    // fails the n < 0 check.
    if (ec != std::errc() || end != length->data() + length->size() || n < 0) {
        return Fail(MakeError(
            fmt::format("lsp: {} is {}, which is not a size", contentLength, Quote(*length))));
    }
    // An oversized length is refused before any body byte is read, so the reserve below never
    // exceeds MaxMessageBytes.
    if (n > MaxMessageBytes) {
        return Fail(MakeError(ErrMessageTooLarge, fmt::format("{} bytes", n)));
    }
    std::string body;
    // Within the limit checked above; untouched room costs no memory until the bytes come.
    body.reserve(static_cast<size_t>(n));
    if (Status s = r.ReadFull(static_cast<size_t>(n), body); !s) {
        // However short, a cut body is never a clean end.
        Error cause =
            Is(s.error(), jsonrpc::ErrEOF) ? MakeError(jsonrpc::ErrUnexpectedEOF) : s.error();
        return Fail(Wrap(fmt::format("lsp: reading a {}-byte body", n), cause));
    }
    return body;
}

Status Framing::WriteMessage(jsonrpc::Stream& w, std::string_view body) {
    // A 17-byte body gets the header "Content-Length: 17\r\n\r\n", with no other header fields.
    if (Status s = w.Write(fmt::format("{}: {}\r\n\r\n", contentLength, body.size())); !s) {
        return Fail(Wrap("lsp: writing the header", s.error()));
    }
    if (Status s = w.Write(body); !s) {
        return Fail(Wrap("lsp: writing the body", s.error()));
    }
    return {};
}

}  // namespace tavrin::lsp
