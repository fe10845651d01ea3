#pragma once

#include <string>
#include <vector>

#include "base/error.hpp"
#include "profile/profile.hpp"
#include "settings/settings.hpp"

// Start-up: the command line, the non-interactive modes and the dispatch to the editing run.
namespace tavrin::start {

struct Options {
    std::string theme;
    bool listThemes = false;
    std::string loadConfig;
    bool noLSP = false;
    bool version = false;
    std::vector<std::string> files;
    bool operator==(const Options&) const = default;
};

// The outcome of parsing: either options to run with, or an exit status with the text to print
// (help on standard output with status 0; a complaint and the usage on standard error with 2).
struct Parsed {
    Options opts;
    int exitStatus = -1;  // -1: go on and run
    std::string out;
    std::string err;
};

// Parses the arguments after the program name. Options take one or two dashes, "-name=value"
// or "-name value"; booleans take "=true"/"=false"; parsing stops at the first argument that is
// not an option, or after "--".
Parsed parseFlags(const std::vector<std::string>& args);

// Every option with its help text.
std::string usage();

// The -list-themes report for a user theme directory (may be empty: no user themes).
std::string listThemes(const std::string& themeDir);

// Copies the configuration directory of the repository at `url` into the working directory and
// prints the report; returns the exit status.
int loadConfig(const std::string& url, const profile::Profile& profile);

// The project's settings as start-up reads them.
struct ProjectSettings {
    std::string dir;              // the project directory: the working directory, else "."
    settings::Settings settings;  // as loaded, or the defaults
    bool exists = false;          // a settings file is there, even if it could not be used
    std::string problem;          // why the file could not be used; empty when it could
};

// Reads the working directory's project settings. A missing file means the defaults and no
// problem; a file that cannot be used means the defaults too, with the reason.
ProjectSettings loadProjectSettings(const profile::Profile& profile);

// The start-up theme: the -theme value, else the project's, else tavrin-classic.
std::string themeName(const std::string& flag, const std::string& settingsTheme);

// The editing run: takes over the terminal, runs the editor on `opts.files` until the user
// quits, and always gives the terminal back. Returns the signal that ended the session (SIGHUP,
// SIGTERM), after saying on standard error where the unsaved work was kept; 0 otherwise.
[[nodiscard]] Expected<int> edit(const Options& opts, const profile::Profile& profile);

// Runs the program for the parsed options, writing to standard output; returns the exit status.
// Failures print "tavrin-go: <error>" on standard error and give status 1. A session ended by
// a signal ends the process by the same signal once everything is closed, so its exit status
// says so.
int run(const Options& opts, const profile::Profile& profile);

}  // namespace tavrin::start
