#include "Platform/Platform.h"

#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

void ThreadSleep(int64_t microseconds) {
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

SupportSleepHook g_sleep = ThreadSleep;
uint64_t g_frameCount = 0;

// The stop signals: the first is handed on to the window layer's handler (a quit message for
// the frame loop); a second one, or one while the frame loop has not come round for
// kStuckMs, ends the process at once, since the loop that would read the message is stuck.
// Game code can also get stuck after the first signal (an endless loop in the first create
// event, before any frame): a watchdog thread, woken by the handler, ends the process once no
// frame has begun for kStuckMs since that signal.
constexpr int64_t kStuckMs = 5000;
struct sigaction g_previous[2];
volatile sig_atomic_t g_stopSignals = 0;
std::atomic<int64_t> g_lastFrameMs{0};
std::atomic<uint64_t> g_frames{0};
sem_t g_wake;
std::atomic<int> g_signalled{0};
std::atomic<bool> g_runEnded{false};  // the shut-down is over: nothing to watch

int64_t MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void OnStopSignal(int sig);

void Catch(int sig) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// Ends the process by the signal's default action.
void DieBy(int sig) {
    signal(sig, SIG_DFL);
    kill(getpid(), sig);
}

void OnStopSignal(int sig) {
    const struct sigaction& previous = g_previous[sig == SIGINT ? 0 : 1];
    const bool handOn = !(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN;
    g_stopSignals = g_stopSignals + 1;
    if (g_stopSignals >= 2 || !handOn || MonotonicMs() - g_lastFrameMs.load(std::memory_order_relaxed) > kStuckMs) {
        // Delivered with the default action as soon as this handler returns.
        DieBy(sig);
        return;
    }
    previous.sa_handler(sig);
    Catch(sig);  // that handler may set itself again in our place: take the signal back
    g_signalled.store(sig, std::memory_order_relaxed);
    sem_post(&g_wake);
}

// Waits for a first signal, then for the frame loop to come round and end: kStuckMs without a
// frame beginning, and the process ends by that signal.
void Watch() {
    while (sem_wait(&g_wake) != 0) {
    }
    const int sig = g_signalled.load(std::memory_order_relaxed);
    uint64_t seen = g_frames.load(std::memory_order_relaxed);
    int64_t since = MonotonicMs();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (g_runEnded.load(std::memory_order_relaxed)) return;
        const uint64_t now = g_frames.load(std::memory_order_relaxed);
        if (now != seen) {
            seen = now;
            since = MonotonicMs();
        } else if (MonotonicMs() - since >= kStuckMs) {
            DieBy(sig);
            return;
        }
    }
}

}  // namespace

void Platform_BeginMainLoop() {}
void Platform_EndRun() { g_runEnded.store(true, std::memory_order_relaxed); }

void Platform_CountFrame() {
    ++g_frameCount;
    g_frames.fetch_add(1, std::memory_order_relaxed);
    g_lastFrameMs.store(MonotonicMs(), std::memory_order_relaxed);
}

void Platform_InstallStopSignals() {
    static const bool watching = [] {
        sem_init(&g_wake, 0, 0);
        std::thread(Watch).detach();
        return true;
    }();
    (void)watching;
    g_lastFrameMs.store(MonotonicMs(), std::memory_order_relaxed);
    g_stopSignals = 0;
    const int signals[2] = {SIGINT, SIGTERM};
    for (int i = 0; i < 2; ++i) {
        struct sigaction current {};
        sigaction(signals[i], nullptr, &current);
        if (current.sa_handler == OnStopSignal) continue;  // already ours
        g_previous[i] = current;
        Catch(signals[i]);
    }
}

namespace {
void OnBrokenPipe(int) {}
}  // namespace

void Platform_InstallPipeSignal() {
    struct sigaction current {};
    sigaction(SIGPIPE, nullptr, &current);
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) return;
    // A handler rather than SIG_IGN: an ignored signal stays ignored across exec, a caught one
    // does not.
    struct sigaction action {};
    action.sa_handler = OnBrokenPipe;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

void Support_Sleep(int64_t microseconds) {
    if (microseconds < 0) return;
    g_sleep(microseconds);
}

void Support_SetSleepHook(SupportSleepHook hook) { g_sleep = hook ? hook : ThreadSleep; }
