/*
 * Parses the command line into Options, following the common single-dash flag convention, then
 * dispatches. run handles -version, -list-themes and -load-config as print-and-exit modes;
 * otherwise edit takes over the terminal. edit builds the App on it, opens the files and runs
 * until the user quits. Project settings are read before the terminal is taken, so a problem shows
 * on standard error and is repeated inside the editor. A session ended by a signal is passed back
 * to run, which ends the process with that same signal.
 */
#include "start.hpp"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/app.hpp"
#include "base/path.hpp"
#include "configrepo/configrepo.hpp"
#include "platform/terminal_screen.hpp"
#include "theme/theme.hpp"
#include "version/version.hpp"

namespace tavrin::start {

namespace {

// String flags need a value; Bool flags take an optional "=value".
enum class Kind { String, Bool };

struct Flag {
    const char* name;
    Kind kind;
    const char* help;
};

// In name order, as the usage lists them.
constexpr Flag flags[] = {
    {"list-themes", Kind::Bool, "print the available themes and exit"},
    {"load-config", Kind::String,
     "copy the .tavrin-go directory found at this repository URL into the working directory, "
     "then exit"},
    {"no-lsp", Kind::Bool, "do not start a language server"},
    {"theme", Kind::String,
     "colour theme to start with (default from the project, else tavrin-classic)"},
    {"version", Kind::Bool, "print the version and exit"},
};

// Exact, linear match against the table; "h" and "help" are not in it and are handled by the
// caller.
const Flag* lookup(std::string_view name) {
    for (const Flag& f : flags) {
        if (name == f.name) {
            return &f;
        }
    }
    return nullptr;
}

// The boolean words a command line accepts, as in the common flag convention.
bool parseBool(std::string_view s, bool& out) {
    // Only these twelve spellings are accepted; anything else, such as "yes", returns false and
    // leaves out untouched.
    for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"}) {
        if (s == t) {
            out = true;
            return true;
        }
    }
    for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"}) {
        if (s == f) {
            out = false;
            return true;
        }
    }
    return false;
}

// String flags store value, Bool flags store flag; the names must match the table exactly, and any
// other name changes nothing.
void set(Options& o, std::string_view name, const std::string& value, bool flag) {
    if (name == "theme") {
        o.theme = value;
    } else if (name == "load-config") {
        o.loadConfig = value;
    } else if (name == "list-themes") {
        o.listThemes = flag;
    } else if (name == "no-lsp") {
        o.noLSP = flag;
    } else if (name == "version") {
        o.version = flag;
    }
}

// Status 2 with the complaint and then the full usage, as the error text.
Parsed failed(std::string complaint) {
    Parsed p;
    p.exitStatus = 2;
    p.err = complaint + "\n" + usage();
    return p;
}

}  // namespace

// Two lines per flag, for example "  -theme string" and then a tab-indented help line; Bool flags
// get no " string".
std::string usage() {
    std::string u = "Usage of tavrin-go:\n";
    for (const Flag& f : flags) {
        u += fmt::format("  -{}{}\n    \t{}\n", f.name, f.kind == Kind::String ? " string" : "",
                         f.help);
    }
    u += "\nArguments after the options are files to edit.\n";
    return u;
}

Parsed parseFlags(const std::vector<std::string>& args) {
    Parsed p;
    size_t i = 0;
    while (i < args.size()) {
        const std::string& arg = args[i];
        // Anything not starting with '-', and a lone "-", ends the options and is the first file.
        if (arg.size() < 2 || arg[0] != '-') {
            break;
        }
        // "--" is consumed, so the arguments after it are all files.
        if (arg == "--") {
            ++i;
            break;
        }
        // Strips one or two dashes. "---theme" leaves "-theme" and "-=x" leaves "=x", and the next
        // check rejects both.
        std::string_view body = std::string_view(arg).substr(arg[1] == '-' ? 2 : 1);
        if (body.empty() || body[0] == '-' || body[0] == '=') {
            return failed(fmt::format("bad flag syntax: {}", arg));
        }
        ++i;
        std::string_view name = body;
        std::string value;
        bool hasValue = false;
        // Splits at the first '='; "-theme=" sets an empty theme.
        if (auto eq = body.find('='); eq != std::string_view::npos) {
            name = body.substr(0, eq);
            value = std::string(body.substr(eq + 1));
            hasValue = true;
        }
        const Flag* f = lookup(name);
        if (!f) {
            // Help is answered at once, and any options parsed before it are dropped.
            if (name == "h" || name == "help") {
                Parsed help;
                help.exitStatus = 0;
                help.out = usage();
                return help;
            }
            return failed(fmt::format("flag provided but not defined: -{}", name));
        }
        // A Bool flag without a value is true; "-no-lsp=false" sets it false.
        if (f->kind == Kind::Bool) {
            bool b = true;
            if (hasValue && !parseBool(value, b)) {
                return failed(
                    fmt::format("invalid value {} for flag -{}: parse error", Quote(value), name));
            }
            set(p.opts, name, {}, b);
            continue;
        }
        // Without '=', the next argument is taken as the value whatever it looks like, so
        // "-load-config -x" sets "-x".
        if (!hasValue) {
            if (i >= args.size()) {
                return failed(fmt::format("flag needs an argument: -{}", name));
            }
            value = args[i++];
        }
        set(p.opts, name, value, false);
    }
    // Everything from the stopping point on is a file to edit.
    p.opts.files.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return p;
}

