/*
 * Times nested sections of a frame, turns the length of the first one into a frame rate with
 * running statistics, and draws the result over the frame. Profiler_Begin appends a record and
 * pushes it on a stack, Profiler_End pops it and stamps its end, and Profiler_EndFrame closes what
 * is left, updates the statistics, reads the taps and draws. That state sits in g_prof, while
 * g_overlay holds the drawing state that the outermost Overlay_End puts back. The printers format
 * their text and pass it to Overlay_DrawGlyphs, which needs the texture that Profiler_Init makes
 * once there is a device.
 */
#include "Files/Run/Profiler.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/IO/IO_Main.h"
#include "Files/Option/Option.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Win32/TavelorinM.h"

namespace {

constexpr float kFullScale = 66666.664f;  // one fifteenth of a second across the screen
constexpr int32_t kFirstGlyph = 32, kLastGlyph = 128;  // the debug glyph table's codes
constexpr int32_t kTextBytes = 1024;                   // one formatted overlay text

struct Profiler {
    ProfilerSection sections[kProfilerSections];
    // Points into sections, a fixed array, so the pointer to an open section stays good while
    // later ones are appended.
    ProfilerSection* stack[kProfilerDepth];
    int32_t count = 0, depth = 0;
    // Begins refused (table or stack full, or inside a refused one) whose ends are still due:
    // those ends are refused too, so the sections around them stay paired.
    int32_t refused = 0;
    bool frameOpen = false;
    int64_t frameStart = 0;
    float fullScale = kFullScale;
    int32_t textureSwaps = 0, vertexBatches = 0;
    float fps = 0;
    int32_t frames = 0;
    // The extremes start reversed, so the first frame that counts replaces both.
    int32_t minFps = 2147483647, maxFps = -2147483647 - 1, averageFps = 30;
    // Shared by both tap sequences; Match sets it back to 0 on a completed sequence and on a wrong
    // tap.
    int32_t tapProgress = 0;
    int32_t tapX = 0, tapY = 0;
    Texture* glyphs = nullptr;
};
Profiler g_prof;

// The overlay's saved drawing state; only the outermost bracket saves and restores.
struct OverlayState {
    int32_t depth = 0;
    bool cull0 = false;
    int32_t cull = 0;
    bool z = false, lighting = false, fog = false;
    Matrix view{}, projection{}, world{};
} g_overlay;

// The hidden sequences: each code packs a grid column (bits 0-7), row (bits 8-15) and the
// tolerance (bits 16-23) of a 10 x 10 grid over the display.
constexpr int32_t Code(int32_t column, int32_t row, int32_t tolerance) { return column | row << 8 | tolerance << 16; }
// In numbers, Code(9, 0, 1) is 9 + 0 + 65536 = 65545. With a tolerance of 1 it accepts columns 8
// and 9 with rows 0 and 1, while (5, 5) accepts 4 to 6 both ways.
constexpr int32_t kVersionSequence[7] = {Code(0, 0, 1), Code(9, 0, 1), Code(0, 0, 1), Code(9, 9, 1),
                                         Code(0, 9, 1), Code(9, 9, 1), Code(5, 5, 1)};
constexpr int32_t kToggleSequence[8] = {Code(0, 9, 1), Code(9, 9, 1), Code(9, 0, 1), Code(0, 0, 1),
                                        Code(0, 9, 1), Code(5, 5, 1), Code(9, 0, 1), Code(5, 5, 1)};

int64_t Now() { return static_cast<int64_t>(Timing_GetMicroseconds()); }

// 0xAABBGGRR to the vertex layout's 0xAARRGGBB.
uint32_t Swap(uint32_t c) { return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16); }

int32_t BaseWidth() { return g_Graphics.gameWidth; }
int32_t BaseHeight() { return g_Graphics.gameHeight; }

