#include "editor/buffer_lines.hpp"

#include <gtest/gtest.h>

#include <string>

#include "editor/test_support.hpp"
#include "syntax/registry.hpp"

namespace tavrin::editor {
namespace {

using syntax::LineChange;

TEST(BufferLines, ReportsTheCombinedChangeWhileTheBufferRemembersIt) {
    buffer::Buffer buf;
    buf.SetText("a\nb\nc\nd");
    BufferLines lines(buf);
    int64_t start = buf.Revision();
    EXPECT_EQ(lines.ChangeSince(start), LineChange{});

    buf.ReplaceRange({1, 0}, {1, 0}, "x\ny\n");  // line 1 becomes three
    buf.ReplaceRange({4, 0}, {5, 1}, "");        // lines 4 and 5 become one
    EXPECT_EQ(lines.ChangeSince(start), (LineChange{1, 4, 5, 0, 0}));
    EXPECT_EQ(lines.ChangeSince(start + 1), (LineChange{4, 6, 5, 0, 0}));
    EXPECT_EQ(lines.LineCount(), 5);
    EXPECT_EQ(lines.Line(1), "x");

    // More edits than the buffer keeps, with nobody asking in between: the change since the
    // start is no longer known, the latest ones still are.
    int64_t before = buf.Revision();
    for (int i = 0; i < buffer::RecentEdits + 5; ++i) {
        buf.InsertRune('z');
    }
    EXPECT_EQ(lines.ChangeSince(before), std::nullopt);
    EXPECT_EQ(lines.ChangeSince(buf.Revision() - 1),
              (LineChange{4, 5, 5, buffer::RecentEdits + 4, 0}));
    // Two typed runes: the first bytes of the line that neither touched.
    EXPECT_EQ(lines.ChangeSince(buf.Revision() - 2),
              (LineChange{4, 5, 5, buffer::RecentEdits + 3, 0}));
}

// A language whose line machine counts the lines it scans.
int scans = 0;

class CountingMachine final : public syntax::LineMachine {
public:
    State Initial() override { return 0; }
    State Scan(const syntax::LineSource&, int, State in, std::vector<syntax::Span>*) override {
        ++scans;
        return in;
    }
};

TEST(Highlight, ATypedCharacterRescansOnlyTheLinesItCanAffect) {
    syntax::Definition def;
    def.Language = syntax::Language("counting");
    def.Extensions = {".cnt"};
    def.Highlight = [](std::string_view text) {
        return syntax::LineSpans(static_cast<size_t>(syntax::CountLines(text)));
    };
    def.NewLineMachine = [] { return std::make_unique<CountingMachine>(); };
    syntax::Register(std::move(def));
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        text += "line\n";
    }
    testhelp::Fixture f(text, 40, 12, "big.cnt");
    ASSERT_EQ(f.view->Language().Name(), "counting");
    f.buf.SetCursor({2500, 0});
    f.Draw();  // the first frame settles every line above the view, once

    const int rows = f.view->VisibleLines();
    struct Step {
        const char* name;
        std::function<void()> run;
        int most;  // scans allowed for the frame after it
    };
    const Step steps[] = {
        {"nothing changed", [] {}, 0},
        {"a typed character", [&] { f.Rune('x'); }, rows + 2},
        {"undo", [&] { f.view->Undo(); }, rows + 2},
        {"an edit by the application above the view",
         [&] {
             f.buf.ReplaceRange({100, 0}, {100, 0}, "a\nb\n");
         },
         rows + 4},
        {"enter", [&] { f.Key(platform::Key::Enter); }, rows + 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.run();
        scans = 0;
        f.Draw();
        EXPECT_LE(scans, s.most);
    }
}

}  // namespace
}  // namespace tavrin::editor
