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

}  // namespace
