/*
 * Checks version resolution, pseudo-version detection and the String and BuiltAt formatting
 * against tables of expected results. The Resolve cases establish precedence: a non-empty stamp
 * beats build info, and build info beats nothing ("unknown").
 */
#include "version/version.hpp"

#include <gtest/gtest.h>

namespace tavrin::version {
namespace {

TEST(Version, Resolve) {
    struct Case {
        const char* name;
        Stamp stamp;
        std::optional<BuildInfo> info;
        Info want;
    };
    // Twelve characters, so every expected Commit is its first seven (shortCommitLength).
    const std::string sha = "1a2b3c4d5e6f";
    // A leading "v" is dropped only before a digit, so "vx1" and "version" stay as given. Without
    // a revision, a "(devel)" build resolves to "unknown". An empty revision still yields "devel".
    // A pseudo-version module version also becomes "devel".
    const Case cases[] = {
        {"stamped release",
         {"v2.3.4", "1a2b3c4", "2024-05-06T07:08:09Z"},
         std::nullopt,
         {"2.3.4", "1a2b3c4", "2024-05-06T07:08:09Z"}},
        {"stamp wins over build info",
         {"v1.0.0", sha, ""},
         BuildInfo{"(devel)", sha, "true"},
         {"1.0.0", "1a2b3c4", ""}},
        {"v2 gives 2", {"v2", "", ""}, std::nullopt, {"2", "", ""}},
        {"vx1 keeps its v", {"vx1", "", ""}, std::nullopt, {"vx1", "", ""}},
        {"version keeps its v", {"version", "", ""}, std::nullopt, {"version", "", ""}},
        {"dirty working tree",
         {},
         BuildInfo{"(devel)", sha, "true"},
         {"devel-dirty", "1a2b3c4", ""}},
        {"clean working tree", {}, BuildInfo{"(devel)", sha, "false"}, {"devel", "1a2b3c4", ""}},
        {"empty revision still counts", {}, BuildInfo{"", "", std::nullopt}, {"devel", "", ""}},
        {"no vcs information",
         {},
         BuildInfo{"(devel)", std::nullopt, std::nullopt},
         {"unknown", "", ""}},
        {"module version", {}, BuildInfo{"v1.4.0", sha, "false"}, {"1.4.0", "1a2b3c4", ""}},
        {"pseudo-version",
         {},
         BuildInfo{"v0.0.0-20250101120000-abcdef123456", sha, "false"},
         {"devel", "1a2b3c4", ""}},
        {"nothing at all", {}, std::nullopt, {"unknown", "", ""}},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ does not abort, so every case runs and each failure is tagged with its case
        // name.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolve(c.stamp, c.info), c.want);
    }
}

TEST(Version, PseudoVersions) {
    EXPECT_TRUE(isPseudoVersion("0.0.0-20250101120000-abcdef123456"));
    // The 28-character tail ("-" plus 14 digits, "-" plus 12 lower-case hex) may be followed by a
    // "+incompatible" suffix.
    EXPECT_TRUE(isPseudoVersion("1.2.4-0.20250101120000-abcdef123456+incompatible"));
    EXPECT_FALSE(isPseudoVersion("1.2.3"));
    EXPECT_FALSE(isPseudoVersion("-20250101120000-abcdef123456"));       // nothing before the tail
    EXPECT_FALSE(isPseudoVersion("0.0.0-20250101120000-ABCDEF123456"));  // upper-case hex
    EXPECT_FALSE(isPseudoVersion("0.0.0_20250101120000-abcdef123456"));
}

TEST(Version, StringAndBuiltAt) {
    EXPECT_EQ((Info{"2.3.4", "1a2b3c4", "2024-05-06T07:08:09Z"}).String(),
              "2.3.4 (1a2b3c4, built 2024-05-06T07:08:09Z)");
    EXPECT_EQ((Info{"devel", "1a2b3c4", ""}).String(), "devel (1a2b3c4)");
    EXPECT_EQ((Info{"2.3.4", "", "2024-05-06T07:08:09Z"}).String(),
              "2.3.4 (built 2024-05-06T07:08:09Z)");
    EXPECT_EQ((Info{"unknown", "", ""}).String(), "unknown");

    struct Case {
        std::string built, want;
    };
    // Offsets are converted to UTC and seconds are dropped. For example, 23:59-00:30 becomes 00:29
    // on the next day, rolling 2024-02-29 into March. A non-leap February 29 or a space separator
    // leaves the text unchanged.
    const Case cases[] = {
        {"", ""},
        {"2024-05-06T07:08:09Z", "2024-05-06 07:08 UTC"},
        {"2024-05-06T09:08:09+02:00", "2024-05-06 07:08 UTC"},
        {"2024-01-01T00:30:00.123+01:00", "2023-12-31 23:30 UTC"},
        {"2024-02-29T23:59:59-00:30", "2024-03-01 00:29 UTC"},
        {"yesterday", "yesterday"},
        {"2023-02-29T00:00:00Z", "2023-02-29T00:00:00Z"},
        {"2024-05-06 07:08:09Z", "2024-05-06 07:08:09Z"},
    };
    for (const Case& c : cases) {
        // Appends the input to any failure message.
        EXPECT_EQ((Info{"1", "", c.built}).BuiltAt(), c.want) << c.built;
    }
}

}  // namespace
}  // namespace tavrin::version
