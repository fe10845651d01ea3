/*
 * Tests parseFlags against a table of command lines, one per outcome: -1 to go on and run, 0 for
 * help, and 2 for a complaint. They also check that usage lists every flag and help, and how
 * listThemes formats its report. Finally, they cover what loadProjectSettings gives for a missing,
 * good or bad settings file.
 */
#include "start.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "testkit/temp_dir.hpp"

namespace tavrin::start {
namespace {

// Options with only the named fields set.
struct O {
    // A builder that sets only the fields named. It converts to Options implicitly, so it can fill
    // a case's Options field.
    Options o;
    O& theme(std::string v) {
        o.theme = std::move(v);
        return *this;
    }
    O& listThemes() {
        o.listThemes = true;
        return *this;
    }
    O& loadConfig(std::string v) {
        o.loadConfig = std::move(v);
        return *this;
    }
    O& noLSP() {
        o.noLSP = true;
        return *this;
    }
    O& version() {
        o.version = true;
        return *this;
    }
    O& files(std::vector<std::string> v) {
        o.files = std::move(v);
        return *this;
    }
    operator Options() const { return o; }
};

// For status -1 only the options are compared. For 0, the output must be exactly the usage and the
// error text empty. For 2, the error text must be the complaint, a line feed and the usage.
// "-version=F" sets version false, which is why that case wants only noLSP.
TEST(CommandLine, Parse) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        Options want;
        std::string complaint;  // first line on standard error
    };
    const Case cases[] = {
        {"no arguments", {}, -1, {}, ""},
        {"files only", {"a.go", "b.go"}, -1, O().files({"a.go", "b.go"}), ""},
        {"value after equals",
         {"-theme=cobalt", "x.go"},
         -1,
         O().theme("cobalt").files({"x.go"}),
         ""},
        {"value as next argument", {"-theme", "cobalt"}, -1, O().theme("cobalt"), ""},
        {"double dash", {"--theme", "cobalt", "--no-lsp"}, -1, O().theme("cobalt").noLSP(), ""},
        {"empty value", {"-theme="}, -1, {}, ""},
        {"booleans",
         {"-version", "-list-themes=true", "-no-lsp=false"},
         -1,
         O().listThemes().version(),
         ""},
        {"boolean word forms", {"-no-lsp=1", "-version=F"}, -1, O().noLSP(), ""},
        {"stop at first file", {"a.go", "-no-lsp"}, -1, O().files({"a.go", "-no-lsp"}), ""},
        {"stop after --", {"-no-lsp", "--", "-x.go"}, -1, O().noLSP().files({"-x.go"}), ""},
        {"lone dash is a file", {"-", "-no-lsp"}, -1, O().files({"-", "-no-lsp"}), ""},
        {"value may start with a dash", {"-load-config", "-x"}, -1, O().loadConfig("-x"), ""},
        {"undefined option", {"-nope"}, 2, {}, "flag provided but not defined: -nope"},
        {"undefined with value", {"--nope=3"}, 2, {}, "flag provided but not defined: -nope"},
        {"bad boolean",
         {"-version=yes"},
         2,
         {},
         "invalid value \"yes\" for flag -version: parse error"},
        {"missing value", {"-theme"}, 2, {}, "flag needs an argument: -theme"},
        {"bad syntax", {"---theme"}, 2, {}, "bad flag syntax: ---theme"},
        {"bad syntax equals", {"-=x"}, 2, {}, "bad flag syntax: -=x"},
        {"help", {"-h"}, 0, {}, ""},
        {"long help after options", {"-no-lsp", "--help"}, 0, {}, ""},
    };
    // SCOPED_TRACE tags each failure with the case name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p = parseFlags(c.args);
        EXPECT_EQ(p.exitStatus, c.status);
        if (c.status == -1) {
            EXPECT_EQ(p.opts, c.want);
        } else if (c.status == 0) {
            EXPECT_EQ(p.out, usage());
            EXPECT_EQ(p.err, "");
        } else {
            EXPECT_EQ(p.err, c.complaint + "\n" + usage());
        }
    }
}

