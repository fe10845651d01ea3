#include "jsonrpc/conn.hpp"

#include <cassert>
#include <condition_variable>
#include <map>
#include <mutex>

#include <fmt/format.h>

namespace tavrin::jsonrpc {

namespace {

// One message as read from the wire. Raw members keep the peer's bytes; empty means absent.
struct Message {
    json::Raw id;
    std::string method;
    json::Raw params;
    json::Raw result;
    std::optional<ResponseError> error;
    std::any read;  // what the waiting call's ResultReader made of the result; then no `result`
};

// The one waiting call with a ResultReader, whose reader runs on every reply's result until
// the reply's id tells whose it is.
struct Speculation {
    std::int64_t id = 0;
    ResultReader reader = nullptr;
};

// Where the reader hands a reply to the caller waiting for it; holds at most one reply.
struct ReplySlot {
    std::mutex mu;
    std::condition_variable_any cv;
    bool done = false;  // a reply arrived, or the connection closed (then no reply)
    std::optional<Message> reply;
    ResultReader reader = nullptr;  // set before the slot is shared, then only read
};

Status decodeString(std::string_view raw, std::string& out) {
    auto v = json::Parse(raw);
    if (!v) {
        return Fail(v.error());
    }
    return json::Decode(*v, out);
}

Expected<std::optional<ResponseError>> decodeError(std::string_view raw) {
    auto members = json::Members(raw);
    if (!members) {
        auto v = json::Parse(raw);
        if (v && v->is_null()) {
            return std::optional<ResponseError>();
        }
        return Fail(Wrap("member \"error\"", members.error()));
    }
    ResponseError e;
    for (const json::Member& m : *members) {
        if (m.key == "code") {
            auto v = json::Parse(m.value);
            if (!v) {
                return Fail(v.error());
            }
            if (Status s = json::Decode(*v, e.Code); !s) {
                return Fail(Wrap("member \"error\": member \"code\"", s.error()));
            }
        } else if (m.key == "message") {
            if (Status s = decodeString(m.value, e.Message); !s) {
                return Fail(Wrap("member \"error\": member \"message\"", s.error()));
            }
        } else if (m.key == "data") {
            e.Data.text = std::string(m.value);
        }
    }
    return std::optional<ResponseError>(std::move(e));
}

Expected<Message> decodeMessage(std::string&& body, Speculation guess) {
    std::any read;
    bool readAll = false;  // whether `read` is what the reader made of the last result member
    json::MemberReader reader;
    if (guess.reader != nullptr) {
        reader = [&](std::string_view key, std::string_view text, size_t at) {
            if (key != "result") {
                return std::string_view::npos;
            }
            read.reset();
            size_t end = guess.reader(text, at, read);
            readAll = end != std::string_view::npos;
            return end;
        };
    }
    auto members = json::Members(body, reader);
    if (!members) {
        return Fail(members.error());
    }
    Message msg;
    std::string_view result;
    for (const json::Member& m : *members) {
        if (m.key == "jsonrpc") {
            std::string version;
            if (Status s = decodeString(m.value, version); !s) {
                return Fail(Wrap("member \"jsonrpc\"", s.error()));
            }
        } else if (m.key == "id") {
            msg.id.text = std::string(m.value);
        } else if (m.key == "method") {
            if (Status s = decodeString(m.value, msg.method); !s) {
                return Fail(Wrap("member \"method\"", s.error()));
            }
        } else if (m.key == "params") {
            msg.params.text = std::string(m.value);
        } else if (m.key == "result") {
            result = m.value;
        } else if (m.key == "error") {
            auto e = decodeError(m.value);
            if (!e) {
                return Fail(e.error());
            }
            msg.error = std::move(*e);
        }
    }
    if (readAll && msg.id.text == std::to_string(guess.id)) {
        msg.read = std::move(read);
    } else if (result.size() > body.size() / 2) {
        // A large result is most of the body: cut out in place rather than copied into fresh
        // memory, which is slower to touch than the bytes are to move.
        size_t start = static_cast<size_t>(result.data() - body.data());
        body.resize(start + result.size());
        body.erase(0, start);
        msg.result.text = std::move(body);
    } else {
        msg.result.text = std::string(result);
    }
    return msg;
}

std::string encodeError(const ResponseError& e) {
    std::string out =
        fmt::format(R"({{"code":{},"message":{})", e.Code, json::EncodeString(e.Message));
    if (!e.Data.empty()) {
        out += ",\"data\":";
        out += e.Data.text;
    }
    out += '}';
    return out;
}

// The members in their fixed order, each left out when empty.
std::string envelope(std::string_view id, std::string_view method, std::string_view params,
                     std::string_view result, const ResponseError* error) {
    std::string out;
    out.reserve(64 + params.size() + result.size());
    out += R"({"jsonrpc":"2.0")";
    if (!id.empty()) {
        out += ",\"id\":";
        out += id;
    }
    if (!method.empty()) {
        out += ",\"method\":";
        out += json::EncodeString(method);
    }
    if (!params.empty()) {
        out += ",\"params\":";
        out += params;
    }
    if (!result.empty()) {
        out += ",\"result\":";
        out += result;
    }
    if (error != nullptr) {
        out += ",\"error\":";
        out += encodeError(*error);
    }
    out += '}';
    return out;
}

Expected<std::string> encodeParams(const Params& params) {
    if (!params) {
        return std::string();
    }
    auto text = json::Encode(*params);
    if (!text) {
        return Fail(Wrap("jsonrpc: encoding the parameters", text.error()));
    }
    return text;
}

}  // namespace

std::string ResponseError::Error() const {
    return fmt::format("jsonrpc: peer error {}: {}", Code, Message);
}

tavrin::Error ToError(const ResponseError& e) { return WithDetail(MakeError(e.Error()), e); }

std::optional<ResponseError> AsResponseError(const tavrin::Error& err) {
    if (const ResponseError* e = DetailAs<ResponseError>(err)) {
        return *e;
    }
    return std::nullopt;
}

// The shared state of a connection: kept alive by the Conn, its reader thread and every
// Request still able to reply.
struct Core : std::enable_shared_from_this<Core> {
    Core(std::unique_ptr<Stream> s, std::unique_ptr<Framer> f, NotificationFunc n, RequestFunc r,
         ClosedFunc c)
        : stream(std::move(s)),
          reader(*stream),
          framer(std::move(f)),
          onNotify(std::move(n)),
          onRequest(std::move(r)),
          onClosed(std::move(c)) {}

