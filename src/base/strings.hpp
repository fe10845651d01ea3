#pragma once

#include <string_view>

// Small string helpers shared across modules.
namespace tavrin {

// `s` without leading and trailing ASCII white space (space, tab, CR, LF, VT, FF).
std::string_view Trim(std::string_view s);

// `s` without leading and trailing Unicode white space (what utf8::IsSpace calls space), for
// text a user typed, where a no-break space is as blank as a space.
std::string_view TrimSpace(std::string_view s);

// The value of one hexadecimal digit of either case, or -1 for any other byte.
int HexValue(char c);

}  // namespace tavrin
