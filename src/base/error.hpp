#pragma once

#include <any>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace tavrin {

// A sentinel names one kind of failure that callers test for by identity (`Is`), whatever
// prefixes the layers above have added. Define each as a namespace-scope constant:
//     inline constexpr Sentinel ErrNotFound{"theme: not found"};
struct Sentinel {
    std::string_view text;
};

// Error is a failure carried as a value: the whole message chain, outermost prefix first, and
// the innermost sentinel it wraps, if any.
struct Error {
    std::string text;
    const Sentinel* kind = nullptr;
    // What the innermost cause carries beyond its text, for the few callers that need it (a
    // JSON-RPC peer's error object with its code). Kept through Wrap; usually empty.
    std::shared_ptr<const std::any> detail{};

    const std::string& Text() const { return text; }
    bool operator==(const Error&) const = default;
};

template <class T>
using Expected = std::expected<T, Error>;

// Failure of a function that returns nothing on success.
using Status = Expected<void>;

// An error with a plain message and no sentinel.
Error MakeError(std::string text);

// The sentinel itself as an error; its text is the sentinel's text.
Error MakeError(const Sentinel& kind);

// A sentinel with more detail: "<sentinel text>: <detail>", still identifiable as `kind`.
Error MakeError(const Sentinel& kind, std::string_view detail);

// "<prefix>: <cause>", keeping the cause's sentinel.
Error Wrap(std::string_view prefix, const Error& cause);

// `err` carrying `value` as its detail.
template <class T>
Error WithDetail(Error err, T value) {
    err.detail = std::make_shared<const std::any>(std::move(value));
    return err;
}

// The detail of `err` when it is a T, else null.
template <class T>
const T* DetailAs(const Error& err) {
    return err.detail ? std::any_cast<T>(err.detail.get()) : nullptr;
}

// Whether `err` is, or wraps at any depth, the sentinel `kind`.
inline bool Is(const Error& err, const Sentinel& kind) { return err.kind == &kind; }

// Shorthand for returning a failure: `return Fail(Wrap("buffer: save " + path, e));`
inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }

// Go's %q: a double-quoted string with backslash escapes for quotes, backslashes, control
// characters and bytes that are not valid UTF-8.
std::string Quote(std::string_view s);

// The text of the system error `errnum` (strerror), in the lower-case style of the messages.
std::string ErrnoText(int errnum);

// An error "<prefix>: <strerror(errnum)>".
Error ErrnoError(std::string_view prefix, int errnum);

}  // namespace tavrin
