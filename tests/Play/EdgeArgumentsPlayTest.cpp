// Games that hand the miscellaneous and platform built-ins the numbers at the ends of their
// ranges, played by the player program on both executors: nothing overflows (the sanitizers
// stop the program on any finding) and each answer or message is the one the built-in gives for
// a number of that size.
#include "tests/Play/PlaySupport.h"

namespace {

using EdgeArgumentsPlay = play::PlayTest;

// User events near the top of the 32-bit range, and array indices too large for 32 bits: the
// index is still one of 32000 or more.
constexpr const char* kLargeNumbers = R"desc([general]
name = TavelorinLargeNumbers
width = 160
height = 120
room_order = 0

[options]
show_errors = 0

[object o]
event_source = 7 13 "show_debug_message(\"user 3\")"
event_source = 0 0 "event_user(2147483647); event_user(2147483640.4); event_user(3); event_perform(7, 2147483647); event_perform_object(o, 7, -2147483648); variable_global_array_set(\"big\", 100000000000, 1); variable_local_array2_set(\"big\", 0, 100000000000, 1); show_debug_message(\"read \" + string(variable_local_array_get(\"big\", 100000000000))); variable_global_array_set(\"big\", -100000000000, 1); show_debug_message(\"negative \" + string(variable_global_array_get(\"big\", -100000000000))); game_end()"

[room r]
speed = 30
instance = 0 0 0 100001
)desc";

play::Lines ArrayError() {
    return {"ERROR!!! :: ERROR in", "action number 1", "of Create Event", "for object o: ", "", "Array index >= 32000"};
}

TEST_F(EdgeArgumentsPlay, LargeEventNumbersAndArrayIndices) {
    play::Lines expected = {"user 3"};
    for (int i = 0; i < 3; ++i) {
        const play::Lines e = ArrayError();
        expected.insert(expected.end(), e.begin(), e.end());
    }
    expected.push_back("read 0");
    expected.push_back("negative 0");
    ExpectLinesOnBothExecutors(Pack(kLargeNumbers, "large"), expected);
}

// The two executors index arrays by different rules, each its own: the VM makes an index an
// integer by truncating it, as all its real-to-integer conversions do, and gets a two-index
// access as one number, row x 32000 + column, that it cannot take apart again, so a column of
// 32000 is the next row's first value; the tree executor rounds each index and refuses one past
// 31999. The same game shows both, from bytecode in the file and compiled by the player.
constexpr const char* kArrayIndexObject = R"desc(
[options]
show_errors = 0

[object o]
)desc";

constexpr const char* kArrayIndexRoom = "[room r]\nspeed = 1000\ninstance = 0 0 0 100001\n";

constexpr const char* kArrayIndexCode =
    "g[1, 2] = \"one two\"; g[1, 3] = \"one three\"; g[2, 0] = \"two zero\"; a[3] = \"three\"; a[4] = \"four\"; "
    "show_debug_message(\"g[1, 2.9] \" + g[1, 2.9]); "
    "show_debug_message(\"a[3.5] \" + a[3.5]); "
    "g[1, 32000] = \"past\"; show_debug_message(\"g[2, 0] \" + g[2, 0])";

TEST_F(EdgeArgumentsPlay, FractionalAndWideArrayIndicesFollowEachExecutorsRule) {
    const std::string header = "[general]\nname = ArrayIndex\nwidth = 64\nheight = 64\nroom_order = 0\n";
    const std::string compiled = Pack(header + kArrayIndexObject + "event_source = 0 0 " + play::Quoted(kArrayIndexCode) +
                                          "\nevent_source = 3 0 \"game_end()\"\n" + kArrayIndexRoom,
                                      "array-source");
    const std::string bytecode = Pack(header + "[script-code create]\n" + kArrayIndexCode + "\n[script-code stop]\ngame_end()\n" +
                                          kArrayIndexObject + "event = 0 0 create\nevent = 3 0 stop\n" + kArrayIndexRoom,
                                      "array-bytecode");

    const play::Lines vm = {"g[1, 2.9] one two", "a[3.5] three", "g[2, 0] past"};
    // The error names the code and the place of the wide index; the event ends there.
    const play::Lines tree = {"g[1, 2.9] one three",
                              "a[3.5] four",
                              "ERROR!!! :: ERROR in",
                              "action number 1",
                              "of Create Event",
                              "for object o: ",
                              "",
                              std::string("Error in code at line 1:    ") + kArrayIndexCode,
                              "",
                              "at position 189: Array index >= 32000"};
    struct Case {
        const std::string* file;
        std::vector<std::string> options;
        const play::Lines* expected;
    } cases[] = {{&compiled, {}, &vm}, {&bytecode, {}, &vm}, {&compiled, {"-oldexec"}, &tree}};
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.file + (c.options.empty() ? " VM" : " -oldexec"));
        play::Player p;
        ASSERT_TRUE(p.Start(*c.file, c.options, home.path, dir.path));
        EXPECT_EQ(p.Finish(play::kStartSeconds), 0) << p.Errors();
        EXPECT_EQ(play::Joined(p.GameLines()), play::Joined(*c.expected)) << p.Output();
    }
}

}  // namespace
