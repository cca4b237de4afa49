// What the debugger reads and switches of the frame profiler: its display flags (bit 1 shows
// the fps line) and its per-frame texture-swap and vertex-batch counters.
#pragma once
#include <cstdint>

constexpr int32_t kProfilerShowFps = 0x2;

int32_t Profiler_GetDisplayFlags();
void Profiler_SetDisplayFlags(int32_t flags);
int32_t Profiler_TextureSwaps();
int32_t Profiler_VertexBatches();
