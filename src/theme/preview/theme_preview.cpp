// tavrin_theme_preview [-user DIR] [theme...]: draws a mock editor screen and a sample of every
// style key for each theme (all themes when none is named) and prints it with 24-bit and
// 256-colour escapes, for judging a theme's contrast without starting the editor.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "platform/cell_buffer.hpp"
#include "theme/theme.hpp"

namespace {

using tavrin::platform::CellBuffer;
using tavrin::platform::Color;
using tavrin::platform::ColorKind;
using tavrin::platform::Style;
using tavrin::theme::Theme;

// The mock screen fills the left 80 columns. Two blank columns follow, then two columns of style
// swatches, each swatchWidth wide, so width is 80 + 2 + 52 = 134.
constexpr int mockWidth = 80;
constexpr int height = 35;
constexpr int swatchWidth = 26;
constexpr int width = mockWidth + 2 + 2 * swatchWidth;

class Canvas {
public:
    // Holds the theme by reference, so the Theme must outlive the Canvas. In draw, the Canvas is a
    // local and the Theme is the caller's.
    explicit Canvas(const Theme& t) : theme_(t), cells_(width, height) {}

    Style S(std::string_view key) const { return theme_.Style(key); }

    // Decodes to code points first, so each character rather than each byte takes a cell. x moves
    // one cell per code point, so a wide character is still given a single cell.
    void Text(int x, int y, std::string_view s, Style st) {
        for (char32_t r : tavrin::utf8::ToU32(s)) {
            cells_.Set(x++, y, r, st);
        }
    }
    void Key(int x, int y, std::string_view s, std::string_view key) { Text(x, y, s, S(key)); }

    // `~x~` marks a hot letter, drawn in `hot`.
    void Label(int x, int y, std::string_view s, Style normal, Style hot) {
        // `in` flips at every '~' and the tilde itself is not drawn. So "~T~ext" draws T in `hot`
        // and "ext" in `normal`, four cells in all.
        bool in = false;
        for (char32_t r : tavrin::utf8::ToU32(s)) {
            if (r == U'~') {
                in = !in;
                continue;
            }
            cells_.Set(x++, y, r, in ? hot : normal);
        }
    }
    // Covers columns x..x+w-1 and rows y..y+h-1. A zero or negative w or h draws nothing.
    void Fill(int x, int y, int w, int h, char32_t r, Style st) {
        for (int j = y; j < y + h; ++j) {
            for (int i = x; i < x + w; ++i) {
                cells_.Set(i, j, r, st);
            }
        }
    }
    // The six characters are read as four corners (top-left, top-right, bottom-left,
    // bottom-right), then the horizontal and the vertical line. Edges are drawn without their ends
    // and the corners are set last. w and h include the border, so a 30×5 box leaves its 28×3
    // interior untouched.
    void Frame(int x, int y, int w, int h, Style st, bool dbl) {
        std::u32string_view c = dbl ? U"╔╗╚╝═║" : U"┌┐└┘─│";
        Fill(x + 1, y, w - 2, 1, c[4], st);
        Fill(x + 1, y + h - 1, w - 2, 1, c[4], st);
        Fill(x, y + 1, 1, h - 2, c[5], st);
        Fill(x + w - 1, y + 1, 1, h - 2, c[5], st);
        cells_.Set(x, y, c[0], st);
        cells_.Set(x + w - 1, y, c[1], st);
        cells_.Set(x, y + h - 1, c[2], st);
        cells_.Set(x + w - 1, y + h - 1, c[3], st);
    }
    // Two cells to the right and one row below, keeping the characters underneath.
    void Shadow(int x, int y, int w, int h) {
        // The first loop covers the two columns right of the box, from one row below its top to
        // one row below its bottom. The second covers the row below the box, starting two columns
        // in. For the completion popup at (24,16), 30×5, that is columns 54–55 of rows 17–21, plus
        // row 21 from column 26.
        Style st = S("shadow");
        for (int j = y + 1; j <= y + h; ++j) {
            for (int i = x + w; i < x + w + 2; ++i) {
                cells_.Set(i, j, cells_.Get(i, j).Rune, st);
            }
        }
        for (int i = x + 2; i < x + w + 2; ++i) {
            cells_.Set(i, y + h, cells_.Get(i, y + h).Rune, st);
        }
    }