// The debug glyph of a byte: x, y, width, height; null for a byte outside the table.
const uint8_t* Glyph(unsigned char c) {
    // Both ends are included, so the table must hold 97 entries of four bytes.
    if (c < kFirstGlyph || c > kLastGlyph) return nullptr;
    return GR_Text_Default_Glyphs() + 4 * (c - kFirstGlyph);
}

int32_t LineHeight() {
    int32_t tallest = 0;
    // Glyph cannot answer null here, because the loop stays within the table's codes.
    for (int32_t c = kFirstGlyph; c <= kLastGlyph; ++c) tallest = std::max<int32_t>(tallest, Glyph(uint8_t(c))[3]);
    return tallest;
}

float Advance(float x, unsigned char c, float scale) {
    // A tab moves to the next multiple of 64, whatever the scale: 10 goes to 64 and 65 to 128. A
    // position already on a stop, 0 included, stays there, so a second tab in a row adds nothing.
    if (c == '\t') return std::floor((x + 63.0f) / 64.0f) * 64.0f;
    const uint8_t* g = Glyph(c);
    return g ? x + float(g[2]) * scale : x;
}

// Tab stops are counted from 0 here, whereas Overlay_DrawGlyphs counts them from the screen's left
// edge.
int32_t TextWidth(const char* text, size_t n) {
    float x = 0;
    for (size_t i = 0; i < n; ++i) x = Advance(x, static_cast<unsigned char>(text[i]), 1.0f);
    return int32_t(x);
}

