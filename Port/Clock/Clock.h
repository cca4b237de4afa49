// The performance counter and the millisecond sleep, on std::chrono's steady clock.
//
// The counter counts microseconds, so its reported frequency is 1,000,000 per second. Tests
// can put a clock source of their own in place of the real one.
#pragma once
#include <cstdint>

namespace Port {

constexpr uint64_t kClockFrequency = 1000000;

// Current counter value (microseconds of the steady clock, or of the test source).
uint64_t Clock_Counter();
// Counts per second: always kClockFrequency.
uint64_t Clock_Frequency();
// Suspends the thread for about ms milliseconds (the test source decides what it means).
void Clock_SleepMs(uint32_t ms);

struct ClockSource {
    uint64_t (*counter)(void* context) = nullptr;
    void (*sleepMs)(void* context, uint32_t ms) = nullptr;
    void* context = nullptr;
};
// Test seam: while set, the counter and the sleep come from source (copied); null restores the
// steady clock.
void Clock_SetSource(const ClockSource* source);

}  // namespace Port
