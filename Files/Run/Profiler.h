// The frame profiler and the debug overlay. Every frame is timed in named sections (the game
// step's stages, text drawing) against the player's microsecond clock; at the end of the frame
// the profiler works out the frame rate, keeps its statistics and, when switched on, draws the
// fps line with a bar graph of the sections and the version overlay on top of the frame, in
// the built-in debug glyphs. Game code cannot reach it: the fps line follows -debug (and the
// debugger's "Display FPS" box), the version overlay and the fps toggle are opened by tapping
// hidden sequences of screen regions.
//
// The display flags are the player's `debug_overlay_setting` (Win32/TavelorinM.h): the bits
// below. The debugger reads and sets bit 1 and reads the counters of the last frame.
#pragma once
#include <cstdint>

constexpr int32_t kOverlayVersion = 1;    // bit 0: the version overlay is shown
constexpr int32_t kOverlayFps = 2;        // bit 1: the fps line and the bar graph are shown
constexpr int32_t kOverlayFpsToggle = 8;  // bit 3: the "FPS : ON/OFF" switch is offered

constexpr int32_t kProfilerSections = 1024;  // records of one frame
constexpr int32_t kProfilerDepth = 20;       // sections open at once

// ---- sections and frames (the graphics layer and the game step call these) ----
// Full scale, empty stack, glyph texture made when there is none, no frame open.
void Profiler_Init();
// Lets go of the glyph texture (before the device goes).
void Profiler_Shutdown();
void Profiler_BeginFrame();
// Opens a section; colour is 0xAABBGGRR, name a static text the profiler keeps a pointer to.
void Profiler_Begin(uint32_t colour, const char* name);
// Closes the innermost open section; nothing when none is open.
void Profiler_End();
// Closes the frame, counts it in the statistics, checks the taps and draws what is shown.
void Profiler_EndFrame();
// The shut-down summary of minimum, maximum and average fps on the console.
void Profiler_PrintFPSStats();

// ---- what the last frame measured (the debugger's status lines) ----
struct ProfilerStats {
    float fps;               // frames per second of the last frame (0 for a frame time of 0)
    int32_t textureSwaps;    // per-frame counters, shown on the fps line
    int32_t vertexBatches;
    int32_t minFps, maxFps, averageFps;  // over the frames after the first 100
    int32_t frames;          // frames ended so far
};
ProfilerStats Profiler_GetStats();
// One section of the current (or, after its end, the last) frame; null past the count.
struct ProfilerSection {
    int64_t start, end;  // microseconds of the player's clock
    uint32_t colour;     // 0xAABBGGRR
    const char* name;
};
int32_t Profiler_SectionCount();
const ProfilerSection* Profiler_Section(int32_t index);
// Forgets statistics, taps and sections (tests; the start of a run).
void Profiler_Reset();

// ---- the overlay: screen-space drawing in the debug glyphs ----
// Bracket all overlay drawing (also the virtual buttons and the screen composition): the view,
// projection, world matrix and the cull, z, lighting and fog states are saved and restored.
void Overlay_Begin();
void Overlay_End();
// Colours are 0xAABBGGRR; x and y are pixels of the base screen.
void Overlay_DrawGlyphs(float x, float y, float xscale, float yscale, uint32_t colour, const char* text, int32_t maxChars);
void Overlay_Print(int32_t x, int32_t y, uint32_t colour, const char* format, ...) __attribute__((format(printf, 4, 5)));
void Overlay_PrintOutlined(int32_t x, int32_t y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void Overlay_PrintCentredAt(int32_t y, int32_t width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// x == kOverlayCentre centres every line; an outline of 0 draws none.
constexpr int32_t kOverlayCentre = int32_t(0x81234567u);
void Overlay_PrintWrapped(int32_t x, int32_t y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
