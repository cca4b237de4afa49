// A recursion that meets the memory ceiling while the VM takes a stack block for a new depth of
// runs, grows a stack or takes a new depth's locals: the refusal is the one "Out of memory.",
// the code is abandoned there (nothing after it runs) and the game ends after the step, whatever
// room the ceiling leaves (with more room the stack's own overflow comes first; it is then the
// one error). The tree executor, which keeps no such stack, plays the same game to its own
// recursion limit or the ceiling.
#include <algorithm>
#include <string>

#include "Files/Code/VM.h"
#include "Platform/MemoryManager.h"
#include "tests/Game/GameSupport.h"

using game::Ev;

namespace {

class VMCeiling : public ::testing::Test {
protected:
    game::TempDir dir;
};

TEST_F(VMCeiling, DeepRecursionAtTheCeilingEndsTheGameOnce) {
    game::Game g;
    g.Script("deep", "var k; k = argument0 + 1; global.depth = k; return deep(k) + k;");
    // The recursion runs in a create event, itself run inside the filler's step: a depth of
    // runs whose stack block is taken when it starts.
    // (In the fifth step, once the ceiling is set.)
    g.Object("filler", {Ev(0, 0, "t = 0;"),
                        Ev(3, 0, "t += 1; if (t == 5) { show_debug_message(\"before\"); instance_create(0, 0, 1);"
                                 " show_debug_message(\"after\"); }")});
    g.Object("diver", {Ev(0, 0, "global.depth = 0; show_debug_message(deep(1)); show_debug_message(\"after\");")});
    g.Room("r", {{0, 0, 0, ""}});
    const std::string file = g.Write(dir.path);
    static int64_t room = 0;
    for (int64_t kb : {1, 4, 12, 17, 20, 26, 34, 41, 52, 66, 90, 130, 170, 260}) {
        for (const char* exec : {"", "-oldexec"}) {
            SCOPED_TRACE(std::to_string(kb) + " KB " + exec);
            room = kb * 1024;
            std::vector<std::string> options;
            if (*exec) options.push_back(exec);
            game::Played p = game::Play(file, options, [](int frame) {
                if (frame == 2) MemoryManager::SetCeiling(MemoryManager::InUse() + room);
            }, 20);
            MemoryManager::SetCeiling(0);
            EXPECT_TRUE(p.ended);
            ASSERT_FALSE(p.out.empty()) << p.trace.substr(p.trace.size() > 1500 ? p.trace.size() - 1500 : 0);
            EXPECT_EQ(p.out.front(), "before");
            // (The tree executor's recursion limit, an error the code outlives, comes first.)
            if (!*exec) EXPECT_EQ(std::count(p.out.begin(), p.out.end(), "after"), 0) << p.trace;
            const auto errors = std::count(p.out.begin(), p.out.end(), "Out of memory.") +
                                std::count_if(p.out.begin(), p.out.end(), [](const std::string& l) {
                                    return l.find("Stack overflow") != std::string::npos ||
                                           l.find("recursion") != std::string::npos;
                                });
            EXPECT_EQ(errors, 1) << ::testing::PrintToString(p.out);
        }
    }
}

}  // namespace
