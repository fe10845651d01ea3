#pragma once

#include <string>
#include <string_view>
#include <vector>

// Small string helpers shared across modules.
namespace tavrin {

// `s` without leading and trailing ASCII white space (space, tab, CR, LF, VT, FF).
std::string_view Trim(std::string_view s);

// `s` without leading and trailing Unicode white space (what utf8::IsSpace calls space), for
// text a user typed, where a no-break space is as blank as a space.
std::string_view TrimSpace(std::string_view s);

// The indentation of `line`: its leading run of spaces and tabs.
std::string_view LeadingWhitespace(std::string_view line);

// The value of one hexadecimal digit of either case, or -1 for any other byte.
int HexValue(char c);

// The lines of `text`, split at each line feed: one more than there are line feeds, so a text
// ending in one has an empty last line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace tavrin
