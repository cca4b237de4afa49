// The graphics and tile built-ins as game code calls them, played on both executors: colour
// arithmetic, text of numbers, texture handles, pixels read through the view being drawn, a
// surface drawn into a view, the screen saved as a BMP, the mouse through the views, every
// missing-resource message and the tile rows.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Files/IO/IO_Main.h"
#include "tests/Game/GameSupport.h"
#include "writer/ResourceChunks.h"
#include "writer/TextureChunks.h"

namespace {

using Lines = std::vector<std::string>;

// The fixture for tests that build a game in memory, write it to dir, play it with PlayBoth and
// compare the values its script printed. Art has to run before the objects and rooms are added,
// because scripts and rooms refer to its sprites, backgrounds and fonts by index. A test that
// needs a view adds its room with ViewRoom; the others call Room directly.
class GraphicsBuiltins : public game::SaveAreaTest {
protected:
    // A 64 x 48 game whose page holds an 8 x 8 red square (spr_red, and the glyph "A" of
    // fnt_block) and an 8 x 8 blue one (bg_blue); its room is 200 x 200 with view 0 showing (100, 100, 64, 48) on the screen.
    void Art(game::Game& g) {
        // The screen has the size of the view set up in ViewRoom, so one room pixel falls on one
        // screen pixel and the pixel positions in the tests need no scaling.
        g.w.General().width = 64;
        g.w.General().height = 48;
        // One page holds both squares side by side, row by row: x 0 to 7 is red and x 8 to 15 is
        // blue. The values are alpha, red, green, blue from the top byte down, unlike script
        // colours, where red is the lowest byte.
        std::vector<uint32_t> px(16 * 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) px[size_t(y * 16 + x)] = x < 8 ? 0xFFFF0000u : 0xFF0000FFu;
        g.w.Section<tavw::TexturePagesSection>().pages.push_back(tavw::MakeRawBlock(16, 8, 0, px.data()));
        auto& items = g.w.Section<tavw::TexturePageItemsSection>();
        // The two items differ only in their x on the page, 0 for red and 8 for blue. Both are 8 x
        // 8 with no offset, so a sprite or background drawn at a point covers 8 pixels right and
        // down from there.
        tavw::PageItem red{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0}, blue{8, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0};
        const int32_t redItem = items.Add(red), blueItem = items.Add(blue);
        // Each name is the second of its kind, so it resolves to 1, never to an unset 0.
        game::AddSprites(g, {"spr_first", "spr_red"}, redItem);
        game::AddBackgrounds(g, {"bg_first", "bg_blue"}, blueItem);
        for (const char* name : {"fnt_first", "fnt_block"}) {
            tavw::FontInfo f;
            f.name = name;
            f.entry = redItem;
            // The only glyph is character 65, "A", taken from the 8 x 8 red square. It advances by
            // 9, not by its width of 8, which is why "AA" measures 18 in the colour test.
            f.glyphs = {{65, 0, 0, 8, 8, 9, 0}};
            g.w.Section<tavw::FontSection>().fonts.push_back(f);
        }
    }
    // Adds the room first and then edits the stored description, since the view settings are not
    // among the arguments given to Room. With the view at (100, 100) and the port at (0, 0), a
    // room point maps to the screen by subtracting 100 from both coordinates: room (103, 103) is
    // screen (3, 3).
    void ViewRoom(game::Game& g, std::vector<game::Game::Placed> placed) {
        int32_t r = g.Room("rm", std::move(placed));
        auto& room = *g.w.Section<tavw::RoomSection>().rooms[size_t(r)];
        room.width = room.height = 200;
        // Black behind everything: the drawing test reads 0 at a spot nothing covers and depends
        // on this.
        room.colour = 0;
        room.viewsEnabled = true;
        room.views[0] = {1, 100, 100, 64, 48, 0, 0, 64, 48, 32, 32, -1, -1, -1};
    }
    // Scripts print "T:" just before a value that is to be checked, so other console output, such
    // as the "pressed" line or error messages, stays out of the comparison.
    static Lines Tagged(const game::Played& p) { return game::Tagged(p); }
};

TEST_F(GraphicsBuiltins, ColoursTextOfNumbersAndTextureHandles) {
    game::Game g;
    Art(g);
    // The string_width checks show how a number becomes text: a whole number has no decimals, and
    // a fraction gets exactly two, so 2.5 measures as "2.50" and 0.333 as "0.33". They run before
    // draw_set_font(fnt_block), because that font has no glyphs for digits.
    g.Object("t", {game::Ev(0, 0,
                            "show_debug_message(\"T:\"); show_debug_message(make_color_rgb(300, 0, 0));"
                            "show_debug_message(\"T:\"); show_debug_message(make_color(1, 2, 3));"
                            "show_debug_message(\"T:\"); show_debug_message(color_get_red(-1));"
                            "show_debug_message(\"T:\"); show_debug_message(color_get_green(make_color(5, 300, 7)));"
                            "show_debug_message(\"T:\"); show_debug_message(color_get_blue(c_blue));"
                            "show_debug_message(\"T:\"); show_debug_message(string_width(3) == string_width(\"3\"));"
                            "show_debug_message(\"T:\"); show_debug_message(string_width(2.5) == string_width(\"2.50\"));"
                            "show_debug_message(\"T:\"); show_debug_message(string_width(0.333) == string_width(\"0.33\"));"
                            "show_debug_message(\"T:\"); show_debug_message(string_width(2.5) != string_width(\"2.5\"));"
                            "show_debug_message(\"T:\"); show_debug_message(spr_red + bg_blue + fnt_block);"
                            "draw_set_font(fnt_block);"
                            "show_debug_message(\"T:\"); show_debug_message(string_width(\"AA\"));"
                            "draw_set_font(-1);"
                            "tex = sprite_get_texture(spr_red, 0);"
                            "show_debug_message(\"T:\"); show_debug_message(texture_get_width(tex));"
                            "show_debug_message(\"T:\"); show_debug_message(texture_exists(tex));"
                            "show_debug_message(\"T:\"); show_debug_message(background_get_texture(bg_blue) != tex);"
                            "window_set_color(c_blue); window_set_cursor(cr_help);"
                            "show_debug_message(\"T:\"); show_debug_message(window_get_color() == c_blue);"
                            "show_debug_message(\"T:\"); show_debug_message(window_get_cursor());"
                            // A display mode change that fails still resets the device,
                            // which frees every surface; the index is taken again.
                            "s = surface_create(4, 4); display_set_size(display_get_width() + 1, 1);"
                            "show_debug_message(\"T:\"); show_debug_message(surface_exists(s));"
                            "show_debug_message(\"T:\"); show_debug_message(surface_create(4, 4) == s);"
                            "game_end()")});
    g.Room("rm", {{0, 0, 0, ""}});
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    // Channels are summed without clamping: make_color_rgb(300, 0, 0) stays 300, and make_color(1,
    // 2, 3) is 1 + 2 * 256 + 3 * 65536 = 197121. A green of 300 spills into blue and reads back as
    // 300 - 256 = 44, and a negative colour keeps its sign. The 3 is three resources of index 1.
    // For the sprite's texture handle the width is 1 while texture_exists gives 0.
    EXPECT_EQ(Tagged(p), (Lines{"300", "197121", "-1", "44", "255", "1", "1", "1", "1", "3", "18", "1", "0", "1", "1", "-20", "0", "1"}))
        << p.trace;
}

TEST_F(GraphicsBuiltins, DrawingThroughAViewIntoASurfaceAndOntoASavedScreen) {
    game::Game g;
    Art(g);
    const std::string T = "show_debug_message(\"T:\"); show_debug_message(";
    // The surfaces are made once in the create event and filled anew in every draw event. While a
    // surface is the target, coordinates are its own, so the sprite at (0, 0) covers all of t;
    // after the reset they are room coordinates again, for draw_getpixel too. The stretched
    // surface spans x 130 to 145 and y 100 to 131, so (144, 129) lies just inside its far corner
    // and (150, 129) outside it, one row above the text.
    g.Object("painter",
             {game::Ev(0, 0, "s = surface_create(8, 8); t = surface_create(4, 4); frames = 0"),
              game::Ev(8, 0,
                       "surface_set_target(s); draw_clear(c_blue); surface_reset_target();"
                       "surface_set_target(t); draw_clear(c_black); draw_sprite(spr_red, 0, 0, 0); surface_reset_target();"
                       "draw_set_color(c_lime); draw_rectangle(100, 100, 108, 108, false);"
                       "draw_sprite(spr_red, 0, 110, 100);"
                       "draw_background(bg_blue, 100, 110);"
                       "draw_surface(s, 120, 100);"
                       "draw_surface_stretched(s, 130, 100, 16, 32);"
                       "draw_set_color(c_white); draw_text(140, 130, \"Tv\");"
                       "frames += 1;"
                       "if (frames == 2) {" +
                           T + "draw_getpixel(103, 103));" + T + "draw_getpixel(113, 103));" + T +
                           "draw_getpixel(103, 113));" + T + "draw_getpixel(123, 103));" + T +
                           "draw_getpixel(144, 129));" + T + "draw_getpixel(150, 129));" + T +
                           "surface_getpixel(s, 2, 2));" + T + "surface_getpixel(t, 2, 2));" + T +
                           "string_width(\"Tv\") > 0);"
                           "screen_save(\"shot.bmp\"); screen_save_part(\"part.bmp\", -10, 0, 50, 10);"
                           "surface_save(s, \"surface.bmp\");"
                           "game_end() }")});
    ViewRoom(g, {{0, 0, 0, ""}});
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    const std::string kBlue = "1.67117e+007";  // 16711680 as the console writes reals
    // Lime, red, blue, the surface's blue, its stretch (x 2 across, x 4 down) and the black
    // beyond it, the surface itself, and a sprite drawn into a surface at a room position
    // outside the view (no view culling while drawing into a surface).
    EXPECT_EQ(Tagged(p), (Lines{"65280", "255", kBlue, kBlue, kBlue, "0", kBlue, "255", "1"})) << p.trace;

    const std::string save = home.path + "/TavelorinGameTest/";
    std::ifstream in(save + "shot.bmp", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 54 bytes of headers, then 48 rows of 64 pixels at 3 bytes. A row is 192 bytes, already a
    // multiple of four, so BMP adds no padding. This has to be an ASSERT, since the bytes read
    // below would lie past the end of a short file.
    ASSERT_EQ(bmp.size(), 54u + 64 * 3 * 48);
    // Screen (3, 3) is lime: the row 44 from the bottom of the file, blue-green-red.
    const size_t at = 54 + size_t(44) * 64 * 3 + 3 * 3;
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + long(at), bmp.begin() + long(at) + 3), (std::vector<uint8_t>{0, 255, 0}));
    // x -10 and width 50 save 40 pixels from x 0: rows of 120 bytes.
    EXPECT_EQ(std::filesystem::file_size(save + "part.bmp"), 54u + 120 * 10);
    // Eight pixels make a 24-byte row, again without padding, and there are 8 rows.
    EXPECT_EQ(std::filesystem::file_size(save + "surface.bmp"), 54u + 24 * 8);
}