// Taking the array by reference keeps sizeof at the full kTextBytes; a plain pointer parameter
// would give the size of a pointer. A null format leaves the empty text.
void Vformat(char (&out)[kTextBytes], const char* format, va_list args) {
    out[0] = 0;
    if (format) std::vsnprintf(out, sizeof out, format, args);
}
// The printers' variable arguments formatted into a text of their own (cut at kTextBytes).
#define FORMAT_TEXT(text, format) \
    char text[kTextBytes];        \
    va_list text##Args;           \
    va_start(text##Args, format); \
    Vformat(text, format, text##Args); \
    va_end(text##Args)

void Outlined(int32_t x, int32_t y, uint32_t outline, uint32_t colour, const char* text) {
    const int32_t n = int32_t(std::strlen(text));
    // Four shifted copies form the outline, the lower one two pixels down. The text itself must be
    // drawn last, to lie on top of them.
    const int32_t around[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 2}};
    for (const auto& d : around) Overlay_DrawGlyphs(float(x + d[0]), float(y + d[1]), 1, 1, outline, text, n);
    Overlay_DrawGlyphs(float(x), float(y), 1, 1, colour, text, n);
}

// The pointer is taken by reference, so each call moves the caller on by one vertex; the calls
// must add up to the number allocated.
void PushVertex(TexturedVertex*& v, float x, float y, float z, uint32_t colour) { *v++ = {x, y, z, colour, 0, 0}; }

void DrawBarGraph() {
    if (Run_GetDebuggerPause()) return;
    const float width = float(BaseWidth());
    if (g_prof.count > 0) {
        auto* v = static_cast<TexturedVertex*>(Graphics::AllocVertices(4, nullptr, 24, 6 * g_prof.count));
        if (v) {
            // Sections are drawn in the order they were opened, so nested ones cover the parent
            // they lie in. On a screen 1280 wide, a section from 16667 to 33333 microseconds after
            // the frame start spans x from 320 to 640.
            for (int32_t i = 0; i < g_prof.count; ++i) {
                const ProfilerSection& s = g_prof.sections[i];
                const float x1 = float(s.start - g_prof.frameStart) / g_prof.fullScale * width;
                const float x2 = float(s.end - g_prof.frameStart) / g_prof.fullScale * width;
                const uint32_t c = Swap(s.colour);
                PushVertex(v, x1, 10, 0.5f, c);
                PushVertex(v, x2, 10, 0.5f, c);
                PushVertex(v, x2, 20, 0.5f, c);
                PushVertex(v, x2, 20, 0.5f, c);
                PushVertex(v, x1, 20, 0.5f, c);
                PushVertex(v, x1, 10, 0.5f, c);
            }
        }
    }
    auto* t = static_cast<TexturedVertex*>(Graphics::AllocVertices(2, nullptr, 24, 10));
    if (!t) return;
    // Five marks, two vertices apiece, use up the ten allocated. With the full scale at a
    // fifteenth of a second, a quarter of the width stands for a sixtieth, about 16667
    // microseconds.
    const int32_t quarter = BaseWidth() / 4;
    for (int32_t k = 0; k <= 4; ++k) {
        PushVertex(t, float(k * quarter), 8, 0.4f, 0xFFFFFFFFu);
        PushVertex(t, float(k * quarter), 20, 0.4f, 0xFFFFFFFFu);
    }
}

void DrawVersionOverlay() {
    const int32_t w = BaseWidth();
    if (auto* v = static_cast<TexturedVertex*>(Graphics::AllocVertices(5, nullptr, 24, 4))) {
        // These colours skip Swap, which would change nothing, as their red and blue bytes are
        // equal.
        PushVertex(v, 0, 0, 0, 0xC0000000u);
        PushVertex(v, float(w), 0, 0, 0xC0000000u);
        PushVertex(v, 0, 100, 0, 0xC0000000u);
        PushVertex(v, float(w), 100, 0, 0xC0000000u);
    }
    Overlay_PrintCentredAt(40, w, 0xFFFFFFFFu, "Zuno Games Trovik v%d.%d(%d)[r%s]", 1, 2, 0, "0");
    if (g_GameFile.hasGeneral)
        Overlay_PrintCentredAt(54, w, 0xFFFFFFFFu, "Game : %s v%d.%d", g_GameFile.displayName ? g_GameFile.displayName : "",
                               int(g_Options.versionMajor), int(g_Options.versionMinor));
    // CheckTaps tests fixed rectangles over this label and the fps one below, so moving a label
    // means moving its rectangle too.
    Overlay_Print(w - 80, 80, 0xFFFFFFFFu, "CLOSE");
    if (debug_overlay_setting & kOverlayFpsToggle)
        Overlay_Print(10, 10, 0xFFFFFFFFu, "%s", (debug_overlay_setting & kOverlayFps) ? "FPS : ON" : "FPS : OFF");
}

// Answers true when this tap completes the sequence.
bool Match(const int32_t* sequence, int32_t length, int32_t w, int32_t h) {
    // Guards the divisions below against an empty display.
    if (w <= 0 || h <= 0) return false;
    // On a width of 640, x = 600 gives 9.375 and so column 9. Truncation goes towards zero, so a
    // tap less than one cell left of the edge still counts as column 0.
    const double column = std::trunc(10.0 * g_prof.tapX / w), row = std::trunc(10.0 * g_prof.tapY / h);
    // A tap off the grid neither advances nor resets the sequence.
    if (column < 0 || column > 9 || row < 0 || row > 9) return false;
    // The remainder keeps the index inside whichever sequence is passed, since the two differ in
    // length but share the counter.
    const int32_t code = sequence[g_prof.tapProgress % length];
    const int32_t tolerance = (code >> 16) & 0xFF;
    if (std::fabs(column - (code & 0xFF)) <= tolerance && std::fabs(row - ((code >> 8) & 0xFF)) <= tolerance) {
        if (++g_prof.tapProgress >= length) {
            g_prof.tapProgress = 0;
            return true;
        }
        return false;
    }
    // The wrong tap is not tried as a first step; the sequence starts over with the next one.
    g_prof.tapProgress = 0;
    return false;
}

void CheckTaps() {
    int32_t w = BaseWidth(), h = BaseHeight();
    if (Room_Current()) Room_HalfPixelSize(&w, &h);
    const int32_t bw = BaseWidth(), bh = BaseHeight();
    if (bw <= 0 || bh <= 0) return;
    // Scales the pointer from the base screen to the w by h that the grid and the rectangles use:
    // x = 400 of 640 becomes 200 when w is 320. The product is taken in 64 bits so that it cannot
    // overflow.
    g_prof.tapX = int32_t(int64_t(IO_GetPointerX()) * w / bw);
    g_prof.tapY = int32_t(int64_t(IO_GetPointerY()) * h / bh);
    if (!IO_CheckMouseReleased(1, 0)) return;
    const int32_t x = g_prof.tapX, y = g_prof.tapY;
    int32_t& flags = debug_overlay_setting;
    // While the version overlay is hidden, its sequence is the only thing a tap can advance.
    // Returning here keeps the completing tap from also pressing a label.
    if (!(flags & kOverlayVersion)) {
        if (Match(kVersionSequence, 7, w, h)) flags |= kOverlayVersion;
        return;
    }
    if (x > w - 80 && x < w - 16 && y >= 81 && y <= 95) {
        // kOverlayFps is left alone, so an fps line that was switched on stays after closing.
        flags &= ~(kOverlayVersion | kOverlayFpsToggle);
        return;
    }
    if (flags & kOverlayFpsToggle) {
        if (x >= 11 && x <= 73 && y >= 11 && y <= 25) flags ^= kOverlayFps;
    } else if (Match(kToggleSequence, 8, w, h)) {
        flags |= kOverlayFpsToggle;
    }
}

}  // namespace

void Profiler_Init() {
    g_prof.fullScale = kFullScale;
    g_prof.depth = 0;
    g_prof.refused = 0;
    g_prof.frameOpen = false;
    // Checking for an existing texture lets this run again without losing the old one. Without a
    // device the pointer stays null and Overlay_DrawGlyphs draws nothing.
    if (!g_prof.glyphs && g_Graphics.device) g_prof.glyphs = BuiltinImages_CreateTexture(15);
}

void Profiler_Shutdown() {
    if (g_prof.glyphs) Graphics::FreeTexture(g_prof.glyphs);
    // Cleared so that later drawing is skipped and Profiler_Init can make a new texture.
    g_prof.glyphs = nullptr;
    g_prof.frameOpen = false;
}

void Profiler_Reset() {
    // The texture is carried over the wipe, which would otherwise drop the pointer needed to free
    // it.
    Texture* glyphs = g_prof.glyphs;
    g_prof = Profiler{};
    g_prof.glyphs = glyphs;
}

void Profiler_BeginFrame() {
    g_prof.depth = 0;
    g_prof.refused = 0;
    // Must be set before the Profiler_Begin below, which would otherwise call back into this
    // function without end.
    g_prof.frameOpen = true;
    // Taken before "Total" opens, because the bars are placed relative to it.
    g_prof.frameStart = Now();
    g_prof.count = 0;
    g_prof.textureSwaps = 0;
    g_prof.vertexBatches = 0;
    Profiler_Begin(0xFF000080u, "Total");
}

void Profiler_Begin(uint32_t colour, const char* name) {
    if (!g_prof.frameOpen) Profiler_BeginFrame();
    // A pending refusal is tested first, so a section inside a refused one is refused as well,
    // even if room has come free. "Total" takes one of the 20 stack places, leaving 19 for
    // sections nested in it.
    if (g_prof.refused > 0 || g_prof.count >= kProfilerSections || g_prof.depth >= kProfilerDepth) {
        ++g_prof.refused;
        return;
    }
    ProfilerSection* s = &g_prof.sections[g_prof.count++];
    *s = ProfilerSection{Now(), 0, colour, name};
    g_prof.stack[g_prof.depth++] = s;
}

void Profiler_End() {
    // Refused sections are the innermost, so their ends come first: after two refused begins, two
    // ends bring the count back to 0 and the third closes a recorded section.
    if (g_prof.refused > 0) {
        --g_prof.refused;
        return;
    }
    if (g_prof.depth == 0) return;
    g_prof.stack[--g_prof.depth]->end = Now();
}

void Profiler_EndFrame() {
    // Ending a frame that was never begun opens one first, so sections[0] below is a record of
    // this frame.
    if (!g_prof.frameOpen) Profiler_BeginFrame();
    // Sections still open (a stage that left early) end with the frame, so "Total" always has
    // its end and the bars their right edges.
    g_prof.refused = 0;
    const int64_t now = Now();
    while (g_prof.depth > 0) g_prof.stack[--g_prof.depth]->end = now;
    // Profiler_BeginFrame empties the table and opens "Total" at once, which makes it entry 0.
    const ProfilerSection& total = g_prof.sections[0];
    // For example, 15000 microseconds of "Total" and a present time of 5000 make 20000, or 50 fps.
    // "Total" is already closed, so drawing the overlay is not part of it.
    const int64_t frameTime = GR_D3D_Present_Time() + (total.end - total.start);
    // A frame that took no measurable time has no rate, rather than an infinite one.
    g_prof.fps = frameTime > 0 ? float(1000000.0 / double(frameTime)) : 0.0f;
    const int32_t n = Real_Truncate(g_prof.fps);
    if (g_prof.frames > 100) {
        g_prof.minFps = std::min(g_prof.minFps, n);
        g_prof.maxFps = std::max(g_prof.maxFps, n);
        // The newest frame weighs as much as the whole past: from 30, two frames at 60 give 45 and
        // then 52. The sum is taken in 64 bits so that it cannot overflow.
        g_prof.averageFps = int32_t((int64_t(g_prof.averageFps) + n) / 2);
    }
    ++g_prof.frames;
    // Done before drawing, so a flag changed by a tap takes effect in this same frame.
    CheckTaps();
    // Only a frame that shows something changes the drawing state.
    if (debug_overlay_setting & (kOverlayFps | kOverlayVersion)) {
        Overlay_Begin();
        if (debug_overlay_setting & kOverlayFps) {
            DrawBarGraph();
            Overlay_PrintOutlined(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)", n, g_prof.textureSwaps,
                                  g_prof.vertexBatches);
        }
        if (debug_overlay_setting & kOverlayVersion) DrawVersionOverlay();
        Overlay_End();
    }
    // Stays set while the overlay draws; a section begun in between would otherwise start a new
    // frame and clear the counters being shown.
    g_prof.frameOpen = false;
}

