/*
 * Answers time and sleep requests from the steady clock, or from a caller's callbacks while a
 * source is set.
 */
#include "Port/Clock/Clock.h"

#include <chrono>
#include <thread>

namespace Port {

namespace {
bool g_fake = false;
ClockSource g_source;
}  // namespace

uint64_t Clock_Counter() {
    // A source without a counter falls through to the steady clock; one without a sleep callback
    // makes Clock_SleepMs return at once.
    if (g_fake && g_source.counter) return g_source.counter(g_source.context);
    auto t = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t).count());
}

uint64_t Clock_Frequency() { return kClockFrequency; }

void Clock_SleepMs(uint32_t ms) {
    if (g_fake) {
        if (g_source.sleepMs) g_source.sleepMs(g_source.context, ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void Clock_SetSource(const ClockSource* source) {
    g_fake = source != nullptr;
    g_source = source ? *source : ClockSource{};
}

}  // namespace Port
