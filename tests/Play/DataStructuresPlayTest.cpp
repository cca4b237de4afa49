// The data-structures example packed by tavpack and played by the player program on both
// executors: a breadth-first search over a grid with a queue, a sorted score list copied through
// its text, a map written to text and read back, and a priority queue emptied onto a stack.
#include "tests/Play/PlaySupport.h"

namespace {

class DataStructuresPlay : public play::PlayTest {};

TEST_F(DataStructuresPlay, TheExampleGamePrintsWhatItsStructuresHold) {
    const std::string game = dir.path + "/structures.win";
    std::string out;
    ASSERT_EQ(play::RunCapture({TAV_BINARY_DIR "/tavpack", TAV_SOURCE_DIR "/examples/structures/game.txt", "-o", game}, &out), 0)
        << out;
    const play::Lines expected = {
        "distance to the far corner: 17", "cells never reached: 0", "farthest cell: 17",
        "best scores: 300", "210", "120", "place of 87: 3",
        // the map's text: "b", "c", "a" in bucket order
        "3:62:676F6C64,1:63:4008,1:61:3FF0", "3", "gold", "b", "c", "3",
        "tasks, last first: sleep", "play", "eat", "done"};
    play::ExpectLinesOnBothExecutors(game, expected, home.path, dir.path);
}

}  // namespace
