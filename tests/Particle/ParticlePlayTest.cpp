// A game packed with tavpack is played by the player program on its own X server: a real
// mouse press bursts an emitter and starts an effect, and the counts it prints are the same on the
// bytecode VM and on the tree executor.
#include "tests/Play/PlaySupport.h"

namespace {

class ParticlePlay : public play::PlayTest {};

TEST_F(ParticlePlay, APressBurstsParticlesAndAnEffectOnBothExecutors) {
    const std::string game = dir.path + "/particles.win";
    std::string out;
    ASSERT_EQ(play::RunCapture({TAV_BINARY_DIR "/tavpack", TAV_SOURCE_DIR "/tests/Particle/particles_game.txt", "-o", game},
                               &out),
              0)
        << out;
    // Twelve sparks live four steps and each leaves one ember of two steps, aged once in the
    // update that made it; the medium
    // explosion at room speed 30 is 20 outer particles of 12 to 17 steps and a centre of 17.
    const play::Lines want = {"ready",          "burst at 100,80", "step 0: 12 effect 21", "step 1: 12 effect 21",
                              "step 2: 12 effect 21", "step 3: 12 effect 21", "step 4: 12 effect 21",
                              "step 5: 0 effect 21",  "step 6: 0 effect 21",  "step 7: 0 effect 21"};
    for (const char* executor : {"", "-oldexec"}) {
        play::Player p;
        std::vector<std::string> options;
        if (*executor) options.push_back(executor);
        ASSERT_TRUE(p.Start(game, options, home.path, dir.path));
        ASSERT_TRUE(p.WaitFor("ready", play::kStartSeconds)) << p.Output() << p.Errors();
        ASSERT_TRUE(p.Focus(1, 1)) << p.Output();
        ASSERT_TRUE(p.Probe()) << executor << p.Output() << p.Errors();
        ASSERT_TRUE(play::Xdo({"mousemove", "--window", p.Window(), "100", "80"}));
        // The button is held until the game has seen it: a press and release within one step
        // would never reach the latched state.
        ASSERT_TRUE(p.SendAndWait({"mousedown", "1"}, "burst at 100,80")) << executor << p.Output() << p.Errors();
        ASSERT_TRUE(play::Xdo({"mouseup", "1"}));
        ASSERT_TRUE(p.WaitFor("step 7: 0 effect 21")) << executor << p.Output() << p.Errors();
        EXPECT_EQ(p.Finish(), 0) << executor;
        EXPECT_EQ(p.GameLines(), want) << executor << "\n" << p.Output();
    }
}

}  // namespace
