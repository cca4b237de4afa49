// Positions, counts and text lengths at the edges of what the string built-ins take, played on
// both executors: a position or count of 2^31 and more is past the end (not the -2^31 a 32-bit
// rounding gives), and a result past the longest text is the non-fatal "String too long" with
// the empty text, the game going on, never "Out of memory." below the ceiling.
#include "tests/Game/GameSupport.h"

using game::Ev;
using game::Game;
using game::PlayBoth;
using game::Played;

namespace {
using Lines = std::vector<std::string>;

struct Row {
    std::string code;   // game code that prints with show_debug_message
    Lines out;          // the game's lines
    std::string error;  // the non-fatal error it reports ("" for none)
};

void ExpectRows(const std::vector<Row>& rows, const std::string& folder) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        Game g;
        g.Object("o", {Ev(0, 0, row.code + "show_debug_message(\"on\"); game_end();")});
        g.Room("r", {{0, 0, 0, ""}});
        Played p = PlayBoth(g.Write(folder));
        EXPECT_TRUE(p.ended);
        // A non-fatal error's report comes first, and the game goes on.
        Lines out;
        if (!row.error.empty()) out = {"ERROR!!! :: ERROR in", "action number 1", "of Create Event", "for object o:", "", "", row.error};
        out.insert(out.end(), row.out.begin(), row.out.end());
        out.push_back("on");
        EXPECT_EQ(p.out, out) << p.trace;
        EXPECT_EQ(p.trace.find("Out of memory."), std::string::npos) << p.trace;
        if (!row.error.empty()) EXPECT_NE(p.trace.find(row.error), std::string::npos) << p.trace;
        else EXPECT_EQ(p.trace.find("Execution Error"), std::string::npos) << p.trace;
    }
}

class TextLimitsGameTest : public ::testing::Test {
protected:
    game::TempDir dir;
};
}  // namespace

// A position or count past 32 bits, or past any double's integers, is past the end of the text.
TEST_F(TextLimitsGameTest, HugePositionsAndCountsArePastTheEnd) {
    std::vector<Row> rows;
    for (const char* b : {"2147483648", "4294967297", "power(10, 300)"}) {
        const std::string set = std::string("b = ") + b + "; ";
        auto row = [&](const std::string& expr, const char* shown, const char* error = "") {
            rows.push_back({set + "show_debug_message(\"[\" + " + expr + " + \"]\");", {shown}, error});
        };
        row("string_delete(\"abc\", 2, b)", "[a]");
        row("string_insert(\"X\", \"abc\", b)", "[abcX]");
        row("string_copy(\"abc\", b, 1)", "[]");
        row("string_copy(\"abc\", 1, b)", "[]");
        row("string_char_at(\"abc\", b)", "[]");
        row("string_char_at(\"a\" + chr(233) + \"c\", b)", "[]");
        row("string_byte_at(\"abc\", b)", "[]");
        row("string_repeat(\"a\", b)", "[]", "string_repeat :: Execution Error - String too long");
        // And the other way: far before the start.
        row("string_delete(\"abc\", -b, 2)", "[abc]");
        row("string_insert(\"X\", \"abc\", -b)", "[Xabc]");
        row("string_char_at(\"abc\", -b)", "[a]");
        row("string_repeat(\"a\", -b)", "[]");
    }
    // A binary file read after a seek past 32 bits is past its end, as after one to its end (the
    // one error a failed read reports).
    rows.push_back({"var f; f = file_bin_open(\"d.bin\", 1); file_bin_write_byte(f, 65); file_bin_write_byte(f, 66); "
                    "file_bin_close(f); f = file_bin_open(\"d.bin\", 0); file_bin_seek(f, 2); "
                    "show_debug_message(file_bin_read_byte(f)); file_bin_seek(f, 0); file_bin_seek(f, 2147483648); "
                    "show_debug_message(file_bin_read_byte(f)); file_bin_seek(f, 0); file_bin_seek(f, power(10, 300)); "
                    "show_debug_message(file_bin_read_byte(f)); file_bin_seek(f, 1); "
                    "show_debug_message(file_bin_read_byte(f)); file_bin_close(f);",
                    {"0", "0", "0", "66"}, "Error reading byte."});
    ExpectRows(rows, dir.path);
}

// The longest text a built-in makes is the memory manager's largest block less its terminator,
// 2,147,483,630 bytes; one byte more is refused by length before any memory is asked for.
TEST_F(TextLimitsGameTest, TextsPastTheLongestAreTooLongNotOutOfMemory) {
    const std::string half = "s = string_repeat(\"x\", 1073741816); ";
    const std::string tooLong = " :: Execution Error - String too long";
    const std::vector<Row> rows = {
        {"show_debug_message(string_length(string_repeat(\"x\", 2147483631)));", {"0"},
         "string_repeat :: Execution Error - String too long"},
        {"show_debug_message(string_length(string_repeat(\"ab\", 1073741816)));", {"0"},
         "string_repeat :: Execution Error - String too long"},
        {"show_debug_message(string_length(string_repeat(\"ab\", 1500000000)));", {"0"},
         "string_repeat :: Execution Error - String too long"},
        // Past it as the sum of a text's lengths, with a text of half the longest and a byte.
        {half + "show_debug_message(string_length(string_insert(s, s, 1)));", {"0"}, std::string("string_insert") + tooLong},
        {half + "show_debug_message(string_length(string_replace(s, \"x\", s)));", {"0"}, std::string("string_replace") + tooLong},
        {half + "show_debug_message(string_length(string_replace_all(\"aaa\", \"a\", s)));", {"0"},
         std::string("string_replace_all") + tooLong},
    };
    ExpectRows(rows, dir.path);
}
