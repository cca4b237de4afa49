// A room's start costs the same for each placed instance however many the room holds: a room
// restarted every frame with ten times the instances takes about ten times as long.
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/Game/GameSupport.h"

namespace {

using game::Ev;
using game::Game;
using game::TempDir;

// The processor time of this thread, which a loaded machine does not stretch as it does the
// clock on the wall.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The median processor time of a frame of a room of n placed instances (of an object without
// events) that one more instance restarts at each step: the room's end and its start.
double FrameSeconds(const TempDir& dir, int n, const char* exec) {
    Game g;
    g.Object("placed", {});
    g.Object("restarter", {Ev(3, 0, "room_restart();")});
    std::vector<Game::Placed> placed = {{0, 0, 1, ""}};
    for (int i = 0; i < n; ++i) placed.push_back({i % 640, i / 640 % 480, 0, ""});
    g.Room("r", placed);
    const std::string file = g.Write(dir.path, "room" + std::to_string(n) + ".win");
    std::vector<double> marks;
    const std::vector<std::string> options = *exec ? std::vector<std::string>{exec} : std::vector<std::string>{};
    const game::Played p = game::Play(file, options, [&](int) { marks.push_back(ThreadSeconds()); }, 12);
    EXPECT_FALSE(p.ended) << p.trace;
    std::vector<double> frames;
    for (size_t i = 3; i < marks.size(); ++i) frames.push_back(marks[i] - marks[i - 1]);  // past the first frames
    if (frames.empty()) return 0;
    std::sort(frames.begin(), frames.end());
    return frames[frames.size() / 2];
}

TEST(RoomStartPlay, EachPlacedInstanceCostsTheSameInALargerRoom) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kSmall = 2000;  // the checked build runs far slower: a smaller room shows the same
#else
    constexpr int kSmall = 5000;
#endif
    TempDir dir;
    for (const char* exec : {"", "-oldexec"}) {
        SCOPED_TRACE(exec);
        const double none = FrameSeconds(dir, 0, exec);
        const double small = FrameSeconds(dir, kSmall, exec) - none;
        const double large = FrameSeconds(dir, kSmall * 10, exec) - none;
        ASSERT_GT(small, 0);
        // Linear growth gives about 1 (a little more as the larger room leaves the caches);
        // growth with the square of the count gives 10.
        EXPECT_LT(large / 10 / small, 3.0) << "small " << small << " s, large " << large << " s";
    }
}

}  // namespace