    std::unique_ptr<Stream> stream;
    BufferedReader reader;  // read by the reader thread only
    std::unique_ptr<Framer> framer;
    NotificationFunc onNotify;
    RequestFunc onRequest;
    ClosedFunc onClosed;

    // Lock order: writeMu before mu; nothing takes writeMu while holding mu.
    std::mutex writeMu;  // serialises whole messages on the stream
    std::mutex mu;       // guards the four members below
    std::int64_t nextID = 0;
    std::map<std::int64_t, std::shared_ptr<ReplySlot>> pending;
    bool closed = false;        // by Close or the end of the read loop; never cleared
    bool streamClosed = false;  // Close has closed the stream

    // The read loop's outcome, for Wait.
    std::mutex doneMu;
    std::condition_variable doneCv;
    bool finished = false;
    Status result;

    bool isClosed() {
        std::lock_guard lock(mu);
        return closed;
    }

    void run() {
        Status st = readLoop();
        std::map<std::int64_t, std::shared_ptr<ReplySlot>> waiting;
        bool byClose = false;
        {
            std::lock_guard lock(mu);
            byClose = closed;
            closed = true;
            waiting.swap(pending);
        }
        // Told before the waiting calls fail, so that whoever learns of the failure from a
        // call finds the news already there.
        if (onClosed && !byClose) {
            onClosed(st ? MakeError(ErrClosed) : st.error());
        }
        for (auto& [id, slot] : waiting) {
            std::lock_guard lock(slot->mu);
            slot->done = true;
            slot->cv.notify_all();
        }
        std::lock_guard lock(doneMu);
        result = st;
        finished = true;
        doneCv.notify_all();
    }

