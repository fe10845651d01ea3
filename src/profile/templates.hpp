#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// The Go edition's project-file templates, and filling a template with its values.
namespace tavrin::profile {

// The project settings file. Values: the theme name and the autosave delay, each already
// written as a TOML string.
extern const std::string_view GoSettingsTemplate;

// The project snippets file. Values: the name of the default group and where the user's own
// snippets file lives (both land in comments).
extern const std::string_view GoSnippetsTemplate;

// `tmpl` with each "%s" replaced by the next of `values` and each "%%" by "%"; any other "%"
// stays as written. A template asks for exactly as many values as its user gives.
std::string FillTemplate(std::string_view tmpl, std::initializer_list<std::string_view> values);

}  // namespace tavrin::profile
