/*
 * Tests Open, SaveAs, Reload and WriteRecoveryFile against real files in a fresh temporary
 * directory. Each test writes fixtures with writeFile, acts on a Buffer, and checks bytes with
 * readFile, permission bits with modeOf and leftover files with TempDir::Names. Bodies that change
 * process-wide state run in a forked child through EXPECT_IN_CHILD, so the test process keeps its
 * own state; such bodies include lowering the file-size limit, ignoring a signal and dropping
 * root. A child returns "" on success, a report of what went wrong, or a reason beginning with
 * testkit::SkipPrefix.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "buffer/buffer.hpp"
#include "testkit/forked.hpp"

namespace tavrin::buffer {
namespace {

namespace fs = std::filesystem;

// Runs `body` in a child process and reports its failure, or skips the test when it says so.
#define EXPECT_IN_CHILD(...)                                   \
    do {                                                       \
        std::string report_ = testkit::RunForked(__VA_ARGS__); \
        if (report_.starts_with(testkit::SkipPrefix)) {        \
            GTEST_SKIP() << report_;                           \
        }                                                      \
        EXPECT_EQ(report_, "");                                \
    } while (0)

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
public:
    // mkdtemp replaces the XXXXXX in tmpl's own buffer, so tmpl holds the created name afterwards.
    // A failure is recorded, but the test still runs.
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "buffer-test.XXXXXX").string();
        char* made = ::mkdtemp(tmpl.data());
        EXPECT_NE(made, nullptr);
        path_ = tmpl;
    }
    // The error_code overload keeps a removal failure from throwing out of the destructor.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }
    // Sorted so comparisons with expected lists do not depend on directory order.
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path_)) {
            out.push_back(e.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    fs::path path_;
};

// Binary mode writes CR LF and NUL bytes exactly as given.
void writeFile(const std::string& path, std::string_view data) {
    std::ofstream(path, std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// lstat reports a symbolic link's own mode, which the S_ISLNK check relies on.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    return st.st_mode;
}

// On failure the test is marked failed and an empty buffer is returned, so later lines never
// dereference a failed Expected.
std::unique_ptr<Buffer> openOrEmpty(const std::string& path) {
    auto b = Open(path);
    EXPECT_TRUE(b) << b.error().text;
    return b ? std::move(*b) : New();
}

TEST(Open, AMissingFileIsAnEmptyBufferThatBecomesTheFile) {
    TempDir dir;
    std::string path = dir.Path("new.go");
    auto b = openOrEmpty(path);
    EXPECT_EQ(b->Path(), path);
    EXPECT_FALSE(b->Modified());
    EXPECT_EQ(b->Text(), "");
    b->Insert("package main");
    ASSERT_TRUE(b->SaveAs(path));
    EXPECT_EQ(readFile(path), "package main");
    // Masking with 07777 keeps the permission and set-id bits and drops the file-type bits.
    EXPECT_EQ(modeOf(path) & 07777, 0644u);
    EXPECT_FALSE(b->Modified());
}

// Loading is not an undoable edit, and it leaves the cursor at the start.
TEST(Open, LoadedTextCannotBeUndone) {
    TempDir dir;
    writeFile(dir.Path("a"), "x\n");
    auto b = openOrEmpty(dir.Path("a"));
    EXPECT_FALSE(b->Undo());
    EXPECT_FALSE(b->Modified());
    EXPECT_EQ(b->Cursor(), (Position{0, 0}));
}

TEST(Open, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.Path("pipe").c_str(), 0600), 0);
    // Were open() to wait for a writer on the FIFO, this test would hang.
    auto fifo = Open(dir.Path("pipe"));  // must not block waiting for a writer
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error().text, "buffer: open " + dir.Path("pipe") + ": not a regular file");
    fs::create_directory(dir.Path("sub"));
    auto sub = Open(dir.Path("sub"));
    ASSERT_FALSE(sub);
    EXPECT_EQ(sub.error().text, "buffer: open " + dir.Path("sub") + ": is a directory");
}

// Each case inserts one '!' at a rune position and expects every other byte back unchanged: line
// ends, a missing final break, invalid UTF-8 and NUL. For example, {0, 3} in "one\r\n" lands after
// "one" and before the CR.
TEST(Save, WritesBackByteForByteWhatWasNotEdited) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string content;
        Position at;
        std::string want;
    };
    using namespace std::string_literals;
    // The s suffix keeps the embedded NUL; a plain literal would end the std::string there.
    const std::vector<Case> cases = {
        {"CR LF with a final break", "one\r\ntwo\r\n", {0, 3}, "one!\r\ntwo\r\n"},
        {"mixed line ends", "one\ntwo\r\nthree\n", {1, 0}, "one\n!two\r\nthree\n"},
        {"CR LF without a final break", "one\r\ntwo", {1, 3}, "one\r\ntwo!"},
        {"no final break", "one\ntwo", {1, 0}, "one\n!two"},
        {"invalid UTF-8 and NUL kept",
         "ok\ncaf\xe9\n\xff\xfe\0x\n\xc3(\n"s,
         {0, 2},
         "ok!\ncaf\xe9\n\xff\xfe\0x\n\xc3(\n"s},
        {"invalid byte on the edited line", "a\xe9z\n", {0, 1}, "a!\xe9z\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.Path("f");
        writeFile(path, c.content);
        auto b = openOrEmpty(path);
        EXPECT_EQ(b->Text(), c.content);
        b->SetCursor(c.at);
        b->InsertRune(U'!');
        ASSERT_TRUE(b->SaveAs(path));
        EXPECT_EQ(readFile(path), c.want);
    }
}

// A file of several chunks whose lines mix ASCII, other UTF-8, invalid bytes, NULs and empty
// lines, with CR LF ends: edits at the first and last lines of a chunk read from the file and
// across the boundary between such a chunk and an edited one, each compared with a list of
// lines; search over unedited lines; saved byte for byte, and undone back to the file.
TEST(Save, EditsAroundUneditedChunksKeepEveryOtherByte) {
    using namespace std::string_literals;
    // Seven line kinds repeat over 2100 lines, each followed by " tok<i>;" and CR LF. This gives
    // several chunks of 512 lines.
    const std::string kinds[] = {"\tx := y", "// é ü",  "s := \"\xff\xfe\"", "a\0b"s,
                                 "",         "世界 ok", "// \u212Aelvin"};
    std::vector<std::string> lines;
    std::string file;
    for (int i = 0; i < 2100; ++i) {
        lines.push_back(kinds[i % std::size(kinds)] + " tok" + std::to_string(i) + ";");
        if (i % 11 == 5) {
            lines.back().clear();
        }
        file += lines.back() + "\r\n";
    }
    TempDir dir;
    std::string path = dir.Path("big.go");
    writeFile(path, file);
    auto b = openOrEmpty(path);
    ASSERT_EQ(b->Text(), file);

    // Every token is found where it is, forwards from the top and backwards from the end, with
    // its column in runes.
    for (int i = 0; i < 2100; i += 7) {
        SCOPED_TRACE(i);
        if (lines[i].empty()) {
            continue;
        }
        std::string needle = " tok" + std::to_string(i) + ";";
        // The token starts after the kind's prefix, so its column is that prefix's rune count. The
        // end adds the needle's byte size, which equals its rune count because the needle is
        // ASCII. Even i search with case matched, odd i with folding.
        auto col = static_cast<int>(utf8::RuneCount(kinds[i % std::size(kinds)]));
        Range want{{i, col}, {i, col + static_cast<int>(needle.size())}};
        EXPECT_EQ(b->Find(needle, {0, 0}, i % 2 == 0), want);
        // Searching backwards from past the last line's end must still find the same single range.
        EXPECT_EQ(b->FindPrevious(needle, {2099, 99}, i % 2 == 0), want);
        EXPECT_EQ(b->LineLen(i), static_cast<int>(utf8::RuneCount(lines[i])));
    }
    // Found only by folding runes: the needle folds to non-ASCII, or the line holds the Kelvin
    // sign, which folds to k.
    for (int i : {1, 8, 601, 2087, 6, 13, 1063, 2092}) {
        SCOPED_TRACE(i);
        bool kelvin = i % 7 == 6;
        std::string needle = (kelvin ? "kelvin tok" : "Ü TOK") + std::to_string(i) + ";";
        int col = kelvin ? 3 : 5;
        Range want{{i, col}, {i, col + static_cast<int>(utf8::RuneCount(needle))}};
        EXPECT_EQ(b->Find(needle, {0, 0}, false), want);
        EXPECT_EQ(b->FindPrevious(needle, {2099, 99}, false), want);
        // Searching backwards from beyond the end of the match's own line also finds it.
        EXPECT_EQ(b->FindPrevious(needle, {i, 99}, false), want);
        // With case matched, none of these needles occurs anywhere.
        EXPECT_EQ(b->Find(needle, {0, 0}, true), std::nullopt);
    }

    // The expected text ends every line with CR LF. The test expects breaks inserted with '\n'
    // into this CR LF file to come out as CR LF too.
    auto eq = [&](const std::vector<std::string>& want) {
        std::string text;
        for (const std::string& l : want) {
            text += l + "\r\n";
        }
        EXPECT_EQ(b->Text(), text);
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(b->LineLen(static_cast<int>(i)), static_cast<int>(utf8::RuneCount(want[i])))
                << i;
        }
    };
    struct Edit {
        const char* name;
        Position from, to;  // a negative line counts from the end
        std::string text;
    };
    // The file is read into chunks of lines 0-511, 512-1023, 1024-1535, 1536-2047, 2048-2099.
    const Edit edits[] = {
        {"first line of a chunk", {512, 0}, {512, 0}, "X"},
        {"last line of a chunk", {1535, 2}, {1535, 3}, "é\n"},
        {"from an unedited chunk into an edited one", {510, 3}, {513, 1}, "α\nβ"},
        {"from an edited chunk into an unedited one", {1530, 1}, {1540, 4}, ""},
        {"the last line, with no edit before it in its chunk", {-1, 0}, {-1, 4}, "\xff"},
        {"across all of them", {100, 0}, {2000, 2}, "one\ntwo\n"},
    };
    std::string original = file;
    for (Edit e : edits) {
        SCOPED_TRACE(e.name);
        for (Position* p : {&e.from, &e.to}) {
            // A negative line is resolved against the model's current line count: -1 is the last
            // line.
            p->Line += p->Line < 0 ? static_cast<int>(lines.size()) : 0;
        }
        // The model's columns are bytes: keep the edits on ASCII prefixes or count for them.
        auto byteCol = [&](Position p) {
            std::string_view l = lines[static_cast<size_t>(p.Line)];
            size_t i = 0;
            for (int c = 0; c < p.Col; ++c) {
                i += DecodeRuneOrByte(l.substr(i)).size;
            }
            return i;
        };
        // byteCol advances by one decoded rune, or one byte that does not decode, per column.
        size_t a = byteCol(e.from), z = byteCol(e.to);
        std::string joined = lines[static_cast<size_t>(e.from.Line)].substr(0, a) + e.text +
                             lines[static_cast<size_t>(e.to.Line)].substr(z);
        std::vector<std::string> made;
        for (size_t p = 0, q;; p = q + 1) {
            // When no '\n' is left, q is npos and substr takes the rest; the break runs before p =
            // q + 1 could wrap around.
            q = joined.find('\n', p);
            made.push_back(joined.substr(p, q - p));
            if (q == std::string::npos) {
                break;
            }
        }
        // Lines from..to inclusive are replaced by the lines the edit made.
        lines.erase(lines.begin() + e.from.Line, lines.begin() + e.to.Line + 1);
        lines.insert(lines.begin() + e.from.Line, made.begin(), made.end());
        b->ReplaceRange(e.from, e.to, e.text);
        eq(lines);
    }
    // The edited text is saved, then every edit is undone and saved again. The second file must
    // equal the original byte for byte.
    ASSERT_TRUE(b->SaveAs(path));
    EXPECT_EQ(readFile(path), b->Text());
    while (b->Undo()) {
    }
    EXPECT_EQ(b->Text(), original);
    ASSERT_TRUE(b->SaveAs(path));
    EXPECT_EQ(readFile(path), original);
}

// The file stays what it was: its mode, a symbolic link to it, its hard links. The thorough
// cases are the file writer's; these show the buffer takes that way.
TEST(Save, KeepsModeLinksAndHardLinks) {
    TempDir dir;
    std::string script = dir.Path("run.sh");
    writeFile(script, "echo\n");
    // Set-uid plus 0755, so the check below shows the permission bits surviving the save and the
    // set-id bit not surviving it.
    ASSERT_EQ(::chmod(script.c_str(), 04755), 0);
    auto b = openOrEmpty(script);
    b->Insert("#!/bin/sh\n");
    ASSERT_TRUE(b->SaveAs(script));
    EXPECT_EQ(modeOf(script) & 07777, 0755u) << "set-id bits are not carried over";

    std::string link = dir.Path("link");
    // A relative link target: saving through the link must write run.sh, keep the link a link and
    // leave Path() as the link's name.
    fs::create_symlink("run.sh", link);
    auto viaLink = openOrEmpty(link);
    viaLink->Insert("x");
    ASSERT_TRUE(viaLink->SaveAs(link));
    EXPECT_TRUE(S_ISLNK(modeOf(link)));
    EXPECT_EQ(readFile(script), "x#!/bin/sh\necho\n");
    EXPECT_EQ(viaLink->Path(), link);

    std::string hard = dir.Path("hard");
    // Saving through a hard link must change the shared file, so run.sh sees the edit; Names shows
    // that no extra file was left.
    fs::create_hard_link(script, hard);
    auto viaHard = openOrEmpty(hard);
    viaHard->Insert("y");
    ASSERT_TRUE(viaHard->SaveAs(hard));
    EXPECT_EQ(readFile(script), "yx#!/bin/sh\necho\n");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"hard", "link", "run.sh"}));
}

// Without Force the save is refused with ErrReadOnly, and the file and the modified flag stay as
// they were. With Force the file is written, keeps mode 0444, and Saved carries no warning.
TEST(Save, AReadOnlyFileIsReplacedOnlyWhenForced) {
    TempDir dir;
    std::string path = dir.Path("ro.go");
    writeFile(path, "old\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    auto b = openOrEmpty(path);
    b->Insert("new ");
    auto refused = b->SaveAs(path);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(Is(refused.error(), ErrReadOnly));
    EXPECT_EQ(refused.error().text, "buffer: read-only file: " + path);
    EXPECT_TRUE(b->Modified());
    EXPECT_EQ(readFile(path), "old\n");

    SaveOptions force;
    force.Force = true;
    auto saved = b->SaveAs(path, force);
    ASSERT_TRUE(saved) << saved.error().text;
    EXPECT_EQ(*saved, Saved{});
    EXPECT_FALSE(b->Modified());
    EXPECT_EQ(readFile(path), "new old\n");
    EXPECT_EQ(modeOf(path) & 07777, 0444u);
}

TEST(Save, AFailureLeavesFilesAndBufferAsTheyWere) {
    TempDir dir;
    // A directory where the file should go: the rename fails, even for root.
    std::string target = dir.Path("taken");
    fs::create_directory(target);
    writeFile(dir.Path("taken/inside"), "keep");
    auto b = New();
    b->Insert("text");
    auto st = b->SaveAs(target);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text, "buffer: save " + target + ": is a directory");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"taken"}) << "no temporary file left";
    EXPECT_EQ(readFile(dir.Path("taken/inside")), "keep");
    EXPECT_TRUE(b->Modified());
    EXPECT_EQ(b->Path(), "");

    // Only the prefix is checked, since the rest of the message comes from the platform layer.
    auto missing = b->SaveAs(dir.Path("no/such/dir/f"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(
        missing.error().text.starts_with("buffer: save " + dir.Path("no/such/dir/f") + ": "));
    EXPECT_TRUE(b->Modified());
    EXPECT_EQ(b->Path(), "");

    // An empty path is refused before anything touches the disk.
    auto unnamed = b->SaveAs("");
    ASSERT_FALSE(unnamed);
    EXPECT_TRUE(Is(unnamed.error(), ErrNoPath));

    // A real write failure: the file-size limit, with SIGXFSZ ignored as the editor does.
    std::string path = dir.Path("big.go");
    writeFile(path, "old\n");
    auto big = openOrEmpty(path);
    // 64 KiB of text against a 16 KiB limit, so the write must fail partway.
    big->Insert(std::string(64 * 1024, 'x'));
    EXPECT_IN_CHILD([&] {
        // SIGXFSZ would otherwise end the child; ignored, the write fails with "file too large"
        // instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{16 * 1024, 16 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) {
            return std::string(testkit::SkipPrefix) + "cannot lower the file-size limit";
        }
        auto saved = big->SaveAs(path);
        std::string report;
        if (saved || !saved.error().text.starts_with("buffer: save " + path + ": write: ") ||
            !saved.error().text.ends_with(": file too large")) {
            report += "not a write failure: " + (saved ? "saved" : saved.error().text) + "\n";
        }
        if (!big->Modified() || readFile(path) != "old\n") {
            report += "the buffer or the file changed\n";
        }
        return report;
    });
    // Checked in the parent after the child ran: the failed saves left no temporary file.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big.go", "taken"}));
}

// The first copy goes beside the document with the suffix and mode 0600, and the second takes the
// -2 name. The document and the buffer's state are untouched. An untitled buffer goes into the
// state directory, which is created on the way; with no state directory it fails.
TEST(Recover, WritesANewFileBesideTheDocumentNeverOverIt) {
    TempDir dir;
    std::string path = dir.Path("x.go");
    writeFile(path, "old\r\n");
    auto b = openOrEmpty(path);
    b->Insert("new ");
    std::string state = dir.Path("state/tavrin-go");
    auto first = b->WriteRecoveryFile(state);
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(*first, path + ".tavrin-recover");
    EXPECT_EQ(readFile(*first), "new old\r\n");
    EXPECT_EQ(modeOf(*first) & 07777, 0600u);
    auto second = b->WriteRecoveryFile(state);
    ASSERT_TRUE(second) << second.error().text;
    EXPECT_EQ(*second, path + ".tavrin-recover-2");
    EXPECT_EQ(readFile(path), "old\r\n");
    EXPECT_TRUE(b->Modified());
    EXPECT_EQ(b->Path(), path);

    auto untitled = New();
    untitled->Insert("scratch");
    auto lone = untitled->WriteRecoveryFile(state);
    ASSERT_TRUE(lone) << lone.error().text;
    EXPECT_EQ(*lone, state + "/untitled.tavrin-recover");
    EXPECT_EQ(readFile(*lone), "scratch");
    EXPECT_FALSE(New()->WriteRecoveryFile(""));
}

TEST(Recover, GoesToTheStateDirectoryWhereTheDocumentsDirectoryIsClosed) {
    TempDir dir;
    // mkdtemp makes the directory 0700; opening it to 0755 lets the dropped-privilege child reach
    // the files inside.
    ASSERT_EQ(::chmod(dir.Path("").c_str(), 0755), 0);
    fs::create_directory(dir.Path("closed"));
    std::string path = dir.Path("closed/x.go");
    writeFile(path, "old");
    fs::create_directory(dir.Path("state"));
    // Root ignores permission bits, so as root the state directory is given to nobody, and the
    // child drops to it. The root-owned 0755 "closed" is then unwritable. Otherwise "closed" is
    // made 0555.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir.Path("state").c_str(), testkit::NobodyId, testkit::NobodyId), 0);
    } else {
        ASSERT_EQ(::chmod(dir.Path("closed").c_str(), 0555), 0);
    }
    auto b = openOrEmpty(path);
    b->Insert("new ");
    EXPECT_IN_CHILD([&] {
        if (std::string s = testkit::DropRoot(); !s.empty()) {
            return s;
        }
        std::string report;
        // The expected name is the document's absolute path with every '/' turned into '%'.
        std::string flat = path;
        std::replace(flat.begin(), flat.end(), '/', '%');
        auto got = b->WriteRecoveryFile(dir.Path("state/tavrin-go"));
        if (!got || *got != dir.Path("state/tavrin-go/" + flat + ".tavrin-recover")) {
            report += "wrote " + (got ? *got : got.error().text) + "\n";
        } else if (readFile(*got) != "new old") {
            report += "wrote " + readFile(*got) + "\n";
        }
        // With no state directory, the failure beside the document is the one reported, as create
        // plus the recovery name.
        auto nowhere = b->WriteRecoveryFile("");
        if (nowhere || nowhere.error().text != "buffer: recover " + path + ": create " + path +
                                                   ".tavrin-recover: permission denied") {
            report += "without a state directory: " + (nowhere ? *nowhere : nowhere.error().text);
        }
        return report;
    });
    EXPECT_EQ(readFile(path), "old");
    ::chmod(dir.Path("closed").c_str(), 0755);
}

// An unchanged file reloads as false and keeps the revision. A changed one replaces the text,
// clamps the cursor from {2, 4} to {1, 3}, raises the revision and leaves nothing to undo. A
// modified buffer, a removed file and an untitled buffer are each refused.
TEST(Reload, TakesInChangesOnlyIntoAnUnmodifiedBuffer) {
    TempDir dir;
    std::string path = dir.Path("f");
    writeFile(path, "one\r\ntwo\r\nthree\r\n");
    auto b = openOrEmpty(path);
    b->SetCursor({2, 4});

    auto same = b->Reload();
    ASSERT_TRUE(same);
    EXPECT_FALSE(*same);
    // Read after the no-op reload, so the later comparison shows only the real change raising it.
    int64_t rev = b->Revision();

    writeFile(path, "one\nTWO");
    auto changed = b->Reload();
    ASSERT_TRUE(changed) << changed.error().text;
    EXPECT_TRUE(*changed);
    EXPECT_EQ(b->Text(), "one\nTWO");
    EXPECT_EQ(b->Cursor(), (Position{1, 3}));
    EXPECT_GT(b->Revision(), rev);
    EXPECT_FALSE(b->Modified());
    EXPECT_FALSE(b->Undo());

    b->Insert("x");
    writeFile(path, "other");
    auto refused = b->Reload();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(Is(refused.error(), ErrModified));
    EXPECT_EQ(b->Text(), "one\nTWOx");

    ASSERT_TRUE(b->SaveAs(path));
    fs::remove(path);
    auto gone = b->Reload();
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().text, "buffer: reload " + path + ": no such file or directory");

    auto unnamed = New()->Reload();
    ASSERT_FALSE(unnamed);
    EXPECT_TRUE(Is(unnamed.error(), ErrNoPath));
}

}  // namespace
}  // namespace tavrin::buffer
