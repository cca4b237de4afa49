// The numbered text files and the legacy single file: reading lines and numbers, writing
// numbers and line ends as they are stored on disk, and the reports of misuse.
#include <cmath>
#include <limits>

#include "File/FileSupport.h"

using namespace filetest;

namespace {

// file_text_read_string stops in front of a line end and does not take it, so a second read at the
// same place gives the empty text. file_text_readln moves past the line end and returns its bytes
// as stored, here \r\n, which puts the next read on "cd".
TEST_F(Files, TextReadsSplitLinesAtTheirEnds) {
    WriteFile(Save("lines.txt"), "ab\r\ncd");
    double s = Real("file_text_open_read", {"lines.txt"});
    ASSERT_EQ(s, 1);
    EXPECT_EQ(Str("file_text_read_string", {s}), "ab");
    EXPECT_EQ(Str("file_text_read_string", {s}), "") << "the line end stops it again";
    EXPECT_EQ(Str("file_text_readln", {s}), "\r\n");
    EXPECT_EQ(Real("file_text_eof", {s}), 0);
    EXPECT_EQ(Str("file_text_read_string", {s}), "cd");
    EXPECT_EQ(Real("file_text_eof", {s}), 1);
    // At the end a read gives the empty text, never a stray byte.
    EXPECT_EQ(Str("file_text_read_string", {s}), "");
    EXPECT_EQ(Str("file_text_readln", {s}), "");
    Real("file_text_close", {s});

    s = Real("file_text_open_read", {"lines.txt"});
    EXPECT_EQ(Str("file_text_readln", {s}), "ab\r\n");
    Real("file_text_close", {s});

    // Numbers: decimal only, the position left on the first byte after the number.
    WriteFile(Save("num.txt"), "  12.5e1xyz\n0x10 -.5e-1\ninf");
    s = Real("file_text_open_read", {"num.txt"});
    EXPECT_EQ(Real("file_text_read_real", {s}), 125);
    EXPECT_EQ(Str("file_text_read_string", {s}), "xyz");
    // The read before stopped in front of \n, and this one skips that line end as white space. It
    // then takes the 0 of 0x10 and stops at the x, which is why the next read_string begins with
    // x10.
    EXPECT_EQ(Real("file_text_read_real", {s}), 0) << "hexadecimal is not read";
    EXPECT_EQ(Str("file_text_read_string", {s}), "x10 -.5e-1");
    Call("file_text_readln", {s});
    // inf is not a number to this reader: the result is 0 and no byte is taken, so the read_string
    // after it still gets the whole word.
    EXPECT_EQ(Real("file_text_read_real", {s}), 0);
    EXPECT_EQ(Str("file_text_read_string", {s}), "inf");
    EXPECT_EQ(TakeConsole(), "");
}

TEST_F(Files, TextReadsPreferTheSaveArea) {
    WriteFile(Game("t.txt"), "game");
    double s = Real("file_text_open_read", {"t.txt"});
    EXPECT_EQ(Str("file_text_read_string", {s}), "game");
    Real("file_text_close", {s});
    WriteFile(Save("t.txt"), "save");
    s = Real("file_text_open_read", {"t.txt"});
    EXPECT_EQ(Str("file_text_read_string", {s}), "save");
    Real("file_text_close", {s});
    EXPECT_EQ(Real("file_text_open_read", {"none.txt"}), -1);
    EXPECT_EQ(TakeConsole(), "ERROR!!! :: Failed to open file: none.txt\n");
    // A name that is not text gives the same -1 as a missing file; the console message tells the
    // two apart.
    EXPECT_EQ(Real("file_text_open_read", {3}), -1);
    EXPECT_EQ(TakeConsole(), "ERROR!!! :: wrong type for filename\n");
}

TEST_F(Files, TextWritesStoreNumbersAndLineEnds) {
    const double inf = std::numeric_limits<double>::infinity();
    double s = Real("file_text_open_write", {"sub/out.txt"});
    ASSERT_EQ(s, 1);
    // A real is written with six significant digits and a space after it: 0.1234567 becomes
    // 0.123457. Exponents have three digits, so 1e20 is stored as 1e+020, and minus infinity is
    // stored as -1.#INF.
    for (double v : {3.0, 0.1234567, 1e20, -inf, 1e-5}) Real("file_text_write_real", {s, v});
    Real("file_text_writeln", {s});
    Real("file_text_write_string", {s, "a\nb"});
    Real("file_text_write_string", {s, 7});  // a real has no text to write
    Real("file_text_writeln", {s});
    Real("file_text_close", {s});
    EXPECT_EQ(ReadFile(Save("sub/out.txt")), "3 0.123457 1e+020 -1.#INF 1e-005 \r\na\r\nb\r\n");
    // Append goes on right behind the last stored byte and adds no separator. Opening for writing,
    // further down, empties the file even when nothing is written before the close.
    s = Real("file_text_open_append", {"sub/out.txt"});
    Real("file_text_write_string", {s, "more"});
    Real("file_text_close", {s});
    EXPECT_EQ(ReadFile(Save("sub/out.txt")), "3 0.123457 1e+020 -1.#INF 1e-005 \r\na\r\nb\r\nmore");
    s = Real("file_text_open_write", {"sub/out.txt"});
    Real("file_text_close", {s});
    EXPECT_EQ(ReadFile(Save("sub/out.txt")), "");
}

TEST_F(Files, LegacyFileReadsCrLfAsOneLineEnd) {
    WriteFile(Game("old.txt"), "x y\r\nline2\r\n  -2.5e2z\r\n");
    Call("file_open_read", {"old.txt"});
    EXPECT_EQ(Str("file_read_string"), "x y");
    // file_read_string has already taken the line end behind "x y", unlike its numbered
    // counterpart, so this call returns the second line. Its \r\n comes back as a single \n.
    EXPECT_EQ(Str("file_readln"), "line2\n");
    EXPECT_EQ(Real("file_read_real"), -250);
    EXPECT_EQ(Str("file_read_string"), "z");
    EXPECT_EQ(Real("file_eof"), 0);
    // The read of "z" took the last line end and left eof at 0 although no byte remained. This
    // read finds nothing, and that sets eof.
    EXPECT_EQ(Str("file_read_string"), "");
    EXPECT_EQ(Real("file_eof"), 1) << "only a read that hit the end sets it";
    Call("file_close");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    Call("file_open_write", {"old.txt"});
    // The legacy writer pads a number to ten characters with four decimals and puts no space
    // between numbers: 3 gives four blanks and 3.0000, while -1234.56789 rounds to -1234.5679 and
    // fills the ten exactly.
    Real("file_write_real", {3});
    Real("file_write_real", {-1234.56789});
    Real("file_write_real", {std::numeric_limits<double>::infinity()});
    Real("file_write_real", {nan});
    Real("file_writeln");
    Real("file_write_string", {"p\nq"});
    Call("file_close");
    EXPECT_EQ(ReadFile(Save("old.txt")), "    3.0000-1234.5679    1.#INF   1.#QNAN\r\np\r\nq");
    EXPECT_EQ(ReadFile(Game("old.txt")), "x y\r\nline2\r\n  -2.5e2z\r\n");
    Call("file_open_append", {"old.txt"});
    Real("file_writeln");
    Call("file_close");
    EXPECT_EQ(ReadFile(Save("old.txt")), "    3.0000-1234.5679    1.#INF   1.#QNAN\r\np\r\nq\r\n");
    EXPECT_EQ(TakeConsole(), "");
}

TEST_F(Files, TextMisuseIsReported) {
    struct Case {
        const char* name;
        std::vector<Arg> args;
        const char* message;  // null: nothing is reported
    };
    // The wording differs between built-ins, "is not opened" or "not opened", so a row must quote
    // its own message exactly. Closing 0 or 32 is reported because text files are numbered 1 to
    // 31; closing 5, in range but not open, is silent.
    const Case cases[] = {
        {"file_text_close", {0}, "Trying to close unexisting text file."},
        {"file_text_close", {32}, "Trying to close unexisting text file."},
        {"file_text_close", {5}, nullptr},
        {"file_text_read_string", {1}, "File is not opened for reading."},
        {"file_text_readln", {0}, "File is not opened for reading."},
        {"file_text_read_real", {40}, "File is not opened for reading."},
        {"file_text_eof", {1}, "File is not opened for reading."},
        {"file_text_write_string", {1, "x"}, "File not opened for writing."},
        {"file_text_write_real", {1, 2}, "File not opened for writing."},
        {"file_text_writeln", {1}, "File not opened for writing."},
        {"file_read_string", {}, "File not opened for reading."},
        {"file_read_real", {}, "File not opened for reading."},
        {"file_readln", {}, "File not opened for reading."},
        {"file_eof", {}, "File is not opened for reading."},
        {"file_write_string", {"x"}, "File not opened for writing."},
        {"file_write_real", {1}, "File not opened for writing."},
        {"file_writeln", {}, "File not opened for writing."},
    };
    Call("file_open_read", {"missing.txt"});  // leaves the single file closed
    for (const Case& c : cases) {
        // Built-ins that normally give text must answer misuse with a real, not with an empty
        // text.
        Value v = Call(c.name, c.args);
        EXPECT_FALSE(v.isText) << c.name;
        const std::string said = TakeConsole();
        if (c.message) EXPECT_TRUE(Reported(said, c.message)) << c.name << ": " << said;
        else EXPECT_EQ(said, "") << c.name;
    }
    // A file open for writing is not open for reading, and the other way round.
    double w = Real("file_text_open_write", {"w.txt"});
    Real("file_text_read_string", {w});
    EXPECT_TRUE(Reported(TakeConsole(), "File is not opened for reading."));
    // The first open took number 1, so these thirty fill 2 to 31. The open after them fails with
    // -1 although w.txt exists, because no number is free.
    for (int i = 2; i <= 31; ++i) ASSERT_EQ(Real("file_text_open_write", {"w" + std::to_string(i)}), i);
    EXPECT_EQ(Real("file_text_open_read", {"w.txt"}), -1);
    EXPECT_TRUE(Reported(TakeConsole(), "Cannot open another file (maximum exceeded)."));
}

TEST_F(Files, ShutDownWritesTextThatWasNotClosed) {
    double s = Real("file_text_open_write", {"left.txt"});
    Real("file_text_write_string", {s, "kept\n"});
    Call("file_open_write", {"single.txt"});
    Real("file_write_string", {"too"});
    // Neither file was closed, so the checks below rely on this call to write out both the
    // numbered file and the single one. The number s is dead afterwards, and a write to it is
    // reported.
    File_CloseAllTextFiles();
    EXPECT_EQ(ReadFile(Save("left.txt")), "kept\r\n");
    EXPECT_EQ(ReadFile(Save("single.txt")), "too");
    Real("file_text_write_string", {s, "x"});
    EXPECT_TRUE(Reported(TakeConsole(), "File not opened for writing."));
}

}  // namespace
