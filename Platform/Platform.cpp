#include "Platform/Platform.h"

#include <chrono>
#include <thread>

namespace {

void ThreadSleep(int64_t microseconds) {
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

SupportSleepHook g_sleep = ThreadSleep;
uint64_t g_frameCount = 0;

}  // namespace

void Platform_BeginMainLoop() {}

void Platform_CountFrame() { ++g_frameCount; }

void Support_Sleep(int64_t microseconds) {
    if (microseconds < 0) return;
    g_sleep(microseconds);
}

void Support_SetSleepHook(SupportSleepHook hook) { g_sleep = hook ? hook : ThreadSleep; }
