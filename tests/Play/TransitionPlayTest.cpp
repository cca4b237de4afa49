// Game code reads and sets the transition steps, asks which kinds exist and defines its own
// kind by naming a script, on both executors; the room change itself plays no transition.
#include "tests/Play/PlaySupport.h"

namespace {

constexpr const char* kDescription = R"desc(# The transition built-ins.
[general]
name = TavelorinTransitionGame
config_name = Default
width = 160
height = 120
window_flags = 0x20
room_order = 0 1

[script wipe]
return 0

[script report]
show_debug_message("steps " + string(transition_steps))
transition_steps = 0
show_debug_message("steps " + string(transition_steps))
transition_steps = -5
show_debug_message("steps " + string(transition_steps))
transition_steps = 12
show_debug_message("steps " + string(transition_steps))
show_debug_message("exists " + string(transition_exists(1)) + string(transition_exists(21)) + string(transition_exists(0)) + string(transition_exists(22)))
show_debug_message("define " + string(transition_define(30, "wipe")) + string(transition_define(31, "no_such_thing")) + string(transition_exists(30)))
transition_kind = 5
room_goto_next()

[object reporter]
event_source = 0 0 "report()"

[object finisher]
event_source = 0 0 "show_debug_message(\"kind \" + string(transition_kind) + \" steps \" + string(transition_steps)); game_end()"

[room first]
speed = 30
instance = 10 10 0 100001

[room second]
speed = 30
instance = 10 10 1 100002
)desc";

class TransitionPlay : public play::PlayTest {};

TEST_F(TransitionPlay, StepsKindsAndDefinedKinds) {
    const std::string game = Pack(kDescription, "transitions");
    // Kinds that are not built in say so on the console, and so does the setter of the kind.
    const std::string notBuiltIn = "TransFunctionExists()";
    ExpectLinesOnBothExecutors(
        game, {"steps 80", "steps 1", "steps 1", "steps 12", notBuiltIn, notBuiltIn, "exists 1100", notBuiltIn,
               "define 100",
               "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .",
               "kind 0 steps 12"});
}

}  // namespace
