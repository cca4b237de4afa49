// A game described in tavpack's text form draws shapes, a sprite and a background by name,
// text and a surface through a view that looks away from the room's origin, saves the screen,
// answers the mouse moved with xdotool through the view, and moves, sizes and centres its
// window. It is packed by tavpack and played by the player program on both executors; the
// window is read back through X.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/Examples/XWindow.h"
#include "tests/Play/PlaySupport.h"
#include "writer/TextureChunks.h"

namespace {

// The page: an 8 x 8 red square (spr_a) beside an 8 x 8 blue one (bg_a).
const char* kDescription = R"DESC(
[general]
name = TavelorinDrawTest
width = 64
height = 48
window_flags = 0x30
room_order = 0

[page]
file = page.png

[entries]
0 0 8 8 0 0 8 8 8 8 0
8 0 8 8 0 0 8 8 8 8 0

[sprite spr_a]
size = 8 8
origin = 0 0
bbox = 0 0 7 7
mode = 2
transparent = 0
precise = 0
frames = 0

[background bg_a]
entry = 1
transparent = 0

[script report]
show_debug_message(argument0 + ":");
show_debug_message(argument1);

[object painter]
sprite = 0
event_source = 0 0 "s = surface_create(8, 8); frames = 0"
event_source = 8 0 "surface_set_target(s); draw_clear(c_blue); surface_reset_target(); draw_self(); draw_set_color(c_lime); draw_rectangle(112, 100, 120, 108, false); draw_sprite(spr_a, 0, 122, 100); draw_background(bg_a, 112, 110); draw_surface(s, 132, 100); draw_set_color(c_white); draw_text(100, 124, \"Hi\"); frames += 1; if (frames == 3) { report(\"lime\", draw_getpixel(115, 103)); report(\"red\", draw_getpixel(125, 103)); report(\"surface\", draw_getpixel(135, 103) == c_blue); screen_save(\"shot.bmp\"); show_debug_message(\"drawn\") }"
event_source = 6 4 "report(\"pressed\", mouse_x); report(\"at\", mouse_y)"
event_source = 9 113 "show_debug_message(\"probe\"); report(\"mouse\", mouse_x); report(\"and\", mouse_y)"
event_source = 9 87 "window_set_rectangle(30, 40, 100, 80); show_debug_message(\"moved\")"
event_source = 9 67 "window_center(); report(\"centred\", window_get_x())"
event_source = 9 27 "game_end()"

[room rm]
width = 200
height = 200
speed = 30
colour = 0
views_enabled = 1
view = 0 1 100 100 64 48 0 0 64 48 32 32 -1 -1 -1
instance = 100 100 0 100001
)DESC";