    // Emits an SGR sequence at the first cell of each row and then only where the style changes. A
    // reset ends every row, so one row's colours never spill into the terminal's next line.
    void Print() const {
        for (int y = 0; y < height; ++y) {
            std::string line;
            Style last{};
            bool first = true;
            for (int x = 0; x < width; ++x) {
                const auto& c = cells_.At(x, y);
                if (first || !(c.style == last)) {
                    line += sgr(c.style);
                    last = c.style;
                    first = false;
                }
                tavrin::utf8::AppendRune(line, c.Rune);
            }
            line += "\x1b[0m\n";
            std::fputs(line.c_str(), stdout);
        }
    }

private:
    // Returns one parameter group with its leading ';' so that sgr can append groups after "0".
    // The groups are 39/49 for the terminal default, 38;5;n or 48;5;n for a palette index, and
    // 38;2;r;g;b or 48;2;r;g;b for RGB. For example, RGB 0x1a2b3c as a foreground gives
    // ";38;2;26;43;60".
    static std::string color(Color c, bool fg) {
        switch (c.Kind) {
            case ColorKind::Default: return fg ? ";39" : ";49";
            case ColorKind::Palette:
                return fmt::format(";{};5;{}", fg ? 38 : 48, uint32_t{c.Value});
            case ColorKind::RGB:
                return fmt::format(";{};2;{};{};{}", fg ? 38 : 48, c.Value >> 16 & 0xFF,
                                   c.Value >> 8 & 0xFF, c.Value & 0xFF);
        }
        // Reached only when Kind holds none of the three listed values, and then adds no
        // parameter.
        return "";
    }
    // Every sequence starts with 0, so each change clears all attributes before setting the new
    // ones. For example, bold with palette foreground 4 on the default background gives
    // "\x1b[0;1;38;5;4;49m".
    static std::string sgr(Style s) {
        std::string out = "\x1b[0";
        using namespace tavrin::platform;
        for (auto [attr, code] : {std::pair{AttrBold, 1},
                                  {AttrDim, 2},
                                  {AttrItalic, 3},
                                  {AttrUnderline, 4},
                                  {AttrBlink, 5},
                                  {AttrReverse, 7}}) {
            if (s.Has(attr)) {
                out += fmt::format(";{}", code);
            }
        }
        return out + color(s.Fg, true) + color(s.Bg, false) + "m";
    }