void Profiler_PrintFPSStats() {
    g_pConsole->Output("---------------------------------------------------------------\n");
    g_pConsole->Output("minFPS, maxFPS, avgFPS\n");
    g_pConsole->Output("%d, %d, %d\n", g_prof.minFps, g_prof.maxFps, g_prof.averageFps);
    g_pConsole->Output("---------------------------------------------------------------\n");
}

ProfilerStats Profiler_GetStats() {
    return {g_prof.fps, g_prof.textureSwaps, g_prof.vertexBatches, g_prof.minFps, g_prof.maxFps, g_prof.averageFps,
            g_prof.frames};
}

int32_t Profiler_SectionCount() { return g_prof.count; }
// The pointer leads into the live table, whose entries the next frame overwrites.
const ProfilerSection* Profiler_Section(int32_t index) {
    return index >= 0 && index < g_prof.count ? &g_prof.sections[index] : nullptr;
}

// ---- the overlay ----

void Overlay_Begin() {
    // The depth is counted even without a device, so that Overlay_End stays paired with it.
    if (g_overlay.depth++ > 0 || !g_Graphics.device) return;
    // Vertices queued so far must go out under the old states and matrices, before these change.
    Graphics::Flush();
    g_overlay.cull = Graphics::CullValue();
    g_overlay.z = Graphics::ZEnabled();
    g_overlay.lighting = Graphics::LightingEnabled();
    g_overlay.fog = Graphics::FogEnabled();
    Graphics::GetTransform(0, &g_overlay.view);
    Graphics::GetTransform(1, &g_overlay.projection);
    Graphics::GetTransform(2, &g_overlay.world);
    const int32_t w = BaseWidth(), h = BaseHeight();
    Matrix view;
    Matrix_SetIdentity(&view);
    if (w > 0 && h > 0) {
        // Moves the origin from the centre to the top left corner: at 640 by 480 the shifts are
        // -320 - 1/640 and -240 + 1/480. The test above avoids dividing by zero.
        view.m[3][0] = float(-(w / 2)) - 1.0f / float(w);
        view.m[3][1] = float(-(h / 2)) + 1.0f / float(h);
    }
    // Puts the overlay's small z values well between the near plane at 1 and the far plane at
    // 32000. The negative height below makes y grow downwards.
    view.m[3][2] = 16000.0f;
    Matrix projection;
    Matrix_SetOrtho(&projection, float(w), float(-h), 1.0f, 32000.0f);
    Matrix world;
    Matrix_SetIdentity(&world);
    Graphics::SetTransformExact(0, view);
    Graphics::SetTransformExact(1, projection);
    Graphics::SetTransformExact(2, world);
    // Overlay_End shows which state is which: 8 is cull, 1 is z, 21 is lighting and 13 is fog.
    // With z off, whatever is drawn later covers what came before.
    Graphics::SetRenderState(8, 0);
    Graphics::SetRenderState(1, 0);
    Graphics::SetRenderState(21, 0);
    Graphics::SetRenderState(13, 0);
    Graphics::SetRenderState(12, 1);
    Graphics::SetTexture(0, g_prof.glyphs);
}

