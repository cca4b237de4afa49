// The microsecond clock and the pumping sleep, on a fake counter and on the real one.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Run/Win32/Run_WindowM.h"
#include "Platform/Platform.h"
#include "Port/Clock/Clock.h"
#include "Port/Window/Window.h"

namespace {

// Every reading moves the fake counter on by `step`, so a spinning wait ends; the sleep moves
// it by the milliseconds asked and records them.
struct Fake {
    uint64_t now = 5000000000ull;
    uint64_t step = 10;
    std::vector<uint32_t> sleeps;
    int reads = 0;
};
Fake g_fake;

uint64_t Counter(void*) {
    ++g_fake.reads;
    uint64_t v = g_fake.now;
    g_fake.now += g_fake.step;
    return v;
}
void SleepMs(void*, uint32_t ms) {
    g_fake.sleeps.push_back(ms);
    g_fake.now += uint64_t(ms) * 1000;
}

class Timing : public ::testing::Test {
protected:
    void SetUp() override {
        g_fake = Fake{};
        Port::ClockSource src;
        src.counter = Counter;
        src.sleepMs = SleepMs;
        Port::Clock_SetSource(&src);
        Timing_Start();
    }
    void TearDown() override {
        Port::Clock_SetSource(nullptr);
        Support_SetSleepHook(nullptr);
    }
    // Microseconds of fake time that one Timing_Sleep(us) takes.
    uint64_t Elapsed(int64_t us) {
        uint64_t before = g_fake.now;
        Timing_Sleep(us);
        return g_fake.now - before;
    }
};

TEST_F(Timing, CountsMicrosecondsFromTheOrigin) {
    EXPECT_EQ(Port::Clock_Frequency(), 1000000u);
    g_fake.step = 0;
    g_fake.now += 1234567;
    EXPECT_EQ(Timing_GetMicroseconds(), 1234567u + 10u);  // plus the step the origin reading took
}

TEST_F(Timing, SleepTable) {
    struct Case {
        int64_t us;
        std::vector<uint32_t> sleeps;  // the whole-millisecond sleeps asked of the system
        uint64_t atLeast, atMost;      // fake time the call takes
    };
    const Case cases[] = {
        {0, {}, 0, 0},
        {-5, {}, 0, 0},
        {1500, {}, 1500, 1600},              // spins, pumping, for 1.5 ms
        {1999, {}, 1999, 2100},
        {2000, {1}, 2000, 2100},             // sleeps 1 ms, spins the rest
        {10000, {9}, 10000, 10100},
        {10000000, {2999}, 3000000, 3000100},  // cut to 3 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.us);
        g_fake.sleeps.clear();
        uint64_t took = Elapsed(c.us);
        EXPECT_EQ(g_fake.sleeps, c.sleeps);
        EXPECT_GE(took, c.atLeast);
        EXPECT_LE(took, c.atMost);
    }
}

TEST_F(Timing, ClockGoingBackEndsTheWait) {
    // The first reading after the sleep is far in the past: the wait ends at once instead of
    // lasting until the clock catches up.
    g_fake.step = 0;
    struct Back {
        static void SleepBack(void*, uint32_t) { g_fake.now -= 60000000; }
    };
    Port::ClockSource src;
    src.counter = Counter;
    src.sleepMs = Back::SleepBack;
    Port::Clock_SetSource(&src);
    g_fake.reads = 0;
    Timing_Sleep(500000);
    EXPECT_EQ(g_fake.reads, 2);  // the start and one check
}

TEST_F(Timing, SupportSleepGoesThroughTheClock) {
    Support_Sleep(5000);
    EXPECT_EQ(g_fake.sleeps, (std::vector<uint32_t>{4}));
}

TEST(TimingReal, SleepsAboutAsLongAsAsked) {
    Port::Clock_SetSource(nullptr);
    Timing_Start();
    // Both ends in the clock the sleep itself reads: a second clock, truncated to
    // microseconds on its own, could see 19999 for a sleep that kept to the first.
    uint64_t c0 = Timing_GetMicroseconds();
    Timing_Sleep(20000);
    uint64_t c1 = Timing_GetMicroseconds();
    EXPECT_GE(c1 - c0, 20000u);
    EXPECT_LT(c1 - c0, 200000u);
    Support_SetSleepHook(nullptr);
}

}  // namespace