// A background of one red pixel tiled over a 4000 x 4000 room, seen whole without views and
// through a 64 x 48 view: the screen is red all over, and frames take no longer than in a small
// room (each tile of its own would be 16 million quads a frame).
TEST_F(GraphicsBuiltins, OnePixelTiledBackgroundOverAHugeRoomFillsTheScreenQuickly) {
    game::Game g;
    Art(g);
    // The top left pixel of the page, which belongs to the red square.
    tavw::PageItem dot{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0};
    // Art has already added two backgrounds, so this one gets index 2, the number used in the
    // rooms' background entry below.
    game::AddBackgrounds(g, {"bg_dot"}, g.w.Section<tavw::TexturePageItemsSection>().Add(dot));
    const std::string T = "show_debug_message(\"T:\"); show_debug_message(";
    // Placed in both rooms, it starts counting from 0 in each, as its create event runs again. The
    // clock starts at the second draw and is read at the fourth, so the first draw is not timed
    // and the two frames between have 3000 ms. The file name carries the room's index, which keeps
    // the second shot from overwriting the first.
    g.Object("shot", {game::Ev(0, 0, "frames = 0"),
                      game::Ev(8, 0,
                               "frames += 1; if (frames == 2) t0 = current_time;"
                               "if (frames == 4) {" + T + "current_time - t0 < 3000);"
                               "screen_save(\"room\" + string(room) + \".bmp\");"
                               "if (room == room_last) game_end() else room_goto_next() }")});
    // This refers to the list, not to a room, so it stays valid while the loop adds rooms to it.
    auto& rooms = g.w.Section<tavw::RoomSection>().rooms;
    for (bool views : {false, true}) {
        int32_t r = g.Room(views ? "rm_view" : "rm_whole", {{0, 0, 0, ""}});
        auto& room = *rooms[size_t(r)];
        room.width = room.height = 4000;
        room.colour = 0;
        // Background 2, visible and tiled in both directions from (0, 0).
        room.backgrounds[0] = {1, 0, 2, 0, 0, 1, 1, 0, 0, 0};
        if (views) {
            room.viewsEnabled = true;
            // The view lies far from the background's origin, so the fill has to reach (1000,
            // 1000) and not only the room's corner.
            room.views[0] = {1, 1000, 1000, 64, 48, 0, 0, 64, 48, 32, 32, -1, -1, -1};
        }
    }
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended) << p.trace;
    // One timing result from each room.
    EXPECT_EQ(Tagged(p), (Lines{"1", "1"})) << p.trace;
    for (const char* name : {"room0.bmp", "room1.bmp"}) {
        SCOPED_TRACE(name);
        std::ifstream in(home.path + "/TavelorinGameTest/" + name, std::ios::binary);
        std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(bmp.size(), 54u + 64 * 3 * 48);
        size_t red = 0;
        // Pixels follow each other without gaps because the rows need no padding, so steps of 3
        // from byte 54 visit each one. BMP stores blue, green, red, which makes pure red 0, 0,
        // 255. All 64 * 48 = 3072 pixels must match, so a single uncovered one fails the test.
        for (size_t at = 54; at + 2 < bmp.size(); at += 3) red += bmp[at] == 0 && bmp[at + 1] == 0 && bmp[at + 2] == 255;
        EXPECT_EQ(red, 64u * 48u);
    }
}

