// Script text compiled while the game runs, in the player program on both executors: names
// used again in one text, texts too long for the short path of the height check, errors of
// every phase, and a resource made between two runs of the same text, which the second run
// sees (nothing compiled is kept from one call to the next).
#include "tests/Play/PlaySupport.h"

namespace {

constexpr const char* kDescription = R"desc(# execute_string over texts of every shape.
[general]
name = TavelorinExecuteGame
width = 160
height = 120
room_order = 0

[options]
show_errors = 0

[script say]
show_debug_message(argument0 + " = " + string(argument1))

[script run]
say("repeated names", execute_string("var a; a = argument0; b = a + a * a; return b + c_red + c_red", 3))
say("repeated texts", execute_string("s = 'ab'; t = 'ab' + 'ab'; return s + t + 'ab'"))
say("b after", b)
long = "return 0"
repeat (300) long += " + argument0"
say("long chain", execute_string(long, 2))
deep = "return "
repeat (600) deep += "("
deep += "1"
repeat (600) deep += ")"
say("too deep", execute_string(deep))
say("unknown function", execute_string("a = 1; b = nosuch(2)"))
say("symbol after a parse error", execute_string("a = ; b = 1 # 2"))
name = "__newobject1"
variable_local_set(name, -1)
say("before the object", execute_string("return " + name + " + " + name))
say("object_add", object_add())
say("after the object", execute_string("return " + name + " + " + name))

[object runner]
event_source = 0 0 "run(); game_end()"

[room only]
speed = 60
instance = 0 0 0 100001
)desc";

// The error shows the text's line: 600 parentheses each way, nested past the parser's bound.
const std::string kDeepLine = "Error in code at line 1:    return " + std::string(600, '(') + "1" + std::string(600, ')');

const play::Lines kExpected = {
    "repeated names = 522",
    "repeated texts = abababab",
    "b after = 12",
    "long chain = 600",
    "ERROR!!! :: COMPILATION ERROR in string to be executed",
    kDeepLine,
    "",
    "at position 519: Code is nested too deeply.",
    "too deep = 0",
    "ERROR!!! :: COMPILATION ERROR in string to be executed",
    "Error in code at line 1:    a = 1; b = nosuch(2)",
    "",
    "at position 12: Unknown function or script: nosuch",
    "unknown function = 0",
    "ERROR!!! :: COMPILATION ERROR in string to be executed",
    "Error in code at line 1:    a = ; b = 1 # 2",
    "",
    "at position 13: Unexpected symbol.",
    "symbol after a parse error = 0",
    "before the object = -2",
    "object_add = 1",
    "after the object = 2",
};

using ExecutePlay = play::PlayTest;

TEST_F(ExecutePlay, TextsCompiledAtRunTimeResolveEachRunAfresh) {
    ExpectLinesOnBothExecutors(Pack(kDescription, "execute"), kExpected);
}

}  // namespace
