// Platform hooks of the frame loop.
#pragma once
#include <cstdint>

// Called once when the main loop is entered.
void Platform_BeginMainLoop();
// Called once the shut-down is over and the process is about to exit: the stop signals need no
// watching any more.
void Platform_EndRun();
// Called at the start of every frame tick.
void Platform_CountFrame();
// SIGINT and SIGTERM: the first goes on to the handler installed before (the window layer's,
// which queues a quit); a second, or one while no frame has begun for 5 s, ends the process
// at once, and so does the first once no frame has begun for 5 s after it. Installed once the
// window layer has set its own.
void Platform_InstallStopSignals();
// A write to a pipe or socket whose reader has gone (the X server, an HTTP peer, a console piped
// to a program that quit) fails with EPIPE, which its caller reports, instead of ending the
// process by SIGPIPE. A disposition the caller set before is kept; programs the game starts get
// the default back.
void Platform_InstallPipeSignal();
// Sleeps for the given number of microseconds through the clock's sleep; a negative count does nothing.
void Support_Sleep(int64_t microseconds);
// The clock module installs its sleep here; null restores the plain thread sleep.
using SupportSleepHook = void (*)(int64_t microseconds);
void Support_SetSleepHook(SupportSleepHook hook);
