#include <gtest/gtest.h>

#include "configrepo/configrepo.hpp"
#include "configrepo/refs.hpp"

namespace tavrin::configrepo {
namespace {

TEST(Parse, EveryFormOfRepositoryURL) {
    struct Case {
        std::string_view url;
        Source want;
    };
    const Case cases[] = {
        {"https://github.com/owner/repo", {"github.com", "owner", "repo", "", ""}},
        {"https://github.com/owner/repo.git", {"github.com", "owner", "repo", "", ""}},
        {"  https://github.com/owner/repo/\n", {"github.com", "owner", "repo", "", ""}},
        {"http://example.org/owner/repo", {"example.org", "owner", "repo", "", ""}},
        {"HTTPS://host:8443/owner/repo", {"host:8443", "owner", "repo", "", ""}},
        {"https://user:secret@host/owner/repo", {"host", "owner", "repo", "", ""}},
        {"https://github.com/owner/repo/tree/main", {"github.com", "owner", "repo", "main", ""}},
        {"https://github.com/owner/repo/tree/feature/x/cfg",
         {"github.com", "owner", "repo", "feature", "x/cfg"}},
        {"https://github.com/owner/repo/blob/v1.2/.tavrin-go/settings.toml",
         {"github.com", "owner", "repo", "v1.2", ".tavrin-go/settings.toml"}},
        {"https://github.com/owner/repo/tree/main/cfg?tab=readme#top",
         {"github.com", "owner", "repo", "main", "cfg"}},
        {"https://gitlab.com/group/sub/repo/-/tree/feature/x/cfg",
         {"gitlab.com", "group/sub", "repo", "feature", "x/cfg"}},
        {"https://gitlab.com/group/sub/repo/-/blob/main/a",
         {"gitlab.com", "group/sub", "repo", "main", "a"}},
        {"https://gitlab.com/group/sub/repo", {"gitlab.com", "group/sub", "repo", "", ""}},
        {"https://codeberg.org/owner/repo/src/branch/main/cfg",
         {"codeberg.org", "owner", "repo", "main", "cfg"}},
        {"https://codeberg.org/owner/repo/src/tag/v1", {"codeberg.org", "owner", "repo", "v1", ""}},
        {"https://codeberg.org/owner/repo/src/commit/0123abc/x/y",
         {"codeberg.org", "owner", "repo", "0123abc", "x/y"}},
        // "src" alone is an ordinary directory name, and markers count only from the third
        // segment on.
        {"https://host/owner/repo/src/main", {"host", "owner/repo/src", "main", "", ""}},
        {"https://host/tree/repo", {"host", "tree", "repo", "", ""}},
        {"https://host/owner/my%20repo.git", {"host", "owner", "my repo", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto got = Parse(c.url);
        ASSERT_TRUE(got.has_value()) << got.error().text;
        EXPECT_EQ(*got, c.want);
    }
}

TEST(Parse, RefusesWhatIsNotARepositoryURL) {
    struct Case {
        std::string_view url, error;
    };
    const Case cases[] = {
        {"https://host/owner/repo/%zz",
         R"(configrepo: "https://host/owner/repo/%zz" is not a URL: parse "https://host/owner/repo/%zz": invalid URL escape "%zz")"},
        {"://host/o/r",
         R"(configrepo: "://host/o/r" is not a URL: parse "://host/o/r": missing protocol scheme)"},
        {"https://host:x/o/r",
         R"(configrepo: "https://host:x/o/r" is not a URL: parse "https://host:x/o/r": invalid port ":x" after host)"},
        {"ftp://host/owner/repo",
         R"(configrepo: "ftp://host/owner/repo" is not an https URL of a repository)"},
        {"https:///owner/repo",
         R"(configrepo: "https:///owner/repo" is not an https URL of a repository)"},
        {"github.com/owner/repo",
         R"(configrepo: "github.com/owner/repo" is not an https URL of a repository)"},
        {"-https://host/o/r",
         R"(configrepo: "-https://host/o/r" is not an https URL of a repository)"},
        {"https://host/owner",
         "configrepo: \"https://host/owner\" names no repository (want "
         "https://host/owner/repo/\u2026)"},
        {"https://host//repo",
         "configrepo: \"https://host//repo\" names no repository (want "
         "https://host/owner/repo/\u2026)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto got = Parse(c.url);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().text, c.error);
    }
}

TEST(CloneURLs, HttpsOnTheHostThenOnItsGitName) {
    auto src = Parse("http://example.org/group/sub/my%20repo/-/tree/main");
    ASSERT_TRUE(src.has_value());
    EXPECT_EQ(src->CloneURLs(),
              (std::vector<std::string>{"https://example.org/group/sub/my%20repo.git",
                                        "https://git.example.org/group/sub/my%20repo.git"}));
}

TEST(Refs, ListingGivesBranchAndTagNames) {
    const std::string listing =
        "1111\trefs/heads/main\n"
        "2222\trefs/heads/feature/x\n"
        "3333\trefs/tags/v1\n"
        "4444\trefs/tags/v1^{}\n"
        "warning: something\n"
        "5555\trefs/pull/1/head\n"
        "6666\trefs/heads/feature\r\n";
    EXPECT_EQ(parseRefs(listing), (std::vector<std::string>{"main", "feature/x", "v1", "feature"}));
}

TEST(Refs, LongestListedNameSettlesTheSplit) {
    const std::vector<std::string> refs = {"main", "feature", "feature/x", "v1", "feature/x/deep"};
    struct Case {
        std::string_view name, ref, path;
        Resolved want;
    };
    const Case cases[] = {
        {"no reference: default branch", "", "cfg", {"", "cfg"}},
        {"branch with a slash and a path", "feature", "x/cfg", {"feature/x", "cfg"}},
        {"branch with a slash, no path", "feature", "x", {"feature/x", ""}},
        {"longest of nested names", "feature", "x/deep/cfg", {"feature/x/deep", "cfg"}},
        {"shorter name when the longer does not fit", "feature", "y", {"feature", "y"}},
        {"plain branch", "main", "", {"main", ""}},
        {"names match whole elements only", "feat", "ure/x", {"feat", "ure/x"}},
        {"unlisted reference passes unchanged", "0123abc", "a/b", {"0123abc", "a/b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveRef(refs, std::string(c.ref), std::string(c.path)), c.want);
    }
}

}  // namespace
}  // namespace tavrin::configrepo
