/*
 * Holds the Go edition's settings and snippets texts as raw string literals with %s slots.
 * FillTemplate copies a template one character at a time, substituting the given values in order
 * for each %s and turning %% into one %.
 */
#include "profile/templates.hpp"

#include <cassert>

namespace tavrin::profile {

// The slots sit bare after "=", so each value goes into the TOML exactly as given.
const std::string_view GoSettingsTemplate = R"tmpl(# Project settings for tavrin-go.
#
# These settings belong to the project: they apply to everyone who opens it
# with tavrin-go. Delete this file and the editor returns to its own defaults.

[editor]

# The colour theme to start in. `tavrin-go -list-themes` lists the themes;
# the -theme option overrides this one.
theme = %s

# Autosave writes modified files by themselves a short while after typing
# stops. It is on because a project that has a settings file has said what it
# wants. Set it to false and save this file to stop it at once.
autosave = true

# That short while, as a duration such as 500ms, 2s or 1m.
autosave_delay = %s
)tmpl";

// Both %s slots fall in comment lines; the snippet bodies hold no %, so nothing else in the text
// is touched.
const std::string_view GoSnippetsTemplate = R"tmpl(# Snippets for this project.
#
# Each [[snippet]] below becomes one line of the Snippets menu. Snippets that
# share a group appear together in a submenu of that name; a snippet with no
# group goes into the group %s.
#
# A snippet is inserted at the cursor, with every line after the first
# indented to match the line it was inserted on.
#
# languages restricts a snippet to files of those kinds, by the names the
# editor uses: go, toml, yaml, markdown, javascript, html, xml, dockerfile and
# bash. Leave it out and the snippet is offered everywhere.
#
# Your own snippets, shared across every project, go in %s.

[[snippet]]
group = "Go"
name = "main"
languages = ["go"]
body = """
package main

import "fmt"

func main() {
	fmt.Println("Hello, world!")
}
"""

[[snippet]]
group = "Go"
name = "switch"
languages = ["go"]
body = """
switch n := 2; n {
case 1:
	fmt.Println("one")
case 2:
	fmt.Println("two")
case 3:
	fmt.Println("three")
}"""

[[snippet]]
name = "Hello"
body = "Hello, world!"

[[snippet]]
group = "Markdown"
name = "Image"
languages = ["markdown"]
body = "![A picture](pictures/picture.png)"
)tmpl";

std::string FillTemplate(std::string_view tmpl, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(tmpl.size());
    const auto* next = values.begin();
    for (size_t i = 0; i < tmpl.size(); ++i) {
        // A % in the last position, or one followed by anything but s or %, is copied as is: "%d"
        // stays "%d", "50%%" becomes "50%".
        if (tmpl[i] == '%' && i + 1 < tmpl.size()) {
            if (tmpl[i + 1] == 's') {
                assert(next != values.end() && "template asks for more values than given");
                // Without assertions, a missing value makes the %s vanish rather than read past
                // the list.
                if (next != values.end()) {
                    out += *next++;
                }
                ++i;
                continue;
            }
            if (tmpl[i + 1] == '%') {
                out.push_back('%');
                ++i;
                continue;
            }
        }
        out.push_back(tmpl[i]);
    }
    // Values left over are caught only here; without assertions they are ignored.
    assert(next == values.end() && "template asks for fewer values than given");
    return out;
}

}  // namespace tavrin::profile
