// End-to-end test of the toolkit on a real terminal: tmux runs the demonstration program
// (demo/ui_demo.cpp) in a 100 x 30 pane; keys go in with `send-keys`, mouse reports as raw SGR
// bytes, and the screen comes back with `capture-pane`.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "testkit/temp_dir.hpp"
#include "testkit/tmux.hpp"

namespace tavrin::ui {
namespace {

bool eventually(const std::function<bool()>& done) { return testkit::Tmux::Eventually(done); }

// The demo in a pane of a private tmux server; the shell around it records its exit status.
class DemoInTmux {
public:
    DemoInTmux()
        : tmux_(
              100, 30,
              fmt::format("{1}; echo $? > {0}/status.tmp; mv {0}/status.tmp {0}/status",
                          testkit::ShellQuote(dir_.Path()), testkit::ShellQuote(TAVRIN_UI_DEMO))) {
        started_ = tmux_.Started() &&
                   eventually([&] { return Row(0).starts_with(" File  Window  Options"); });
    }

    bool Started() const { return started_; }

    void Keys(std::vector<std::string> keys) { tmux_.SendKeys(std::move(keys)); }
    // A mouse report as the terminal sends it in SGR mode; x and y are zero-based cells.
    // `code` 0 is the primary button, 32 the same while moving; `down` false is the release.
    void Mouse(int code, int x, int y, bool down) {
        Keys({"-l", fmt::format("\x1b[<{};{};{}{}", code, x + 1, y + 1, down ? 'M' : 'm')});
    }
    void Click(int x, int y) {
        Mouse(0, x, y, true);
        Mouse(0, x, y, false);
    }

    std::vector<std::u32string> Screen() {
        std::vector<std::u32string> rows;
        for (const std::string& l : tmux_.Capture()) {
            rows.push_back(utf8::ToU32(l));
        }
        return rows;
    }
    std::string Row(int y) {
        auto rows = Screen();
        return y < static_cast<int>(rows.size()) ? utf8::FromU32(rows[static_cast<size_t>(y)]) : "";
    }
    char32_t At(int x, int y) {
        auto rows = Screen();
        if (y >= static_cast<int>(rows.size()) ||
            x >= static_cast<int>(rows[static_cast<size_t>(y)].size())) {
            return 0;
        }
        return rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
    }
    // Waits until row y holds `text` from column x.
    bool WaitFor(int x, int y, std::string_view text) {
        std::u32string want = utf8::ToU32(text);
        return eventually([&] {
            auto rows = Screen();
            return y < static_cast<int>(rows.size()) &&
                   rows[static_cast<size_t>(y)].substr(static_cast<size_t>(x), want.size()) == want;
        });
    }
    std::string WaitForExit() {
        eventually([&] { return !dir_.ReadFile("status").empty(); });
        std::string s = dir_.ReadFile("status");
        return s.substr(0, s.find('\n'));
    }

private:
    testkit::TempDir dir_;  // the shell's files; before tmux_, which writes into it
    testkit::Tmux tmux_;
    bool started_ = false;
};

TEST(DemoE2E, MenusWindowsAndADialogOnARealTerminal) {
    if (!testkit::Tmux::Available()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    DemoInTmux demo;
    ASSERT_TRUE(demo.Started()) << demo.Row(0);
    // The second window is on top: double frame, number 2.
    ASSERT_TRUE(demo.WaitFor(30, 8, "╔═[x]"));
    EXPECT_EQ(demo.At(2, 2), U'┌');

    // F10 opens the first menu below its title; Esc closes it.
    demo.Keys({"F10"});
    EXPECT_TRUE(demo.WaitFor(0, 1, "┌──────────────┐"));
    EXPECT_TRUE(demo.WaitFor(0, 2, "│ New window   │"));
    demo.Keys({"Escape"});
    EXPECT_TRUE(demo.WaitFor(0, 2, "░░┌─[x]"));

    // A click on a title opens its menu; a click on an item chooses it.
    demo.Click(9, 0);
    ASSERT_TRUE(demo.WaitFor(6, 2, "│ Tile"));
    EXPECT_TRUE(demo.WaitFor(6, 4, "│ Next   F6 │"));
    demo.Click(9, 4);  // Next: the first window comes to the top
    EXPECT_TRUE(demo.WaitFor(2, 2, "╔═[x]"));
    EXPECT_TRUE(demo.WaitFor(0, 2, "░░"));
    demo.Keys({"F6"});
    EXPECT_TRUE(demo.WaitFor(30, 8, "╔═[x]"));

    // Dragging the top window by its title moves it; the old place shows the desktop again.
    demo.Mouse(0, 40, 8, true);
    demo.Mouse(32, 35, 7, true);
    demo.Mouse(32, 30, 5, true);
    demo.Mouse(0, 30, 5, false);
    EXPECT_TRUE(demo.WaitFor(20, 5, "╔═[x]"));
    EXPECT_EQ(demo.At(79, 22), U'╝');
    EXPECT_EQ(demo.At(85, 24), U'░');

    // The Find dialog takes the keys until Enter presses its default button.
    demo.Keys({"F2"});
    ASSERT_TRUE(demo.WaitFor(47, 10, " Find "));
    demo.Keys({"-l", "needle"});
    demo.Keys({"Enter"});
    EXPECT_TRUE(demo.WaitFor(1, 29, "Find: needle"));
    EXPECT_EQ(demo.Row(10).find("Find"), std::string::npos);

    demo.Keys({"M-x"});
    EXPECT_EQ(demo.WaitForExit(), "0");
}

}  // namespace
}  // namespace tavrin::ui
