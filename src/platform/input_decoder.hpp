#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event.hpp"

namespace tavrin::platform {

using TimePoint = std::chrono::steady_clock::time_point;

// What the decoder remembers between sequences.
struct DecoderState {
    bool inPaste = false;   // between the start and the end of a bracketed paste
    bool skipping = false;  // dropping the rest of an overlong sequence
};

// How long a lone Escape (or the start of a sequence) waits for the bytes that would make it a
// longer key before it counts as the Escape key itself.
inline constexpr std::chrono::milliseconds DefaultEscTimeout{50};

// Turns the bytes a terminal sends into events: keys in the xterm encodings (normal and
// application cursor keys, with Shift/Ctrl/Alt), SGR and X10 mouse reports, and the
// bracketed-paste markers. Pure: time comes in with the bytes, so a test drives the Escape
// timeout without sleeping.
//
// Input that is only incomplete (half a sequence, half a UTF-8 character) is kept until more bytes
// arrive or until Expire gives it up after the timeout. Sequences it does not know are dropped
// whole and never typed as text.
class InputDecoder {
public:
    explicit InputDecoder(std::chrono::nanoseconds escTimeout = DefaultEscTimeout)
        : escTimeout_(escTimeout) {}

    // Decodes `bytes`, which arrived at `now`, appending complete events to `out`.
    void Feed(std::string_view bytes, TimePoint now, std::vector<Event>& out);

    // When bytes are pending, the time at which Expire will resolve them.
    std::optional<TimePoint> Deadline() const;

    // Resolves pending bytes whose deadline has passed: a lone ESC becomes the Escape key, ESC
    // with one more byte becomes that key with Alt, anything longer that never completed is
    // dropped.
    void Expire(TimePoint now, std::vector<Event>& out);

    // Whether the decoder is between the start and the end of a bracketed paste.
    bool InPaste() const { return state_.inPaste; }

private:
    size_t decode(std::string_view s, bool final, std::vector<Event>& out);

    std::chrono::nanoseconds escTimeout_;
    std::string pending_;
    TimePoint lastArrival_{};
    DecoderState state_;
};

}  // namespace tavrin::platform