// Each flag name, with " string" for string flags, and each help text must appear somewhere in the
// usage.
TEST(CommandLine, UsageListsEveryOptionWithItsHelp) {
    std::string u = usage();
    for (const char* text :
         {"-theme string",
          "colour theme to start with (default from the project, else tavrin-classic)",
          "-list-themes", "print the available themes and exit", "-no-lsp",
          "do not start a language server", "-version", "print the version and exit",
          "-load-config string",
          "copy the .tavrin-go directory found at this repository URL into the working "
          "directory, then exit"}) {
        EXPECT_NE(u.find(text), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace tavrin::start

namespace tavrin::start {
namespace {

// "a" is padded to 16 columns before its description, while the long name overruns and gets a
// single space. The broken theme is listed with its full load error. The built-in tavrin-classic
// appears next to the user themes. With an empty directory, neither the footer nor the user themes
// appear.
TEST(ListThemes, PadsNamesReportsBrokenThemesAndNamesTheDirectory) {
    testkit::TempDir dir;
    dir.WriteFile("a.toml", "description = \"Short name\"\n");
    dir.WriteFile("a-very-long-theme-name.toml", "description = \"Long name\"\n");
    dir.WriteFile("broken.toml", "[colors]\nx = { fg = \"nocolour\" }\n");
    std::string out = listThemes(dir.Path());
    EXPECT_NE(out.find("a                Short name\n"), std::string::npos) << out;
    EXPECT_NE(out.find("a-very-long-theme-name Long name\n"), std::string::npos) << out;
    // The expected message names the file and the colour that could not be read.
    EXPECT_NE(out.find("broken           (cannot be loaded: theme: " + dir.Join("broken.toml") +
                       ": colors.\"x\": fg: unknown colour \"nocolour\")\n"),
              std::string::npos)
        << out;
    EXPECT_NE(
        out.find("tavrin-classic   The Corvane blue: navy desktop, grey menus, green buttons.\n"),
        std::string::npos);
    EXPECT_TRUE(out.ends_with("\nYour own themes go in " + dir.Path() + "\n"));

    std::string none = listThemes("");
    EXPECT_EQ(none.find("Your own themes"), std::string::npos);
    EXPECT_EQ(none.find("broken"), std::string::npos);
}

}  // namespace
}  // namespace tavrin::start

namespace tavrin::start {
namespace {

// Runs loadProjectSettings with the working directory set to a fresh temporary directory. A good
// file gives its values, and the second case expects a 2-second delay where the file sets none. A
// bad delay gives the defaults, exists set to true, and the problem prefixed by "reading <path>".
TEST(ProjectSettingsAtStart, BadFileGivesDefaultsAndItsError) {
    struct Case {
        const char* name;
        const char* file;  // nullptr: no settings file
        settings::Settings want;
        bool exists;
        std::string problem;  // after "<dir>/.tavrin-go/settings.toml"
    };
    const Case cases[] = {
        {"no file", nullptr, {}, false, ""},
        {"theme and autosave",
         "[editor]\ntheme = \"tavrin-dark\"\nautosave = true\n",
         {"tavrin-dark", true, std::chrono::seconds(2)},
         true,
         ""},
        {"bad delay",
         "[editor]\ntheme = \"tavrin-dark\"\nautosave = true\nautosave_delay = \"0s\"\n",
         {},
         true,
         ": autosave_delay must be positive, not \"0s\""},
    };
    profile::Profile p;
    p.Slug = "tavrin-go";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempDir dir;
        if (c.file) {
            dir.WriteFile(".tavrin-go/settings.toml", c.file);
        }
        // loadProjectSettings reads the process working directory, so the test switches it and
        // switches it back before checking.
        auto old = std::filesystem::current_path();
        std::filesystem::current_path(dir.Path());
        ProjectSettings got = loadProjectSettings(p);
        std::filesystem::current_path(old);
        EXPECT_EQ(got.settings, c.want);
        EXPECT_EQ(got.exists, c.exists);
        // No expected problem means got.problem must be empty too.
        std::string want;
        if (!c.problem.empty()) {
            want = "reading " + dir.Join(".tavrin-go/settings.toml") + c.problem;
        }
        EXPECT_EQ(got.problem, want);
    }
}

}  // namespace
}  // namespace tavrin::start
