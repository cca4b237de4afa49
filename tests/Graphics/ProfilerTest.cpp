// The frame profiler on a real device under a fake clock: its section table and stack, the
// frame rate and statistics, the fps line it draws, and the hidden tap sequences.
#include "tests/Graphics/GraphicsFixture.h"

#include <algorithm>
#include <vector>

#include "Files/IO/IO_Main.h"
#include "Files/Run/Profiler.h"
#include "Port/Clock/Clock.h"
#include "Win32/TavelorinM.h"

namespace {

uint64_t g_now = 5000000;
uint64_t Counter(void*) { return g_now; }

class Profiling : public GraphicsTest {
protected:
    void SetUp() override {
        Port::ClockSource src;
        src.counter = Counter;
        Port::Clock_SetSource(&src);
        BuiltinImages_SetTable();  // the glyphs are built-in image 15
        Open(640, 480);
        // One frame on the fake clock: the last Present takes no time from here on.
        Begin();
        End();
        Profiler_Reset();
        IO_Init();
        debug_overlay_setting = 0;
    }
    void TearDown() override {
        debug_overlay_setting = 0;
        IO_Finish();
        Profiler_Reset();
        GraphicsTest::TearDown();
        Port::Clock_SetSource(nullptr);
    }
    // One frame of the graphics layer whose scene lasts `us` microseconds.
    void Frame(int64_t us, uint32_t clear = 0x404040) {
        Begin(clear);
        g_now += uint64_t(us);
        End();
    }
    // Rows 0..7 of the screen's top-left corner: the fps text above the bar graph.
    std::vector<uint32_t> TopLeft() {
        std::vector<uint32_t> px;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 120; ++x) px.push_back(Px(x, y));
        return px;
    }
    // The same corner with the text drawn by the overlay itself.
    std::vector<uint32_t> Reference(const char* fps) {
        Begin(0x404040);
        Overlay_Begin();
        Overlay_PrintOutlined(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%s\t\t(%d)(%d)", fps, 0, 0);
        Overlay_End();
        End();
        return TopLeft();
    }
    // White pixels in [x1, x2) x [y1, y2).
    int Lit(int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
        x1 = std::max(x1, 0);
        int32_t w = 0, h = 0;
        uint32_t* px = GR_Screen_Capture(x1, y1, x2 - x1, y2 - y1, &w, &h);
        int n = 0;
        for (int32_t i = 0; px && i < w * h; ++i) n += (px[i] & 0xFFFFFFu) == 0xFFFFFFu;
        MEM_FREE(px);
        return n;
    }
    void Tap(int32_t x, int32_t y) {
        IO_SetPendingPointer(x, y);
        IO_OnMouseDown(1, x, y);
        IO_OnMouseUp(1);
        IO_StartStep();
        Profiler_BeginFrame();
        Profiler_EndFrame();
        IO_StartStep();  // the release is over
    }
};

TEST_F(Profiling, SectionsPairUpAndOverflowIsRefused) {
    Profiler_BeginFrame();
    Profiler_End();  // closes "Total"
    Profiler_End();  // nothing open: nothing happens
    ASSERT_EQ(Profiler_SectionCount(), 1);
    EXPECT_STREQ(Profiler_Section(0)->name, "Total");
    EXPECT_EQ(Profiler_Section(0)->colour, 0xFF000080u);

    // 25 nested sections: the stack holds 20 ("Total" and 19 more); the five beyond it and
    // their ends are refused, so each recorded section still ends where its own end was.
    Profiler_BeginFrame();
    for (int i = 0; i < 24; ++i) {
        g_now += 10;
        Profiler_Begin(uint32_t(i), "nested");
    }
    for (int i = 23; i >= 0; --i) {
        g_now += 10;
        Profiler_End();
    }
    ASSERT_EQ(Profiler_SectionCount(), 20);
    const int64_t start = Profiler_Section(0)->start;
    for (int i = 1; i < 20; ++i) {
        const ProfilerSection* s = Profiler_Section(i);
        EXPECT_EQ(s->start - start, 10 * i) << i;
        // Section i is the i-th begin; its end is the (24 - i + 1)-th end after the last begin.
        EXPECT_EQ(s->end - start, 240 + 10 * (24 - i + 1)) << i;
    }

    // Past 1024 records a frame keeps no more and its stack is unchanged.
    Profiler_BeginFrame();
    for (int i = 0; i < 1100; ++i) {
        Profiler_Begin(1, "flat");
        Profiler_End();
    }
    Profiler_Begin(2, "outer");
    EXPECT_EQ(Profiler_SectionCount(), kProfilerSections);
    EXPECT_EQ(Profiler_Section(kProfilerSections), nullptr);
    g_now += 50;
    Profiler_EndFrame();
    EXPECT_EQ(Profiler_Section(0)->end - Profiler_Section(0)->start, 50) << "Total ends with the frame";
}

TEST_F(Profiling, FrameRateAndStatistics) {
    // A frame that took no time has no rate.
    Profiler_BeginFrame();
    Profiler_EndFrame();
    EXPECT_EQ(Profiler_GetStats().fps, 0.0f);
    // The first 100 frames count for nothing: the summary keeps its start values.
    for (int i = 0; i < 100; ++i) {
        Profiler_BeginFrame();
        g_now += 20000;
        Profiler_EndFrame();
    }
    EXPECT_FLOAT_EQ(Profiler_GetStats().fps, 50.0f);
    std::string out;
    Console_SetCapture(&out);
    Profiler_PrintFPSStats();
    const std::string rule = "---------------------------------------------------------------\n";
    EXPECT_EQ(out, rule + "minFPS, maxFPS, avgFPS\n2147483647, -2147483648, 30\n" + rule);
    // Then: 40 fps, 50 fps, 25 fps; the average halves toward each new value.
    for (int64_t us : {25000, 25000, 20000, 40000}) {
        Profiler_BeginFrame();
        g_now += uint64_t(us);
        Profiler_EndFrame();
    }
    ProfilerStats s = Profiler_GetStats();
    EXPECT_EQ(s.minFps, 25);
    EXPECT_EQ(s.maxFps, 50);
    EXPECT_EQ(s.averageFps, (((((30 + 40) / 2 + 40) / 2) + 50) / 2 + 25) / 2);
    EXPECT_EQ(s.frames, 105);
    Console_SetCapture(&trace_);
}

TEST_F(Profiling, TwentyMillisecondFramesShowFiftyFps) {
    const std::vector<uint32_t> fifty = Reference("50fps"), fortyNine = Reference("49fps");
    ASSERT_NE(fifty, fortyNine) << "the corner tells the texts apart";
    int white = 0;
    for (uint32_t c : fifty) white += c == 0xFFFFFF;
    EXPECT_GT(white, 10) << "the glyphs are drawn";

    Frame(20000);
    EXPECT_NE(TopLeft(), fifty) << "no fps line without bit 1";
    debug_overlay_setting = kOverlayFps;
    Frame(20000);
    EXPECT_EQ(TopLeft(), fifty);
    Frame(20408);  // 49.0 fps, truncated
    EXPECT_EQ(TopLeft(), fortyNine);
    // The bar graph: "Total" spans the whole frame, 20000 of 66666.664 microseconds.
    EXPECT_EQ(Px(50, 15), 0x800000u) << "Total's colour 0xFF000080 with red and blue exchanged";
    EXPECT_EQ(Px(300, 15), 0x404040u);
    bool tick = false;
    for (int32_t x = 159; x <= 161; ++x) tick = tick || Px(x, 9) == 0xFFFFFFu;
    EXPECT_TRUE(tick) << "the tick at a quarter of the width";
}

TEST_F(Profiling, HiddenTapSequencesOpenTheOverlayAndTheFpsSwitch) {
    // Cell centres of the 10 x 10 grid over the 640 x 480 room.
    auto cell = [&](int c, int r) { Tap(c * 64 + 32, r * 48 + 24); };
    const int version[7][2] = {{0, 0}, {9, 0}, {0, 0}, {9, 9}, {0, 9}, {9, 9}, {5, 5}};
    const int toggle[8][2] = {{0, 9}, {9, 9}, {9, 0}, {0, 0}, {0, 9}, {5, 5}, {9, 0}, {5, 5}};

    // A wrong tap starts the sequence over; a tap off the grid changes nothing.
    for (int i = 0; i < 3; ++i) cell(version[i][0], version[i][1]);
    cell(5, 5);
    for (int i = 0; i < 6; ++i) cell(version[i][0], version[i][1]);
    EXPECT_EQ(debug_overlay_setting, 0);
    Tap(700, 24);  // column 10
    cell(version[6][0], version[6][1]);
    EXPECT_EQ(debug_overlay_setting, kOverlayVersion);

    for (const auto& c : toggle) cell(c[0], c[1]);
    EXPECT_EQ(debug_overlay_setting, kOverlayVersion | kOverlayFpsToggle);
    Tap(40, 18);  // "FPS : OFF"
    EXPECT_EQ(debug_overlay_setting, kOverlayVersion | kOverlayFpsToggle | kOverlayFps);
    Tap(40, 18);
    EXPECT_EQ(debug_overlay_setting, kOverlayVersion | kOverlayFpsToggle);
    Tap(40, 18);
    // "CLOSE" hides the overlay and takes the switch away; the fps line stays as it was.
    Tap(600, 88);
    EXPECT_EQ(debug_overlay_setting, kOverlayFps);
}

TEST_F(Profiling, TheVersionOverlayDimsTheTopOfTheScreen) {
    Frame(20000, 0xFFFFFF);
    EXPECT_EQ(Px(320, 5), 0xFFFFFFu);
    debug_overlay_setting = kOverlayVersion;
    Frame(20000, 0xFFFFFF);
    EXPECT_TRUE(Near(Px(320, 5), 0x3F3F3F, 3)) << std::hex << Px(320, 5);
    EXPECT_EQ(Px(320, 150), 0xFFFFFFu);
    // "CLOSE" at (560, 80) in white over the dimmed band.
    int white = 0;
    for (int x = 560; x < 610; ++x)
        for (int y = 80; y < 95; ++y) white += Px(x, y) == 0xFFFFFF;
    EXPECT_GT(white, 10);
}

// Glyphs come by unsigned byte from the table of codes 32 to 128; lines wrap at the last space
// before the width runs out, a word wider than the line is cut, and lines can be centred.
TEST_F(Profiling, GlyphsAndWrappedLines) {
    Begin(0x000000);
    Overlay_Begin();
    Overlay_DrawGlyphs(0, 0, 1, 1, 0xFFFFFFFFu, "\xC3\xA9\x01\xFF", 4);  // outside the table: nothing
    Overlay_DrawGlyphs(0, 20, 1, 1, 0xFFFFFFFFu, "\x80", 1);              // code 128 is in it
    Overlay_DrawGlyphs(0, 40, 2, 2, 0xFFFFFFFFu, "WWWW", 2);               // two characters, doubled
    Overlay_End();
    End();
    EXPECT_EQ(Lit(0, 100, 0, 14), 0);
    EXPECT_GT(Lit(0, 14, 20, 34), 0);
    EXPECT_GT(Lit(30, 60, 40, 64), 0) << "the second W, 30 pixels wide";
    EXPECT_EQ(Lit(61, 120, 40, 64), 0) << "no third";

    // Words of ten a's (90 pixels, a space 7): six fit in the 636 pixels of a line.
    std::string words;
    for (int i = 0; i < 8; ++i) words += "aaaaaaaaaa ";
    struct Case {
        int32_t x;
        const char* text;
        int32_t line1End, line2Start, line2End;
    } cases[] = {{0, words.c_str(), 575, 0, 187},
                 {kOverlayCentre, words.c_str(), 608, 226, 414},
                 {0, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 630, 0, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Begin(0x000000);
        Overlay_Begin();
        Overlay_PrintWrapped(c.x, 0, 0, 0xFFFFFFFFu, "%s", c.text);
        Overlay_End();
        End();
        EXPECT_GT(Lit(c.line1End - 10, c.line1End, 0, 12), 0);
        EXPECT_EQ(Lit(c.line1End + 1, 640, 0, 12), 0);
        EXPECT_EQ(Lit(0, c.line2Start - 2, 14, 26), 0);
        EXPECT_GT(Lit(c.line2Start, c.line2Start + 10, 14, 26), 0);
        EXPECT_EQ(Lit(c.line2End + 1, 640, 14, 26), 0);
        EXPECT_EQ(Lit(0, 640, 28, 60), 0) << "two lines";
    }
}

}  // namespace
