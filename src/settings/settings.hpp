#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "profile/profile.hpp"
#include "projectfile/projectfile.hpp"

// The project settings file, <project>/.tavrin-go/settings.toml: reading it, creating it from the
// profile's template, and recording a chosen theme in it without disturbing anything else.
namespace tavrin::settings {

inline constexpr std::chrono::nanoseconds DefaultAutosaveDelay = std::chrono::seconds(2);

inline constexpr Sentinel ErrNotFound{"settings: no project settings file"};
inline constexpr Sentinel ErrExists{"settings: project settings already exist"};

// The effective settings; what the file leaves out keeps these defaults.
struct Settings {
    std::string Theme;  // empty: the editor's default theme
    bool Autosave = false;
    std::chrono::nanoseconds AutosaveDelay = DefaultAutosaveDelay;
    bool operator==(const Settings&) const = default;
};

// projectDir/.tavrin-go/settings.toml (the directory name comes from the profile).
std::string Path(const std::string& projectDir, const profile::Profile& profile);

// Whether Path names an existing regular file.
bool Exists(const std::string& projectDir, const profile::Profile& profile);

// Reads and checks the settings file. A missing file gives ErrNotFound; any other failure
// yields no settings at all, with a message that names the file.
[[nodiscard]] Expected<Settings> Load(const std::string& projectDir,
                                      const profile::Profile& profile);

// Writes a new settings file from the profile's template, with `themeName` as its theme and
// autosave on. An existing file is left alone and reported as ErrExists, with its path.
[[nodiscard]] projectfile::Created Create(const std::string& projectDir,
                                          const std::string& themeName,
                                          const profile::Profile& profile);

// Records `themeName` as the theme of the settings file at `path`, changing only the one line
// that sets it (or adding it), so that the user's comments and layout survive.
[[nodiscard]] Status SetTheme(const std::string& path, const std::string& themeName);

// `data` with `key` in `table` set to the string `value`: the first line in the table that sets
// the key is rewritten in place (keeping its indentation and any trailing comment); without such
// a line, one is inserted after the table's header; without the table, the table is appended.
// Every other byte stays as it was.
std::string replaceKey(std::string_view data, std::string_view table, std::string_view key,
                       std::string_view value);

// `value` as a TOML basic string.
std::string quote(std::string_view value);

}  // namespace tavrin::settings