TEST_F(GraphicsBuiltins, TheMouseAndMouseEventsFollowTheViews) {
    game::Game g;
    Art(g);
    tavw::ObjectDesc o;
    o.name = "button";
    // Sprite 0 is spr_first, which shares the 8 x 8 red item, so at (104, 104) the button is drawn
    // over 104 to 111 both ways.
    o.sprite = 0;
    const std::string T = "show_debug_message(\"T:\"); show_debug_message(";
    // The step event reports once, on the first step that sees mouse_x at 110, and done stops it
    // from repeating. If the view mapping broke, these five values would be missing rather than
    // wrong. The step counter keeps the game going until its 22nd step, which leaves time for the
    // injected input.
    o.events = {game::Ev(6, 4, "show_debug_message(\"pressed\");" + T + "mouse_x);" + T + "mouse_y);"),
                game::Ev(3, 0,
                         "if (mouse_x == 110 && !done) { done = 1;" + T + "mouse_x);" + T + "mouse_y);" + T +
                             "window_views_mouse_get_x());" + T + "window_view_mouse_get_y(0));" + T +
                             "window_mouse_get_x()) }"
                             "if (steps > 20) game_end(); steps += 1"),
                game::Ev(0, 0, "done = 0; steps = 0")};
    g.w.Section<tavw::ObjectSection>().Add(o);
    ViewRoom(g, {{104, 104, 0, ""}});
    // The pointer over window (10, 10) is over room (110, 110), inside the button at (104, 104).
    auto before = [](int frame) {
        // The pointer moves two frames before the button goes down, so the step event's report
        // comes out ahead of the press.
        if (frame == 2) IO_SetPendingPointer(10, 10);
        if (frame == 4) IO_OnMouseDown(1, 10, 10);
        if (frame == 6) IO_OnMouseUp(1);
    };
    game::Played p = game::PlayBoth(g.Write(dir.path), before);
    EXPECT_TRUE(p.ended);
    // The first five values are the step event's: four positions in the room and then the raw
    // window x of 10. The last two come from the press.
    EXPECT_EQ(Tagged(p), (Lines{"110", "110", "110", "110", "10", "110", "110"})) << p.trace;
}