    Status readLoop() {
        while (true) {
            auto body = framer->ReadMessage(reader);
            if (!body) {
                if (Is(body.error(), ErrEOF) || isClosed()) {
                    return {};
                }
                return Fail(body.error());
            }
            auto msg = decodeMessage(std::move(*body), speculation());
            if (!msg) {
                return Fail(Wrap("jsonrpc: unreadable message", msg.error()));
            }
            dispatch(std::move(*msg));
        }
    }

    // The waiting call whose reader is to run on the next reply's result: only when there is
    // exactly one, which is the usual case of one large query at a time.
    Speculation speculation() {
        std::lock_guard lock(mu);
        Speculation guess;
        for (const auto& [id, slot] : pending) {
            if (slot->reader != nullptr) {
                if (guess.reader != nullptr) {
                    return {};
                }
                guess = Speculation{id, slot->reader};
            }
        }
        return guess;
    }

    void dispatch(Message&& msg) {
        if (msg.method.empty()) {
            deliver(std::move(msg));
        } else if (msg.id.empty()) {
            if (onNotify) {
                onNotify(msg.method, msg.params);
            }
        } else {
            answer(std::move(msg));
        }
    }

    void answer(Message&& msg) {
        Request req;
        req.Method = std::move(msg.method);
        req.Params = std::move(msg.params);
        req.conn_ = shared_from_this();
        req.id_ = std::move(msg.id);
        req.replied_ = std::make_shared<std::atomic<bool>>(false);
        if (onRequest) {
            onRequest(req);
            return;
        }
        (void)req.Reply({}, ToError(ResponseError{CodeMethodNotFound, req.Method, {}}));
    }

    void deliver(Message&& msg) {
        auto idValue = json::Parse(msg.id.text);
        if (!idValue || !idValue->is_number_integer()) {
            return;
        }
        std::int64_t id = 0;
        if (!json::Decode(*idValue, id)) {
            return;
        }
        std::shared_ptr<ReplySlot> slot;
        {
            std::lock_guard lock(mu);
            auto it = pending.find(id);
            if (it == pending.end()) {
                return;  // a late reply to a call that gave up, or garbage: dropped
            }
            slot = std::move(it->second);
            pending.erase(it);
        }
        std::lock_guard lock(slot->mu);
        slot->reply = std::move(msg);
        slot->done = true;
        slot->cv.notify_all();
    }

    Status write(const std::string& body) {
        std::lock_guard wlock(writeMu);
        {
            std::lock_guard lock(mu);
            if (closed) {
                return Fail(MakeError(ErrClosed));
            }
        }
        // A peer that has gone is a closed connection, whether or not the reader has seen its
        // end yet: a caller must not be told a different story depending on which came first.
        Status s = framer->WriteMessage(*stream, body);
        if (!s && Is(s.error(), ErrPeerGone)) {
            return Fail(MakeError(ErrClosed));
        }
        return s;
    }

