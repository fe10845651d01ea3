// Replays the recorded output of real programs (testdata/*.out, made by record.sh at 80x24 with
// TERM=xterm-256color) into the terminal model and into a private tmux server, and compares the
// visible screens cell by cell: characters everywhere, colours and attributes where tmux's
// capture shows them (up to the last cell it stores in each row), the cursor, its visibility and
// the alternate-screen flag.
//
// Each recording is compared at its end and at a few earlier points (just before an escape
// sequence), so that the screens of full-screen programs are compared while they are shown, not
// only after they have put the primary screen back.
//
// Where the model deliberately does less than tmux, the comparison leaves that out:
// - blank cells are compared by background only: the model's blanks keep the whole drawing style,
//   tmux's keep only the background colour, and a blank shows nothing but its background;
// - neither the model's nor tmux's answers to the programs' queries go anywhere (the pane's
//   input is not echoed), so they cannot change either screen.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "terminal/parser.hpp"
#include "terminal/test_support.hpp"
#include "testkit/temp_dir.hpp"
#include "testkit/tmux.hpp"

namespace tavrin::terminal {
namespace {

namespace fs = std::filesystem;
using testhelp::Rows;

constexpr int W = 80, H = 24;
constexpr std::string_view doneTitle = "tavrin-replay-done";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// One replay: a prefix of a recording.
struct Replay {
    std::string name;
    std::string bytes;
    std::string session;
};

// The end of the recording, and up to three earlier points just before an escape sequence.
std::vector<size_t> CutPoints(const std::string& bytes) {
    std::vector<size_t> cuts;
    for (int quarter = 1; quarter <= 3; ++quarter) {
        size_t at = bytes.find("\033[", bytes.size() * quarter / 4);
        if (at != std::string::npos && (cuts.empty() || cuts.back() != at)) {
            cuts.push_back(at);
        }
    }
    cuts.push_back(bytes.size());
    return cuts;
}

struct TmuxScreen {
    std::vector<std::string> rows;
    Screen styled{W, H};     // tmux's capture with attributes, read back through the parser
    std::vector<int> shown;  // per row, the number of cells whose style the capture shows
    Cursor cursor;
    bool cursorVisible = true;
    bool alternate = false;
};

// The tmux commands that report one pane: exactly H lines of text, H lines of styled text and
// one line about the cursor and the modes. Commands are chained with ";" arguments.
std::vector<std::string> CaptureCommands(const std::string& session) {
    return {"capture-pane",
            "-p",
            "-t",
            session,
            ";",
            "capture-pane",
            "-p",
            "-e",
            "-N",
            "-t",
            session,
            ";",
            "display",
            "-p",
            "-t",
            session,
            "#{cursor_x} #{cursor_y} #{cursor_flag} #{alternate_on}"};
}

// Reads one pane's report from `lines`, starting at `at`.
TmuxScreen ReadCapture(const std::vector<std::string>& lines, size_t at) {
    auto line = [&](size_t i) { return at + i < lines.size() ? lines[at + i] : std::string(); };
    TmuxScreen t;
    for (int r = 0; r < H; ++r) {
        std::string row = line(static_cast<size_t>(r));
        row.erase(row.find_last_not_of(' ') + 1);
        t.rows.push_back(row);
    }
    // The styled capture is one stream: a style carries over from line to line. Each line
    // stops at the last cell tmux has stored, so cells beyond it show nothing of their style.
    Parser parser(t.styled);
    t.styled.SetAutoWrap(false);
    for (int r = 0; r < H; ++r) {
        t.styled.MoveTo(r, 0);
        parser.Write(line(static_cast<size_t>(H + r)));
        t.shown.push_back(t.styled.WrapPending() ? W : t.styled.Cursor().Col);
    }
    std::istringstream in(line(2 * H));
    int visible = 1, alternate = 0;
    in >> t.cursor.Col >> t.cursor.Row >> visible >> alternate;
    t.cursor.Col = std::min(t.cursor.Col, W - 1);  // tmux parks a pending wrap past the edge
    t.cursorVisible = visible != 0;
    t.alternate = alternate != 0;
    return t;
}

void Compare(const Replay& replay, const TmuxScreen& want) {
    Screen screen(W, H);
    Parser parser(screen);
    parser.Write(replay.bytes);

    auto got = Rows(screen);
    for (int r = 0; r < H; ++r) {
        EXPECT_EQ(got[static_cast<size_t>(r)], want.rows[static_cast<size_t>(r)])
            << "text of row " << r;
    }
    EXPECT_EQ(screen.Cursor(), want.cursor);
    EXPECT_EQ(screen.CursorVisible(), want.cursorVisible);
    EXPECT_EQ(screen.Alternate(), want.alternate);

    int mismatches = 0;
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < want.shown[static_cast<size_t>(r)]; ++c) {
            const Cell& mine = screen.Line(r)[static_cast<size_t>(c)];
            const Cell& theirs = want.styled.Line(r)[static_cast<size_t>(c)];
            bool same =
                theirs.Rune == U' ' ? mine.style.Bg == theirs.style.Bg : mine.style == theirs.style;
            if (!same && ++mismatches <= 5) {
                ADD_FAILURE() << fmt::format(
                    "style of row {} column {} ({:c}): fg {}:{} bg {}:{} attrs {:x}, tmux shows "
                    "fg {}:{} bg {}:{} attrs {:x}",
                    r, c, static_cast<char>(theirs.Rune & 0x7F),
                    static_cast<int>(mine.style.Fg.Kind), mine.style.Fg.Value,
                    static_cast<int>(mine.style.Bg.Kind), mine.style.Bg.Value, mine.style.Attrs,
                    static_cast<int>(theirs.style.Fg.Kind), theirs.style.Fg.Value,
                    static_cast<int>(theirs.style.Bg.Kind), theirs.style.Bg.Value,
                    theirs.style.Attrs);
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "cells whose style differs";
}

TEST(TmuxCompare, RecordedProgramsLookTheSameAsInTmux) {
    if (!testkit::Tmux::Available()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    auto recordings = testhelp::LoadRecordings();
    ASSERT_FALSE(recordings.empty()) << "no recordings in " << testhelp::TestdataDir();

    testkit::TempDir tmp;
    fs::path dir = tmp.Path();
    // The server's own session only idles; the replays get sessions of their own.
    testkit::Tmux tmux(W, H, "true");
    ASSERT_TRUE(tmux.Started());

    // Every replay runs in a pane of its own, all at once. After the recording the pane sets a
    // title of its own; tmux handles a pane's output in order, so once that title shows, tmux
    // has taken in every byte before it.
    std::vector<Replay> replays;
    std::vector<std::string> start;
    for (const auto& rec : recordings) {
        for (size_t cut : CutPoints(rec.bytes)) {
            Replay r{fmt::format("{} up to byte {}", rec.name, cut), rec.bytes.substr(0, cut),
                     fmt::format("r{}", replays.size())};
            fs::path data = dir / (r.session + ".out");
            std::ofstream(data, std::ios::binary) << r.bytes;
            fs::path script = dir / (r.session + ".sh");
            // No output processing, so bytes reach tmux as recorded; no echo, so tmux's answers to
            // queries in the recording are not shown as if the program had written them.
            std::ofstream(script) << fmt::format(
                "stty -opost -echo\ncat '{}'\nprintf '\\033]2;{}\\033\\\\'\nexec sleep 60\n",
                data.string(), doneTitle);
            if (!start.empty()) {
                start.push_back(";");
            }
            start.insert(start.end(),
                         {"new-session", "-d", "-s", r.session, "-x", std::to_string(W), "-y",
                          std::to_string(H), "sh " + script.string()});
            replays.push_back(std::move(r));
        }
    }

    ASSERT_TRUE(tmux.Run(start));

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        auto titles = Lines(tmux.Run({"list-panes", "-a", "-F", "#{pane_title}"}).value_or(""));
        size_t done = std::count(titles.begin(), titles.end(), std::string(doneTitle));
        if (done == replays.size()) {
            break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << done << " of " << replays.size() << " replays finished in tmux";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::vector<std::string> capture;
    for (const Replay& r : replays) {
        if (!capture.empty()) {
            capture.push_back(";");
        }
        for (std::string& arg : CaptureCommands(r.session)) {
            capture.push_back(std::move(arg));
        }
    }
    auto lines = Lines(tmux.Run(capture).value_or(""));
    ASSERT_EQ(lines.size(), replays.size() * (2 * H + 1));
    for (size_t i = 0; i < replays.size(); ++i) {
        SCOPED_TRACE(replays[i].name);
        Compare(replays[i], ReadCapture(lines, i * (2 * H + 1)));
    }
}

}  // namespace
}  // namespace tavrin::terminal
