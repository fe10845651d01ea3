// The language server with the built editor in a real terminal, against the real Go language
// server: completion, a definition in another file, the problems list, and a prompt exit that
// leaves no server behind.
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "testkit/temp_dir.hpp"
#include "testkit/tmux.hpp"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testkit::ShellQuote;
using testkit::Tmux;

constexpr std::string_view shapesGo = R"go(package shapes

// Square is a shape with four equal sides.
type Square struct {
	Side float64
}

// NewSquare makes a square.
func NewSquare(side float64) Square { return Square{Side: side} }

func (s Square) String() string { return "square" }
)go";

constexpr std::string_view useGo = R"go(package shapes

func Use() string {
	sq := NewSquare(2)
	return sq.String()
}
)go";

// The process ids of the children of `parent` (from /proc), for finding the server it started.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> kids;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the command may hold spaces, so read after the last ')'.
        size_t close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) {
            kids.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return kids;
}

bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(LanguageServerEndToEnd, CompletesJumpsListsProblemsAndExitsPromptly) {
    if (!Tmux::Available()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    testkit::TempDir dir;
    dir.WriteFile("mod/go.mod", "module example.com/shapes\n\ngo 1.19\n");
    dir.WriteFile("mod/shapes.go", shapesGo);
    dir.WriteFile("mod/use.go", useGo);
    // Go stays off the network and inside the test's directory. The shell records the editor's
    // process id (exec keeps it) and then its exit status.
    std::string env = fmt::format(
        "GOFLAGS=-mod=mod GOPROXY=off GOENV=off GOTOOLCHAIN=local GOCACHE={} GOPATH={} "
        "GOMODCACHE={}",
        ShellQuote(dir.Join("gocache")), ShellQuote(dir.Join("gopath")),
        ShellQuote(dir.Join("gopath/pkg/mod")));
    std::string command = fmt::format(
        "cd mod && env {} sh -c 'echo $$ > ../pid; exec {} use.go'; echo $? > ../status", env,
        ShellQuote(TAVRIN_EDITOR_BINARY));
    Tmux t(100, 30, command, dir.Path());
    ASSERT_TRUE(t.WaitForText("LSP: ready", 90s)) << t.Screen();
    pid_t editor = std::stoi(dir.ReadFile("pid"));
    std::vector<pid_t> servers = childrenOf(editor);
    ASSERT_FALSE(servers.empty());

    // Completion after a selector: the full stop asks, typing filters, Enter inserts.
    t.SendKeys({"Down", "Down", "Down", "End", "Enter"});
    t.SendText("_ = sq.");
    ASSERT_TRUE(t.WaitForText("│String", 30s)) << t.Screen();
    t.SendKeys({"Escape"});
    ASSERT_TRUE(Tmux::Eventually([&] { return t.Screen().find("│String") == std::string::npos; }))
        << t.Screen();
    t.SendKeys({"C-Space"});
    ASSERT_TRUE(t.WaitForText("│Side", 30s)) << t.Screen();
    t.SendText("Si");
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitForText("_ = sq.Side")) << t.Screen();

    // A definition in another file.
    t.SendKeys({"Up", "Home"});
    t.SendKeys({"Right", "Right", "Right", "Right", "Right", "Right", "Right"});
    t.SendKeys({"F12"});
    ASSERT_TRUE(t.WaitForText("shapes.go", 30s)) << t.Screen();
    ASSERT_TRUE(t.WaitForText("9:6")) << t.Screen();

    // An error typed in, then the problems list from the Code menu.
    t.SendKeys({"M-1"});
    t.SendKeys({"End", "Enter"});
    t.SendText("_ = undefinedName");
    ASSERT_TRUE(t.WaitForText("undeclared name: undefinedName", 30s)) << t.Screen();
    t.SendKeys({"M-c"});
    t.SendText("b");
    ASSERT_TRUE(t.WaitForText("Problems (1)")) << t.Screen();
    ASSERT_TRUE(t.WaitForText("error    use.go:5")) << t.Screen();
    t.SendKeys({"Escape"});

    // Exit without saving: the editor ends at once and takes its server with it.
    t.SendKeys({"M-x"});
    ASSERT_TRUE(t.WaitForText("Save them?")) << t.Screen();
    t.SendKeys({"M-n"});
    ASSERT_TRUE(Tmux::Eventually([&] { return !dir.ReadFile("status").empty(); }, 10s))
        << t.Screen();
    EXPECT_EQ(dir.ReadFile("status"), "0\n");
    for (pid_t server : servers) {
        EXPECT_TRUE(gone(server)) << server;
    }
}

}  // namespace
}  // namespace tavrin
