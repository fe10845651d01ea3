/*
 * Exercises the undo history through the public editing calls: which runs of typing and
 * backspacing merge into one undo step and where they split, that undo restores both text and
 * cursor while redo replays to the same state, that a new edit drops pending redos, and that only
 * the newest thousand steps are kept. Each test builds its own Buffer, so no state carries between
 * them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "buffer/buffer.hpp"

namespace tavrin::buffer {
namespace {

// One rune per call, as keystrokes arrive, so consecutive calls can merge into a single step.
void type(Buffer& b, std::u32string_view s) {
    for (char32_t r : s) {
        b.InsertRune(r);
    }
}

void backspaces(Buffer& b, int n) {
    for (int i = 0; i < n; ++i) {
        b.Backspace();
    }
}

TEST(Undo, WhereTypingAndBackspaceRunsStop) {
    struct Case {
        const char* name;
        std::string_view text;
        Position cursor;
        std::function<void(Buffer&)> edits;
        std::vector<std::string> undone;  // the text after each undo, back to the start
    };
    const Case cases[] = {
        {"a typed phrase is one step",
         "",
         {0, 0},
         [](Buffer& b) { type(b, U"hello world"); },
         {""}},
        {"a cursor move splits",
         "",
         {0, 0},
         [](Buffer& b) {
             type(b, U"ab");
             b.MoveLeft();
             type(b, U"c");
         },
         {"ab", ""}},
        {"enter is a step of its own",
         "  ",
         {0, 2},
         [](Buffer& b) {
             type(b, U"ab");
             // The new line copies the two-space indent of "  ab", and the three expected texts
             // show the break standing alone between the two typed runs.
             b.InsertNewlineAndIndent();
             type(b, U"cd");
         },
         {"  ab\n  ", "  ab", "  "}},
        {"a backspace run is one step",
         "abcdefgh",
         {0, 7},
         [](Buffer& b) { backspaces(b, 5); },
         {"abcdefgh"}},
        {"a line join splits a backspace run",
         "ab\ncd",
         {1, 1},
         [](Buffer& b) { backspaces(b, 3); },
         {"abd", "ab\nd", "ab\ncd"}},
        {"backspace after typing splits",
         "",
         {0, 0},
         [](Buffer& b) {
             // Backspace cannot join the insertion run, and the d typed after it starts a third
             // step, hence "ab", then "abc", then empty.
             type(b, U"abc");
             b.Backspace();
             type(b, U"d");
         },
         {"ab", "abc", ""}},
        {"a paste after typing splits",
         "",
         {0, 0},
         [](Buffer& b) {
             type(b, U"ab");
             // Insert stands alone as one step, and the c typed after it does not join it either.
             b.Insert("xy");
             type(b, U"c");
         },
         {"abxy", "ab", ""}},
        {"typing over a selection is two steps",
         "abc",
         {0, 0},
         [](Buffer& b) {
             b.SelectAll();
             // Removing the selection is one step and the typed xy another, so one undo leaves the
             // text empty and the next brings back "abc".
             type(b, U"xy");
         },
         {"", "abc"}},
        {"forward deletes never merge",
         "abc",
         {0, 0},
         [](Buffer& b) {
             b.Delete();
             b.Delete();
         },
         {"bc", "abc"}},
        {"a delete with nothing to delete keeps the run",
         "",
         {0, 0},
         [](Buffer& b) {
             type(b, U"a");
             // At the end of the line Delete changes nothing, and the single expected undo shows a
             // and b still form one step.
             b.Delete();
             type(b, U"b");
         },
         {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer b;
        b.SetText(c.text);
        b.SetCursor(c.cursor);
        c.edits(b);
        // Each expected text after one undo; a run that failed to merge would need more undos
        // to get back to the start, one merged too far fewer.
        for (const std::string& want : c.undone) {
            ASSERT_TRUE(b.Undo());
            EXPECT_EQ(b.Text(), want);
        }
    }
}

TEST(Undo, PutsTheCursorBackAndRedoReplaysExactly) {
    Buffer b;
    b.SetText("one\ntwo\nthree");
    b.SetCursor({1, 3});
    // The three backspaces empty the second line as one step and leave the cursor at {1, 0}.
    backspaces(b, 3);
    EXPECT_EQ(b.Cursor(), (Position{1, 0}));
    b.SetCursor({0, 1});
    // The emoji is four bytes and é two, yet the cursor is at column 3 after the undo below, so
    // Position columns count runes.
    type(b, U"é😀");
    b.ReplaceRange({2, 2}, {0, 2}, "X\nY");
    std::string after = b.Text();
    Position afterCursor = b.Cursor();

    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(b.Text(), "oé😀ne\n\nthree");
    EXPECT_EQ(b.Cursor(), (Position{0, 3}));
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(b.Cursor(), (Position{0, 1}));
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(b.Text(), "one\ntwo\nthree");
    EXPECT_EQ(b.Cursor(), (Position{1, 3}));

    // Each redo bumps the revision once, so three redos raise it by exactly three, and a fourth
    // finds nothing left.
    int64_t rev = b.Revision();
    ASSERT_TRUE(b.Redo());
    ASSERT_TRUE(b.Redo());
    ASSERT_TRUE(b.Redo());
    EXPECT_FALSE(b.Redo());
    EXPECT_EQ(b.Text(), after);
    EXPECT_EQ(b.Cursor(), afterCursor);
    EXPECT_EQ(b.Revision(), rev + 3);
    EXPECT_TRUE(b.Modified());
}

TEST(Undo, AnyNewEditEndsTheRedoChain) {
    Buffer b;
    type(b, U"ab");
    ASSERT_TRUE(b.Undo());
    type(b, U"c");
    EXPECT_FALSE(b.Redo());
    EXPECT_EQ(b.Text(), "c");
}

TEST(Undo, KeepsTheNewestThousandEdits) {
    Buffer b;
    // Insert calls never merge, so this makes 1001 steps, one more than the history holds, and the
    // oldest falls off the front.
    for (int i = 0; i < 1001; ++i) {
        b.Insert("x");
    }
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(b.Undo()) << i;
    }
    EXPECT_FALSE(b.Undo());
    EXPECT_EQ(b.Text(), "x");  // the oldest edit was dropped, so its text stays
}

}  // namespace
}  // namespace tavrin::buffer
