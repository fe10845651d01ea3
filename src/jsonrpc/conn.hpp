#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

#include "base/context.hpp"
#include "base/error.hpp"
#include "base/json.hpp"
#include "jsonrpc/stream.hpp"

// A symmetric JSON-RPC 2.0 endpoint over one byte stream: this side sends requests and
// notifications and reads their replies, and the peer may send requests and notifications of
// its own. How messages are cut out of the stream is the Framer's business.
namespace tavrin::jsonrpc {

inline constexpr Sentinel ErrClosed{"jsonrpc: connection closed"};

inline constexpr std::int64_t CodeParseError = -32700;
inline constexpr std::int64_t CodeInvalidRequest = -32600;
inline constexpr std::int64_t CodeMethodNotFound = -32601;
inline constexpr std::int64_t CodeInvalidParams = -32602;
inline constexpr std::int64_t CodeInternalError = -32603;

// The JSON-RPC error object, also an error value (see ToError and AsResponseError).
struct ResponseError {
    std::int64_t Code = 0;
    std::string Message;
    json::Raw Data;  // left out when empty

    // "jsonrpc: peer error <code>: <message>".
    std::string Error() const;
    bool operator==(const ResponseError&) const = default;
};

// `e` as an error whose text is e.Error() and which carries `e` for AsResponseError.
tavrin::Error ToError(const ResponseError& e);
// The ResponseError that `err` is or wraps, if any.
std::optional<ResponseError> AsResponseError(const tavrin::Error& err);

// Cuts whole message bodies out of a stream and writes them back with their framing.
class Framer {
public:
    virtual ~Framer() = default;
    // The next body; an error wrapping ErrEOF when the stream ended cleanly between messages.
    [[nodiscard]] virtual Expected<std::string> ReadMessage(BufferedReader& r) = 0;
    [[nodiscard]] virtual Status WriteMessage(Stream& w, std::string_view body) = 0;
};

// Parameters or a result of an outgoing message: none (the member is left out), or a value.
using Params = std::optional<json::Value>;

// Reads a call's result on the reader thread, in the same pass that checks the reply, so that a
// large result is gone over once: `at` is where the value starts in `text`. It returns the index
// just after the value, which it checks as strictly as the connection would, with what it made
// of the value in `out`; or npos to leave the value to the usual way. A reply's id may come
// after its result, so the reader may also run on the result of another reply that arrives
// while its call waits; that work is dropped. Hence a plain function: it keeps no state.
using ResultReader = size_t (*)(std::string_view text, size_t at, std::any& out);

// What a call with a ResultReader gives: the reader's value when it took the result, else the
// raw result as CallRaw gives it.
struct ReadResult {
    json::Raw Raw;
    std::any Read;
};

struct Core;

// A request the peer sent. Copies share one reply: only the first Reply of any of them is sent.
class Request {
public:
    std::string Method;
    json::Raw Params;

    // Answers the request: without `err`, `result` is sent (none sends null); with `err`, an
    // error object: the ResponseError it is or wraps, else code -32603 and its text. May run on
    // any thread, at any later time, even after the connection is gone (then ErrClosed).
    Status Reply(const jsonrpc::Params& result, const std::optional<tavrin::Error>& err = {}) const;

private:
    friend struct Core;
    std::shared_ptr<Core> conn_;
    json::Raw id_;  // exactly as received
    std::shared_ptr<std::atomic<bool>> replied_;
};

// Called on the connection's reader thread, one message at a time in arrival order; must
// return quickly and never wait for a Call on the same connection.
using NotificationFunc = std::function<void(const std::string& method, const json::Raw& params)>;
using RequestFunc = std::function<void(const Request& request)>;
// Called once on the reader thread when the connection ends without Close: the peer closed the
// stream (ErrClosed) or sent what cannot be read (that error). Pending calls have failed by then.
using ClosedFunc = std::function<void(const tavrin::Error& why)>;

// One connection. Call, Notify, Reply and Close may be used from any thread. The reader thread
// belongs to the connection: Start begins it and Close (or the destructor) stops and joins it.
class Conn {
public:
    Conn(std::unique_ptr<Stream> stream, std::unique_ptr<Framer> framer, NotificationFunc onNotify,
         RequestFunc onRequest, ClosedFunc onClosed = {});
    ~Conn();
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    // Starts the read loop on the connection's own thread. Called once.
    void Start();
    // Waits for the read loop to end and returns its result: success at the end of the stream
    // or after Close, the framer's error, or "jsonrpc: unreadable message: ..."
    [[nodiscard]] Status Wait();

    // Sends a request and waits for its reply or the end of `ctx`; the raw result (empty when
    // the reply had none). A peer's error comes back as its ResponseError (AsResponseError).
    [[nodiscard]] Expected<json::Raw> CallRaw(const Context& ctx, std::string_view method,
                                              const Params& params = {});
    // CallRaw with `reader` taking the result as the reply arrives.
    [[nodiscard]] Expected<ReadResult> CallRead(const Context& ctx, std::string_view method,
                                                const Params& params, ResultReader reader);

    // CallRaw decoding the result into `*result` when both are there: a json::Raw is kept as it
    // came, any other T through json::Decode (found by argument-dependent lookup).
    template <class T>
    [[nodiscard]] Status Call(const Context& ctx, std::string_view method, const Params& params,
                              T* result) {
        auto raw = CallRaw(ctx, method, params);
        if (!raw) {
            return Fail(raw.error());
        }
        if (result == nullptr || raw->empty()) {
            return {};
        }
        if constexpr (std::is_same_v<T, json::Raw>) {
            *result = std::move(*raw);
            return {};
        } else {
            auto value = json::Parse(raw->text);
            if (!value) {
                return Fail(Wrap("jsonrpc: unreadable result", value.error()));
            }
            using json::Decode;
            if (Status s = Decode(*value, *result); !s) {
                return Fail(Wrap("jsonrpc: unreadable result", s.error()));
            }
            return {};
        }
    }

    // Sends a notification; returns once it is written.
    [[nodiscard]] Status Notify(std::string_view method, const Params& params = {});
    // As Notify with parameters already written as JSON text by the caller, who vouches for
    // it: a large text is then encoded once, straight into its final form.
    [[nodiscard]] Status NotifyRaw(std::string_view method, std::string_view params);

    // Closes the connection and its stream, stops and joins the reader thread; waiting calls
    // return ErrClosed. Safe to call more than once; on the reader thread itself it closes
    // without joining (the destructor joins).
    Status Close();

private:
    std::shared_ptr<Core> core_;
    std::jthread reader_;
};

}  // namespace tavrin::jsonrpc
