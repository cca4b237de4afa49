// Stand-in until the frame profiler lands: the display flags are kept here and the counters
// stay 0 (nothing in the player adds to them).
#include "Files/Debug/Win32/Debug_Profiler.h"

namespace {
int32_t g_displayFlags = 0;
}

int32_t Profiler_GetDisplayFlags() { return g_displayFlags; }
void Profiler_SetDisplayFlags(int32_t flags) { g_displayFlags = flags; }
int32_t Profiler_TextureSwaps() { return 0; }
int32_t Profiler_VertexBatches() { return 0; }
