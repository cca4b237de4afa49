// The physics example packed by tavpack and played by the player program on both executors:
// crates dropped onto a static ground report their landing from collision events and come to
// rest on it, a motor turns a wheel on a revolute joint, and the world's debug outlines are
// drawn into a surface whose pixels the game reads back.
#include "tests/Play/PlaySupport.h"

namespace {

class PhysicsPlay : public play::PlayTest {};

TEST_F(PhysicsPlay, CratesLandAndRestWhileAMotorTurnsAWheel) {
    const std::string game = dir.path + "/physics.win";
    std::string out;
    ASSERT_EQ(play::RunCapture({TAV_BINARY_DIR "/tavpack", TAV_SOURCE_DIR "/examples/physics/game.txt", "-o", game}, &out), 0)
        << out;
    // The lowest crate lands first; each lands on two corners; the ground's top is at y 190.
    const play::Lines expected = {"motor joint 1",
                                  "crate 100004 lands with 2 points",
                                  "crate 100003 lands with 2 points",
                                  "crate 100002 lands with 2 points",
                                  "crate 100002 rests at 60,182 still 1",
                                  "crate 100003 rests at 100,182 still 1",
                                  "crate 100004 rests at 250,182 still 1",
                                  "wheel turned 1",
                                  "ground outline drawn 1",
                                  "empty space 0"};
    ExpectLinesOnBothExecutors(game, expected);
}

}  // namespace