// Names are padded to 16 columns, and longer names are not cut. A theme that fails to load is
// listed with its error rather than dropped. The footer appears only when there is a user
// directory.
std::string listThemes(const std::string& themeDir) {
    std::string out;
    for (const std::string& name : theme::Available(themeDir)) {
        auto t = theme::Load(name, themeDir);
        if (t) {
            out += fmt::format("{:<16} {}\n", name, (*t)->Description());
        } else {
            out += fmt::format("{:<16} (cannot be loaded: {})\n", name, t.error().text);
        }
    }
    if (!themeDir.empty()) {
        out += fmt::format("\nYour own themes go in {}\n", themeDir);
    }
    return out;
}

// The repository's configuration is copied into "."; failure prints the error and gives status 1.
int loadConfig(const std::string& url, const profile::Profile& profile) {
    auto loaded = configrepo::Load(url, ".", profile);
    if (!loaded) {
        std::fputs(fmt::format("tavrin-go: {}\n", loaded.error().text).c_str(), stderr);
        return 1;
    }
    std::fputs(configrepo::DescribeLoad(*loaded).c_str(), stdout);
    return 0;
}

// The modes are tried in order: -version wins over -list-themes, which wins over -load-config;
// only when none is set does the editor run.
int run(const Options& opts, const profile::Profile& profile) {
    if (opts.version) {
        std::fputs(fmt::format("{} {}\n", profile.Name, version::Current().String()).c_str(),
                   stdout);
        return 0;
    }
    if (opts.listThemes) {
        std::fputs(listThemes(profile.ThemeDir()).c_str(), stdout);
        return 0;
    }
    if (!opts.loadConfig.empty()) {
        return loadConfig(opts.loadConfig, profile);
    }
    auto ended = edit(opts, profile);
    if (!ended) {
        std::fputs(fmt::format("tavrin-go: {}\n", ended.error().text).c_str(), stderr);
        return 1;
    }
    // Restores the default action and raises the signal, so the parent sees the process end by it.
    // The return is reached only if the raise does not end the process.
    if (*ended != 0) {
        std::signal(*ended, SIG_DFL);
        std::raise(*ended);
        return 128 + *ended;
    }
    return 0;
}

// An empty string counts as not given at each level.
std::string themeName(const std::string& flag, const std::string& settingsTheme) {
    if (!flag.empty()) {
        return flag;
    }
    if (!settingsTheme.empty()) {
        return settingsTheme;
    }
    return "tavrin-classic";
}

// A working directory that cannot be found falls back to ".". A missing file leaves the defaults
// with no problem. Any other load error also keeps the defaults, but records its text.
ProjectSettings loadProjectSettings(const profile::Profile& profile) {
    ProjectSettings ps;
    ps.dir = WorkingDirectory().value_or(".");
    ps.exists = settings::Exists(ps.dir, profile);
    auto loaded = settings::Load(ps.dir, profile);
    if (loaded) {
        ps.settings = *loaded;
    } else if (!Is(loaded.error(), settings::ErrNotFound)) {
        ps.problem = loaded.error().text;
    }
    return ps;
}

// With no files named, the editor starts on one new file.
void openFiles(app::App& app, const std::vector<std::string>& files) {
    if (files.empty()) {
        app.NewFile();
        return;
    }
    for (const std::string& f : files) {
        app.Open(f);
    }
}

Expected<int> edit(const Options& opts, const profile::Profile& profile) {
    // Said before the terminal is taken over, where the user can still read it.
    ProjectSettings project = loadProjectSettings(profile);
    if (!project.problem.empty()) {
        std::fputs(fmt::format("tavrin-go: {}\n", project.problem).c_str(), stderr);
    }

    // Failures up to Init return without Fini, since the screen was not yet set up.
    auto screen = platform::TerminalScreen::Open();
    if (!screen) {
        return Fail(Wrap("opening the terminal", screen.error()));
    }
    if (auto st = (*screen)->Init(); !st) {
        return Fail(Wrap("initialising the terminal", st.error()));
    }
    // From here on every way out finishes the screen; the screen itself also gives the
    // terminal back on signals and crashes.
    struct Finisher {
        platform::Screen& s;
        ~Finisher() { s.Fini(); }
    } finish{**screen};
    (*screen)->EnableMouse();
    (*screen)->EnablePaste();

    std::string wantedTheme = themeName(opts.theme, project.settings.Theme);
    app::App app(**screen, wantedTheme, profile);
    // Applied whenever a file is there, even one that failed to load, which then brings the
    // defaults along with its path.
    if (project.exists) {
        app.UseSettings(project.settings, settings::Path(project.dir, profile));
    }
    openFiles(app, opts.files);
    // What went wrong before the screen was taken over was said on standard error, which the
    // alternate screen now hides: say it again where the user looks.
    std::vector<std::string> problems;
    if (!project.problem.empty()) {
        problems.push_back(project.problem);
    }
    // The App ended up on another theme. Loading the wanted theme again gives its error text; if
    // that load works, only a plain "not used" note is left.
    if (app.ThemeName() != wantedTheme) {
        auto loaded = theme::Load(wantedTheme, profile.ThemeDir());
        problems.push_back(loaded ? fmt::format("theme {} not used", wantedTheme)
                                  : loaded.error().text);
    }
    // All problems go into one message, joined by "; ".
    if (!problems.empty()) {
        app.Message(fmt::format("{}", fmt::join(problems, "; ")));
    }
    app.Run();
    // A normal quit gives 0, and Finisher gives the terminal back.
    if (!app.EndedBy()) {
        return 0;
    }
    // Said once the terminal is given back, where the user reads it when they come back to it.
    (*screen)->Fini();
    for (const std::string& line : app.EndedBy()->Report) {
        std::fputs(fmt::format("tavrin-go: {}\n", line).c_str(), stderr);
    }
    return app.EndedBy()->Signal;
}

}  // namespace tavrin::start