    const Theme& theme_;
    CellBuffer cells_;
};

// One run of text in the mock editor, with the style key it is drawn in.
struct Token {
    std::string_view text;
    std::string_view key;  // empty: editor.text
};

// Draws in layers: body, double frame, frame and title marks, numbered source rows, diagnostic
// marks, then a selection and a cursor over text already laid out, and last the scrollbar. Each
// call overwrites the cells beneath it, so this order decides what shows.
void drawEditor(Canvas& c, int x, int y, int w, int h) {
    c.Fill(x, y, w, h, U' ', c.S("window.body"));
    c.Frame(x, y, w, h, c.S("window.frame.active"), true);
    c.Key(x + 2, y, "[■]", "window.frame.active");
    // w / 2 - 4 roughly centres the nine-cell title; with w = 64 it starts at x + 28.
    c.Key(x + w / 2 - 4, y, " main.go ", "window.title.active");
    c.Key(x + w - 5, y, "1", "window.frame.active");
    c.Key(x + w - 3, y, "[↑]", "window.frame.active");

    // Each inner vector is one row, and an empty one is a blank line. Tokens are laid edge to
    // edge, so spaces are tokens of their own.
    const std::vector<std::vector<Token>> lines = {
        {{"// Package demo shows every class of token.", "syntax.comment"}},
        {{"package", "syntax.keyword"}, {" ", ""}, {"demo", "syntax.identifier"}},
        {},
        {{"const", "syntax.keyword"},
         {" ", ""},
         {"limit", "syntax.constant"},
         {" ", ""},
         {"=", "syntax.operator"},
         {" ", ""},
         {"42", "syntax.number"}},
        {{"func", "syntax.keyword"},
         {" ", ""},
         {"Count", "syntax.function"},
         {"(", "syntax.punctuation"},
         {"s", "syntax.identifier"},
         {" ", ""},
         {"string", "syntax.type"},
         {")", "syntax.punctuation"},
         {" ", ""},
         {"int", "syntax.type"},
         {" {", "syntax.punctuation"}},
        {{"    n", "syntax.identifier"},
         {" := ", "syntax.operator"},
         {"len", "syntax.builtin"},
         {"(", "syntax.punctuation"},
         {"s", "syntax.identifier"},
         {")", "syntax.punctuation"}},
        {{"    if", "syntax.keyword"},
         {" ", ""},
         {"s", "syntax.identifier"},
         {" == ", "syntax.operator"},
         {"\"tavrin\"", "syntax.string"},
         {" || ", "syntax.operator"},
         {"s", "syntax.identifier"},
         {"[", "syntax.punctuation"},
         {"0", "syntax.number"},
         {"]", "syntax.punctuation"},
         {" == ", "syntax.operator"},
         {"'x'", "syntax.char"},
         {" {", "syntax.punctuation"}},
        {{"        return", "syntax.keyword"}, {" ", ""}, {"limit", "syntax.constant"}},
        {{"    }", "syntax.punctuation"}},
        {{"    return", "syntax.keyword"}, {" ", ""}, {"n", "syntax.identifier"}},
        {{"}", "syntax.punctuation"}},
        {{"# Heading", "syntax.heading"},
         {" <", ""},
         {"a", "syntax.tag"},
         {" ", ""},
         {"href", "syntax.attribute"},
         {"=", ""},
         {"\"x\"", "syntax.string"},
         {">", ""},
         {" *", ""},
         {"bold", "syntax.emphasis"},
         {"* ", ""},
         {"https://go.dev", "syntax.link"}},
    };
    // Index 5 is the row numbered 6, matching "Ln 6" in the status bar.
    const int current = 5;
    Style text = c.S("editor.text");
    // Stops at the frame's inner height or at the end of the lines, whichever comes first. h = 15
    // gives 13 inner rows, enough for all 12 lines.
    for (int i = 0; i < h - 2 && i < static_cast<int>(lines.size()); ++i) {
        int row = y + 1 + i;
        Style base = i == current ? c.S("editor.currentline") : text;
        // Fills columns x + 1 to x + w - 3, leaving the scrollbar column at x + w - 2 to
        // drawEditor's last step.
        c.Fill(x + 1, row, w - 3, 1, U' ', i == current ? base : text);
        // The number is right-aligned in three cells plus a space, at x + 1..x + 4. Text starts at
        // x + 6, and the free cell at x + 5 is where the diagnostic marks go.
        c.Text(x + 1, row, fmt::format("{:>3} ", i + 1), c.S("editor.linenumber"));
        int col = x + 6;
        for (const Token& t : lines[i]) {
            Style st = t.key.empty() ? text : c.S(t.key);
            // On the current row each token keeps its own foreground and attributes but takes the
            // row's background, so the highlight runs unbroken across it.
            if (i == current) {
                st.Bg = base.Bg;
            }
            c.Text(col, row, t.text, st);
            // Advances by code points, matching Text's one cell per code point.
            col += static_cast<int>(tavrin::utf8::RuneCount(t.text));
        }
    }
    // Rows sit at y + 1 + index, so these marks land beside the lines numbered 4, 7 and 9.
    c.Key(x + 5, y + 4, "●", "diagnostic.error");
    c.Key(x + 5, y + 7, "▲", "diagnostic.warning");
    c.Key(x + 5, y + 9, "i", "diagnostic.info");
    // a selection over `"tavrin"` on line 7 and the cursor after `len(` on line 6
    c.Key(x + 19, y + 7, "\"tavrin\"", "editor.selection");
    c.Key(x + 18, y + 6, "s", "editor.cursor");

    Style track = c.S("scrollbar");
    Style thumb = c.S("scrollbar.thumb");
    // The track covers the whole inner height. The arrows then replace its two ends, and the thumb
    // replaces three cells starting two rows down.
    c.Fill(x + w - 2, y + 1, 1, h - 2, U'░', track);
    c.Text(x + w - 2, y + 1, "▲", thumb);
    c.Text(x + w - 2, y + h - 2, "▼", thumb);
    c.Fill(x + w - 2, y + 3, 1, 3, U'█', thumb);
}

// The selected row is filled across the whole popup before its text is drawn, so the highlight
// spans the full width. Shadow comes last and darkens the editor cells beside and below the popup.
void drawCompletion(Canvas& c, int x, int y) {
    const int w = 30;
    c.Fill(x, y, w, 5, U' ', c.S("completion.item"));
    c.Frame(x, y, w, 5, c.S("completion.frame"), false);
    c.Key(x + 1, y + 1, " Count", "completion.item");
    c.Key(x + 20, y + 1, "func   ", "completion.detail");
    c.Fill(x + 1, y + 2, w - 2, 1, U' ', c.S("completion.selected"));
    c.Key(x + 1, y + 2, " Contains", "completion.selected");
    c.Key(x + 20, y + 2, "func   ", "completion.selected");
    c.Key(x + 1, y + 3, " ContextKey", "completion.item");
    c.Key(x + 20, y + 3, "type   ", "completion.detail");
    c.Shadow(x, y, w, 5);
}

// As in the popup, the unfocused row is filled across the frame first, so its style covers more
// than the file name.
void drawTree(Canvas& c, int x, int y, int w, int h) {
    c.Fill(x, y, w, h, U' ', c.S("tree.text"));
    c.Frame(x, y, w, h, c.S("window.frame.inactive"), false);
    c.Key(x + w / 2 - 5, y, " Project ", "window.title.inactive");
    c.Key(x + w - 3, y, "2", "window.frame.inactive");
    c.Key(x + 2, y + 1, "▾ cmd/", "tree.directory");
    c.Key(x + 2, y + 2, "  ▸ tavrin/", "tree.directory");
    c.Fill(x + 1, y + 3, w - 2, 1, U' ', c.S("tree.unfocused"));
    c.Key(x + 2, y + 3, "  go.mod", "tree.unfocused");
    c.Key(x + 2, y + 4, "  main.go", "tree.text");
    c.Key(x + 2, y + 5, "  README.md", "tree.text");
}

// The cursor is a single space in terminal.cursor right after the "$ " prompt, so only its
// background shows.
void drawTerminal(Canvas& c, int x, int y, int w, int h) {
    c.Fill(x, y, w, h, U' ', c.S("terminal.text"));
    c.Frame(x, y, w, h, c.S("window.frame.inactive"), false);
    c.Key(x + 2, y, " bash ", "window.title.inactive");
    c.Key(x + 1, y + 1, "$ go test ./...", "terminal.text");
    c.Key(x + 1, y + 2, "ok  demo 0.01s", "terminal.text");
    c.Key(x + 1, y + 3, "$ ", "terminal.text");
    c.Key(x + 3, y + 3, " ", "terminal.cursor");
}

// Each Label splits out a hot letter in its own style; OK is drawn focused and Cancel plain. The
// list entries are padded to its 12 cells, so each highlighted row covers the list's full width.
void drawDialog(Canvas& c, int x, int y, int w, int h) {
    c.Fill(x, y, w, h, U' ', c.S("dialog.body"));
    c.Frame(x, y, w, h, c.S("dialog.frame"), true);
    c.Key(x + w / 2 - 3, y, " Find ", "dialog.title");
    c.Label(x + 2, y + 2, "~T~ext to find", c.S("dialog.label"), c.S("menu.shortcut"));
    c.Fill(x + 2, y + 3, w - 4, 1, U' ', c.S("input.focused"));
    c.Key(x + 2, y + 3, " Count", "input.focused");
    c.Key(x + 8, y + 3, "er", "input.selection");
    c.Fill(x + 2, y + 4, w - 4, 1, U' ', c.S("input"));
    c.Key(x + 2, y + 4, " ./internal", "input");
    c.Key(x + 2, y + 6, " [X] Case sensitive ", "checkbox.focused");
    c.Key(x + 2, y + 7, " [ ] Whole words", "checkbox");
    const int lx = x + 23;
    c.Fill(lx, y + 6, 12, 3, U' ', c.S("list"));
    c.Key(lx, y + 6, " forward    ", "list.selected");
    c.Key(lx, y + 7, " backward", "list");
    c.Key(lx, y + 8, " unfocused  ", "list.unfocused");
    c.Label(x + 4, y + h - 2, "  ~O~K  ", c.S("button.focused"), c.S("button.shortcut"));
    c.Label(x + 14, y + h - 2, " Ca~n~cel ", c.S("button"), c.S("button.shortcut"));
    c.Shadow(x, y, w, h);
}

// Drawn after every window, so the open File menu and the bar lie over them.
void drawMenu(Canvas& c) {
    c.Fill(0, 0, mockWidth, 1, U' ', c.S("menu.bar"));
    int x = 1;
    for (std::string_view title : {"~F~ile", "~E~dit", "~S~earch", "~G~o", "~W~indow", "~H~elp"}) {
        bool open = title == "~F~ile";
        Style normal = open ? c.S("menu.selected") : c.S("menu.item");
        Style hot = open ? c.S("menu.selected") : c.S("menu.shortcut");
        c.Label(x, 0, fmt::format(" {} ", title), normal, hot);
        x += static_cast<int>(title.size());  // the two tildes stand for the two spaces
    }
    const int w = 24;
    const int dx = 1;
    const int dy = 1;
    c.Fill(dx, dy, w, 7, U' ', c.S("menu.item"));
    c.Frame(dx, dy, w, 7, c.S("menu.item"), false);
    c.Label(dx + 1, dy + 1, " ~N~ew           Ctrl-N ", c.S("menu.item"), c.S("menu.shortcut"));
    // The selected row uses one style for both parts, so its hot letter does not stand out.
    c.Label(dx + 1, dy + 2, " ~O~pen...       F3     ", c.S("menu.selected"), c.S("menu.selected"));
    c.Label(dx + 1, dy + 3, " Save ~a~s...          ", c.S("menu.disabled"), c.S("menu.disabled"));
    // The 24-cell separator starts at dx, replacing the frame's side lines at this row with
    // junctions.
    c.Text(dx, dy + 4, "├──────────────────────┤", c.S("menu.item"));
    c.Label(dx + 1, dy + 5, " E~x~it          Alt-X  ", c.S("menu.item"), c.S("menu.shortcut"));
    c.Shadow(dx, dy, w, 7);
}

// Each entry moves x by the key's width, plus the label's width, plus three for the label's one
// leading and two trailing spaces. For example, "F1" and " Help  " move x from 1 to 3 and then to
// 10.
void drawStatus(Canvas& c, int y) {
    c.Fill(0, y, mockWidth, 1, U' ', c.S("statusbar"));
    int x = 1;
    for (auto [key, label] :
         {std::pair{"F1", "Help"}, {"F2", "Save"}, {"F3", "Open"}, {"Alt-X", "Exit"}}) {
        c.Key(x, y, key, "statusbar.key");
        x += static_cast<int>(std::string_view(key).size());
        c.Key(x, y, fmt::format(" {}  ", label), "statusbar");
        x += static_cast<int>(std::string_view(label).size()) + 3;
    }
    // Starts 13 cells from the right: twelve for the text and one blank at the edge.
    c.Key(mockWidth - 13, y, "Ln 6, Col 13", "statusbar.hint");
}

// Layers from the back: a fallback fill over everything, the desktop pattern between the menu and
// status rows, the windows, the popup over the editor, the dialog, then the menu and the status
// bar.
void draw(const Theme& t) {
    Canvas c(t);
    c.Fill(0, 0, width, height, U' ', tavrin::theme::FallbackStyle);
    c.Fill(0, 1, mockWidth, height - 2, U'░', c.S("desktop"));
    drawTree(c, 54, 2, 24, 8);
    drawEditor(c, 2, 9, 64, 15);
    drawCompletion(c, 24, 16);
    drawTerminal(c, 54, 25, 24, 7);
    drawDialog(c, 8, 23, 38, 11);
    drawMenu(c);
    drawStatus(c, height - 1);

    const auto& keys = tavrin::theme::AllKeys();
    // Splits the keys into two columns, the first taking any odd one. For example, 7 keys give
    // half = 4, so keys 0–3 fill the first column and 4–6 the second.
    int half = static_cast<int>(keys.size() + 1) / 2;
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
        int x = mockWidth + 2 + (i / half) * swatchWidth;
        int y = i % half;
        // A leading space and padding to swatchWidth - 2 make each swatch 25 cells, leaving one
        // blank cell before the next column. Longer names are not cut and run on.
        std::string s = fmt::format(" {:<{}}", keys[i], swatchWidth - 2);
        c.Key(x, y, s, keys[i]);
    }
    // Prints the theme's heading line before its canvas, with a reset in front so no earlier style
    // carries over.
    std::fputs(fmt::format("\x1b[0m{} — {}\n", t.Name(), t.Description()).c_str(), stdout);
    c.Print();
}

}  // namespace

// Every argument except "-user DIR" is a theme name, and a final "-user" with nothing after it is
// taken as a name too. With no names, every theme Available reports for that directory is drawn. A
// theme that fails to load is reported on stderr and sets the exit status to 1, but the remaining
// themes are still drawn.
int main(int argc, char** argv) {
    std::string userDir;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "-user" && i + 1 < argc) {
            userDir = argv[++i];
        } else {
            names.emplace_back(a);
        }
    }
    if (names.empty()) {
        names = tavrin::theme::Available(userDir);
    }
    int status = 0;
    for (const std::string& n : names) {
        auto t = tavrin::theme::Load(n, userDir);
        if (!t) {
            std::fputs(fmt::format("{}: {}\n", n, t.error().text).c_str(), stderr);
            status = 1;
            continue;
        }
        draw(**t);
    }
    return status;
}