class GraphicsGame : public play::PlayTest {
protected:
    void SetUp() override {
        play::PlayTest::SetUp();
        std::vector<uint32_t> px(16 * 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) px[size_t(y * 16 + x)] = x < 8 ? 0xFFFF0000u : 0xFF0000FFu;
        tavw::Bytes png = tavw::MakePng(16, 8, px.data());
        std::ofstream(dir.path + "/page.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
        std::ofstream(dir.path + "/game.txt") << kDescription;
        game_ = dir.path + "/game.win";
        std::string out;
        ASSERT_EQ(play::RunCapture({TAV_BINARY_DIR "/tavpack", dir.path + "/game.txt", "-o", game_}, &out), 0) << out;
    }
    // The window's outer geometry as X reports it: x, y, width, height.
    std::vector<int> Geometry(const std::string& id) { return play::WindowGeometry(id); }
    static bool Until(const std::function<bool()>& pred, int seconds = play::kWaitSeconds) {
        const auto deadline = play::Clock::now() + std::chrono::seconds(seconds);
        while (play::Clock::now() < deadline) {
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return pred();
    }
    std::string game_;
};

TEST_F(GraphicsGame, DrawsThroughItsViewSavesTheScreenAndRunsItsWindowOnBothExecutors) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
        const std::string how = options.empty() ? "VM" : "tree executor";
        const std::string home = this->home.path + "/" + (options.empty() ? "vm" : "tree");
        play::Player p;
        ASSERT_TRUE(p.Start(game_, options, home, dir.path));
        ASSERT_TRUE(p.WaitFor("drawn")) << how << "\n" << p.Output() << p.Errors();
        const std::string id = p.Window();
        ASSERT_FALSE(id.empty());
        // The view shows room (100, 100) at the window's top-left: the instance's own red sprite
        // there, the lime square at room x 112, the sprite by name at 122, the background
        // below the square and the surface at 132.
        struct Spot {
            int x, y;
            int64_t colour;
        } spots[] = {{3, 3, 0xFF0000}, {15, 3, 0x00FF00}, {25, 3, 0xFF0000}, {15, 13, 0x0000FF}, {35, 3, 0x0000FF}, {50, 40, 0}};
        for (const Spot& s : spots)
            EXPECT_TRUE(Until([&] { return xwin::Pixel(id, s.x, s.y) == s.colour; }, 10))
                << how << " at " << s.x << "," << s.y << ": " << std::hex << xwin::Pixel(id, s.x, s.y);
        bool text = false;
        for (int x = 0; x < 16 && !text; ++x)
            for (int y = 24; y < 40 && !text; ++y) text = xwin::Pixel(id, x, y) == 0xFFFFFF;
        EXPECT_TRUE(text) << how << ": the white text under the squares";
        EXPECT_EQ(play::Joined(p.GameLines()), "lime: 65280\nred: 255\nsurface: 1\ndrawn\n") << how;
        std::ifstream in(home + "/TavelorinDrawTest/shot.bmp", std::ios::binary);
        std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(bmp.size(), 54u + 64 * 3 * 48) << how;
        // Screen (15, 3), lime, lies in file row 44 (rows go bottom-up), blue-green-red.
        const size_t at = 54 + size_t(44) * 64 * 3 + 15 * 3;
        EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + long(at), bmp.begin() + long(at) + 3), (std::vector<uint8_t>{0, 255, 0}))
            << how;

        // The mouse over window (5, 6) is over room (105, 106): the key reports it, the click
        // lands on the instance at (100, 100).
        ASSERT_TRUE(p.Focus(5, 6));
        ASSERT_TRUE(p.Probe());
        ASSERT_TRUE(p.WaitFor("and: 106")) << how << "\n" << p.Output();
        ASSERT_TRUE(play::Xdo({"mousedown", "1"}));
        ASSERT_TRUE(p.WaitFor("at: 106")) << how << "\n" << p.Output();
        ASSERT_TRUE(play::Xdo({"mouseup", "1"}));
        const std::string tail = play::Joined(p.GameLines());
        EXPECT_NE(tail.find("mouse: 105\nand: 106\n"), std::string::npos) << tail;
        EXPECT_NE(tail.find("pressed: 105\nat: 106\n"), std::string::npos) << tail;

        // Moved at once, sized at the next frame; then centred on the test's 1920 x 1080 screen.
        ASSERT_TRUE(play::Xdo({"key", "w"}));
        ASSERT_TRUE(p.WaitFor("moved")) << how;
        EXPECT_TRUE(Until([&] { return Geometry(id) == std::vector<int>{30, 40, 100, 80}; }, 20))
            << how << ": " << Geometry(id)[0] << "," << Geometry(id)[1] << " " << Geometry(id)[2] << "x" << Geometry(id)[3];
        ASSERT_TRUE(play::Xdo({"key", "c"}));
        ASSERT_TRUE(p.WaitFor("centred: 910")) << how << "\n" << p.Output();
        EXPECT_TRUE(Until([&] { return Geometry(id) == std::vector<int>{910, 500, 100, 80}; }, 20)) << how;

        ASSERT_TRUE(play::Xdo({"key", "Escape"}));
        EXPECT_EQ(p.Finish(), 0) << how << "\n" << p.Errors();
    }
}

}  // namespace