TEST_F(GraphicsBuiltins, MissingResourcesReportTheirMessagesAndTilesWorkById) {
    game::Game g;
    Art(g);
    const std::string T = "show_debug_message(\"T:\"); show_debug_message(";
    // Calls that fail but return a value, such as tile_add(99, ...) and tile_get_x(a), are stored
    // in v before "T:" is printed, so that their error message cannot land between the tag and its
    // value. Tiles c and d share a place at depths 0 and -5: tile_find returns d, the one with the
    // lower depth, while tile_delete_at removes both, hence the sum of 0.
    g.Object("t", {game::Ev(0, 0,
                            "draw_sprite(99, 0, 0, 0); draw_self(); draw_background(99, 0, 0);"
                            "sprite_get_texture(99, 0); background_get_texture(-1); draw_surface(3, 0, 0);"
                            "draw_path(0, 0, 0, false); screen_save(\"\"); s = surface_create(4, 4); surface_save(s, \"\");"
                            "surface_copy(s, 0, 0, 7); v = tile_add(99, 0, 0, 8, 8, 0, 0, 10);" + T + "v);" +
                                "a = tile_add(bg_blue, 0, 0, 8, 8, 0, 0, 10); b = tile_add(bg_blue, 0, 0, 8, 8, 20, 20, 10);" +
                                T + "b - a);" + "tile_delete(a);" + T + "tile_exists(a));" + "v = tile_get_x(a);" + T + "v);" + T +
                                "tile_get_x(b));" + "tile_set_depth(b, 55);" + T + "tile_layer_find(55, 21, 21) == b);" +
                                "c = tile_add(bg_blue, 0, 0, 8, 8, 40, 40, 0); d = tile_add(bg_blue, 0, 0, 8, 8, 40, 40, -5);" +
                                T + "tile_find(41, 41, true) == d);" + "tile_delete_at(41, 41, true);" + T +
                                "tile_exists(c) + tile_exists(d));" + T + "tile_exists(b));" +
                                "tile_layer_shift(55, 5, 0);" + T + "tile_get_x(b));" + "game_end()")});
    g.Room("rm", {{0, 0, 0, ""}});
    // The script has to carry on past every failing call to reach game_end, and the messages are
    // still expected in the output.
    g.Options().showErrors = false;
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    // A failed tile_add gives -1, new tiles get consecutive ids (b - a is 1), and the x of a
    // deleted tile reads as 0. Tile b keeps its id through the depth change, and the shift moves
    // it from 20 to 25.
    EXPECT_EQ(Tagged(p), (Lines{"-1", "1", "0", "0", "20", "1", "1", "0", "1", "25"})) << p.trace;
    // In the order of the calls. The second sprite message is from draw_self, as the object has no
    // sprite; the second surface message is from surface_copy with source 7; the last is from
    // tile_get_x on the deleted tile a. The wording has to match to the letter, "drawn" included.
    const Lines messages = {"Trying to draw non-existing sprite.",
                            "Trying to draw non-existing sprite.",
                            "Trying to draw non-existing background.",
                            "Trying to get texture from non-existing sprite.",
                            "Trying to get texture from non-existing background.",
                            "Trying to use non-existing surface.",
                            "Trying to drawn non-existing path.",
                            "Trying to save screen to empty image file name.",
                            "Trying to save surface to empty image file name.",
                            "Trying to use non-existing surface.",
                            "Background does not exist.",
                            "Tile does not exist."};
    game::ExpectInOrder(p, messages);
}

}  // namespace
