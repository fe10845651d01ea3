#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Duration texts as users write them in configuration files: a decimal number with an optional
// fraction and a unit, possibly several such parts ("500ms", "2s", "1h30m"), with an optional
// sign. Units: ns, us (or µs), ms, s, m, h.
namespace tavrin {

// The duration `text` names, or nothing when it is not a duration (a number without a unit, an
// unknown unit, a value beyond the range of nanoseconds in 64 bits). "0" alone needs no unit.
std::optional<std::chrono::nanoseconds> ParseDuration(std::string_view text);

// The shortest exact text for `d`: "2s", "1.5s", "1m0s", "1h30m0s", "500ms", "1.5µs", "0s".
// ParseDuration reads it back to the same value.
std::string FormatDuration(std::chrono::nanoseconds d);

}  // namespace tavrin
