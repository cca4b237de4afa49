// A Step given while a game step is running (the game's own dialog pumps the messages while it
// waits for an answer) is no second step inside the first: every frame steps once, on both
// executors.
#include <algorithm>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Run/Run_Frame.h"
#include "tests/Game/GameSupport.h"

using game::Ev;
using Lines = std::vector<std::string>;

namespace {

int g_depth = 0, g_deepest = 0;

// Clicks Step from inside the running step, with the game paused for that moment.
void NestedStep(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    g_deepest = std::max(g_deepest, ++g_depth);
    const bool paused = Run_GetDebuggerPause();
    Run_SetDebuggerPause(true);
    Run_SingleStep();
    Run_SetDebuggerPause(paused);
    --g_depth;
    ScriptValue_SetReal(result, 0);
}

TEST(NestedStepPlay, AStepInsideARunningStepIsNoSecondStep) {
    game::TempDir dir;
    for (const bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "tree" : "VM");
        game::Game g;
        g.Object("o", {Ev(0, 0, "n = 0"),
                       Ev(3, 0, "n += 1; show_debug_message(\"step \" + string(n)); nested_step(); if (n == 3) game_end()")});
        g.Room("r", {{0, 0, 0, ""}});
        g_depth = g_deepest = 0;
        game::Played p = game::Play(g.Write(dir.path), tree ? Lines{"-oldexec"} : Lines{}, nullptr, 200,
                                    [] { Code_Function_Add("nested_step", NestedStep, 0); });
        EXPECT_TRUE(p.ended);
        EXPECT_EQ(p.out, (Lines{"step 1", "step 2", "step 3"})) << p.trace;
        EXPECT_EQ(g_deepest, 1);
    }
}

}  // namespace