void Overlay_End() {
    // An end without a begin is ignored and does not take the depth below zero.
    if (g_overlay.depth == 0 || --g_overlay.depth > 0 || !g_Graphics.device) return;
    // The overlay's own queued vertices need the overlay's states, so they go out before anything
    // is restored.
    Graphics::Flush();
    Graphics::SetTexture(0, nullptr);
    Graphics::SetRenderState(12, 1);
    Graphics::SetRenderState(8, g_overlay.cull);
    Graphics::SetRenderState(1, g_overlay.z ? 1 : 0);
    Graphics::SetRenderState(21, g_overlay.lighting ? 1 : 0);
    Graphics::SetRenderState(13, g_overlay.fog ? 1 : 0);
    // The saved matrices already hold the room's half-pixel shift: they go back as they were.
    Graphics::SetTransformExact(0, g_overlay.view);
    Graphics::SetTransformExact(1, g_overlay.projection);
    Graphics::SetTransformExact(2, g_overlay.world);
}

void Overlay_DrawGlyphs(float x, float y, float sx, float sy, uint32_t colour, const char* text, int32_t maxChars) {
    if (!text || maxChars <= 0 || !g_prof.glyphs) return;
    const int32_t n = int32_t(std::min<size_t>(size_t(maxChars), std::strlen(text)));
    if (n == 0) return;
    // Reserves six vertices for every character, the most the text can need; the unused rest is
    // given back at the end.
    auto* v = static_cast<TexturedVertex*>(Graphics::AllocVertices(4, g_prof.glyphs, 24, 6 * n));
    if (!v) return;
    x = std::trunc(x);
    y = std::trunc(y);
    const uint32_t c = Swap(colour);
    int32_t written = 0;
    for (int32_t i = 0; i < n; ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        // Tabs, spaces and bytes outside the table get no quad; the first two still move x through
        // Advance.
        const uint8_t* g = ch == '\t' || ch == ' ' ? nullptr : Glyph(ch);
        const float next = Advance(x, ch, sx);
        if (g) {
            const float x2 = x + float(g[2]) * sx, y2 = y + float(g[3]) * sy;
            // Texture coordinates are fractions of a sheet 256 wide and 128 high: a glyph at x =
            // 64 that is 8 wide runs from 0.25 to 0.28125.
            const float u1 = float(g[0]) / 256.0f, v1 = float(g[1]) / 128.0f;
            const float u2 = float(g[0] + g[2]) / 256.0f, v2 = float(g[1] + g[3]) / 128.0f;
            *v++ = {x, y, 0.7f, c, u1, v1};
            *v++ = {x2, y, 0.7f, c, u2, v1};
            *v++ = {x2, y2, 0.7f, c, u2, v2};
            *v++ = {x2, y2, 0.7f, c, u2, v2};
            *v++ = {x, y2, 0.7f, c, u1, v2};
            *v++ = {x, y, 0.7f, c, u1, v1};
            ++written;
        }
        x = next;
    }
    // Quads are written without gaps, so the spare vertices lie at the end: "a b" reserves 18,
    // writes 12 and returns 6.
    Graphics::FreeVertices(6 * (n - written));
}