    Expected<ReadResult> call(const Context& ctx, std::string_view method, const Params& params,
                              ResultReader resultReader) {
        std::int64_t id = 0;
        auto slot = std::make_shared<ReplySlot>();
        slot->reader = resultReader;
        {
            std::lock_guard lock(mu);
            if (closed) {
                return Fail(MakeError(ErrClosed));
            }
            id = ++nextID;
            pending[id] = slot;
        }
        struct Forget {
            Core* core;
            std::int64_t id;
            ~Forget() {
                std::lock_guard lock(core->mu);
                core->pending.erase(id);
            }
        } forget{this, id};

        auto encoded = encodeParams(params);
        if (!encoded) {
            return Fail(encoded.error());
        }
        if (Status s = write(envelope(std::to_string(id), method, *encoded, {}, nullptr)); !s) {
            return Fail(s.error());
        }
        std::unique_lock lock(slot->mu);
        if (!ctx.Wait(slot->cv, lock, [&] { return slot->done; })) {
            Status why = ctx.Err();
            return Fail(why ? MakeError(ErrCanceled) : why.error());
        }
        if (!slot->reply) {
            return Fail(MakeError(ErrClosed));
        }
        if (slot->reply->error) {
            return Fail(ToError(*slot->reply->error));
        }
        return ReadResult{std::move(slot->reply->result), std::move(slot->reply->read)};
    }
};

Status Request::Reply(const jsonrpc::Params& result,
                      const std::optional<tavrin::Error>& err) const {
    if (!conn_) {
        return Fail(MakeError(ErrClosed));
    }
    if (replied_->exchange(true)) {
        return {};
    }
    if (err) {
        ResponseError re =
            AsResponseError(*err).value_or(ResponseError{CodeInternalError, err->text, {}});
        return conn_->write(envelope(id_.text, {}, {}, {}, &re));
    }
    auto encoded = json::Encode(result ? *result : json::Value(nullptr));
    if (!encoded) {
        ResponseError re{CodeInternalError, encoded.error().text, {}};
        return conn_->write(envelope(id_.text, {}, {}, {}, &re));
    }
    return conn_->write(envelope(id_.text, {}, {}, *encoded, nullptr));
}

Conn::Conn(std::unique_ptr<Stream> stream, std::unique_ptr<Framer> framer,
           NotificationFunc onNotify, RequestFunc onRequest, ClosedFunc onClosed)
    : core_(std::make_shared<Core>(std::move(stream), std::move(framer), std::move(onNotify),
                                   std::move(onRequest), std::move(onClosed))) {}

Conn::~Conn() {
    (void)Close();
    if (reader_.joinable()) {
        // Only when the last owner let go on the reader thread itself: the thread keeps the
        // shared state alive and ends on its own.
        reader_.detach();
    }
}

void Conn::Start() {
    assert(!reader_.joinable());
    // The reader thread reads the stream, runs the callbacks and hands replies to waiting
    // calls; it ends at the end of the stream, on a framing error or when Close closes the
    // stream under it.
    reader_ = std::jthread([core = core_] { core->run(); });
}

Status Conn::Wait() {
    std::unique_lock lock(core_->doneMu);
    core_->doneCv.wait(lock, [&] { return core_->finished; });
    return core_->result;
}

Expected<json::Raw> Conn::CallRaw(const Context& ctx, std::string_view method,
                                  const Params& params) {
    auto got = core_->call(ctx, method, params, nullptr);
    if (!got) {
        return Fail(got.error());
    }
    return std::move(got->Raw);
}

Expected<ReadResult> Conn::CallRead(const Context& ctx, std::string_view method,
                                    const Params& params, ResultReader reader) {
    return core_->call(ctx, method, params, reader);
}

Status Conn::Notify(std::string_view method, const Params& params) {
    auto encoded = encodeParams(params);
    if (!encoded) {
        return Fail(encoded.error());
    }
    return core_->write(envelope({}, method, *encoded, {}, nullptr));
}

Status Conn::NotifyRaw(std::string_view method, std::string_view params) {
    return core_->write(envelope({}, method, params, {}, nullptr));
}

Status Conn::Close() {
    bool first = false;
    bool closeStream = false;
    {
        std::lock_guard lock(core_->mu);
        first = !core_->closed;
        core_->closed = true;
        closeStream = !core_->streamClosed;
        core_->streamClosed = true;
    }
    Status result;
    if (closeStream) {
        // Also when the read loop ended first: the stream's descriptors are released now.
        Status st = core_->stream->Close();
        if (first) {
            result = st;
        }
    }
    if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) {
        reader_.join();
    }
    return result;
}

}  // namespace tavrin::jsonrpc