void Overlay_Print(int32_t x, int32_t y, uint32_t colour, const char* format, ...) {
    FORMAT_TEXT(text, format);
    Overlay_DrawGlyphs(float(x), float(y), 1, 1, colour, text, int32_t(std::strlen(text)));
}

void Overlay_PrintOutlined(int32_t x, int32_t y, uint32_t outline, uint32_t colour, const char* format, ...) {
    if (!format) return;
    FORMAT_TEXT(text, format);
    Outlined(x, y, outline, colour, text);
}

void Overlay_PrintCentredAt(int32_t y, int32_t width, uint32_t colour, const char* format, ...) {
    FORMAT_TEXT(text, format);
    const size_t n = std::strlen(text);
    // The added 1 rounds an odd remainder up: text 99 wide in 640 starts at 271.
    Overlay_DrawGlyphs(float((width + 1 - TextWidth(text, n)) / 2), float(y), 1, 1, colour, text, int32_t(n));
}

void Overlay_PrintWrapped(int32_t x, int32_t y, uint32_t outline, uint32_t colour, const char* format, ...) {
    FORMAT_TEXT(text, format);
    const int32_t limit = BaseWidth() - 4, step = LineHeight() + 2;
    const size_t n = std::strlen(text);
    size_t at = 0;
    // Each pass draws one line. Spaces and line breaks before it are skipped, so empty lines in
    // the text take up no height.
    while (at < n) {
        while (at < n && (text[at] == ' ' || text[at] == '\n')) ++at;
        if (at >= n) break;
        // Glyph widths are added until the next one would pass the limit.
        size_t end = at;
        float width = 0;
        while (end < n && text[end] != '\n') {
            const float next = Advance(width, static_cast<unsigned char>(text[end]), 1.0f);
            // The first character is accepted even when it is wider than the limit; otherwise end
            // would stay at the start and the loop would never finish.
            if (next > float(limit) && end > at) break;
            width = next;
            ++end;
        }
        // Out of room inside a word: back to the last space that followed a word. A word wider
        // than the line has none and is cut at the width.
        if (end < n && text[end] != '\n' && text[end] != ' ') {
            // With "one two three" cut before the "r", the first walk stops after the space before
            // "three" and the second steps back over it, leaving "one two". The next pass skips
            // that space.
            size_t space = end;
            while (space > at && text[space - 1] != ' ') --space;
            while (space > at && text[space - 1] == ' ') --space;
            if (space > at) end = space;
        }
        // The formatted text has at most kTextBytes - 1 characters, so a line of it always leaves
        // room for the closing zero.
        char line[kTextBytes];
        const size_t len = end - at;
        std::memcpy(line, text + at, len);
        line[len] = 0;
        const int32_t lx = x == kOverlayCentre ? (BaseWidth() - TextWidth(line, len)) / 2 : x;
        if (outline != 0) Outlined(lx, y, outline, colour, line);
        else Overlay_DrawGlyphs(float(lx), float(y), 1, 1, colour, line, int32_t(len));
        y += step;
        at = end;
    }
}
