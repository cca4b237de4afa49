// The resource built-ins as game code calls them, played on both executors: sprites,
// backgrounds and fonts of the game file and made at run time, images read from the game's
// folder and the save area and written back as PNG files, screen and surface captures,
// scripts, time lines, objects and rooms, with every message their misuse raises.
#include <filesystem>
#include <functional>

#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Platform/Win32/TBitmapM.h"
#include "tests/Game/GameSupport.h"
#include "writer/ResourceChunks.h"
#include "writer/TextureChunks.h"

namespace {

using Lines = std::vector<std::string>;

using game::ExpectInOrder;
using game::Tagged;
// Each P() in a script adds one entry to what Tagged() returns, in the order the script runs, so
// adding, dropping or moving a P() means the same change in the expected list.
std::string P(const std::string& expr) { return game::Tag(expr); }

// Pixels as words 0xAARRGGBB, top row first.
struct Image {
    // Zero sizes mark an image that could not be read. Tests assert the size first, which stops
    // them before At() is used on an empty px.
    int32_t w = 0, h = 0;
    std::vector<uint32_t> px;
    // There is no bounds check. With w = 48, At(16, 8) reads px[8 * 48 + 16] = px[400].
    uint32_t At(int32_t x, int32_t y) const { return px[size_t(y * w + x)]; }
};

// Asks colour for a 0xAARRGGBB word per pixel and spreads it into rows of four bytes for the PNG
// writer. The ASSERT at the end leaves only this helper: a failed write marks the test as failed,
// but the test goes on.
void WritePng(const std::string& path, int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& colour) {
    std::vector<std::vector<uint8_t>> rows(size_t(h), std::vector<uint8_t>(size_t(w) * 4));
    // These point into the buffers of rows, which has its full size from the start and must not be
    // resized before the write.
    std::vector<uint8_t*> pointers;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            uint8_t* p = &rows[size_t(y)][size_t(x) * 4];
            // Bytes go out as red, green, blue, alpha: 0xFF102030 becomes 10 20 30 FF.
            p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c), p[3] = uint8_t(c >> 24);
        }
        pointers.push_back(rows[size_t(y)].data());
    }
    // The save area may have no folder yet, as files are put there before a game has run. An
    // existing folder is no error.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(write_png_file_at(path.c_str(), pointers.data(), w, h)) << path;
}

// Reads the first frame through the engine's own loader and copies it row by row. If there is no
// loader or no frame, the result keeps its zero size, which the callers' size checks then report.
Image ReadPng(const std::string& path) {
    Image image;
    BitmapLoader* loader = BitmapLoader::CreateFromFile(path.c_str());
    // The comma operator calls IsAnimated() first and drops its answer, so frame is what
    // GetFrame(0) returns. A null loader skips both calls.
    TBitmap* frame = loader ? (loader->IsAnimated(), loader->GetFrame(0)) : nullptr;
    if (frame) {
        image.w = frame->GetWidth();
        image.h = frame->GetHeight();
        for (int32_t y = 0; y < image.h; ++y) {
            uint8_t* row = nullptr;
            int32_t stride = 0;
            frame->Lock(y, &row, &stride);
            const auto* words = reinterpret_cast<const uint32_t*>(row);
            // Copies exactly image.w words of the row, so padding at its end, if there is any,
            // never reaches px and At() can use w as the row length.
            image.px.insert(image.px.end(), words, words + image.w);
        }
    }
    // The pixels are copied by now, so both objects can go. Either may be null here, which delete
    // accepts.
    delete frame;
    delete loader;
    return image;
}

// Shared ground for the tests: Art() gives a game its resources and PlayOnce() runs one script in
// it. Art() comes first in each test, so that spr_first and bg_first have index 0, spr_red and
// bg_blue index 1, and the first ones made at run time index 2. Several expected values rest on
// these numbers.
class ResourceBuiltins : public game::SaveAreaTest {
protected:
    // The game file's sprites spr_first and spr_red and backgrounds bg_first and bg_blue are
    // drawn from an 8 x 8 texture-page entry each.
    void Art(game::Game& g) {
        std::vector<uint32_t> px(16 * 8, 0xFFFF0000u);
        g.w.Section<tavw::TexturePagesSection>().pages.push_back(tavw::MakeRawBlock(16, 8, 0, px.data()));
        auto& items = g.w.Section<tavw::TexturePageItemsSection>();
        // All four resources share this one item, the left 8 x 8 half of the 16 x 8 page.
        const int32_t item = items.Add(tavw::PageItem{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0});
        game::AddSprites(g, {"spr_first", "spr_red"}, item);
        game::AddBackgrounds(g, {"bg_first", "bg_blue"}, item);
        // The scripts raise errors on purpose and must still run on to game_end(); the messages
        // are looked for afterwards with ExpectInOrder().
        g.Options().showErrors = false;
    }
    // Ends in a slash, so that a file name can be appended directly.
    std::string SaveArea() const { return home.path + "/TavelorinGameTest/"; }
    // Runs code in the create event of a single instance and ends the game right after it. The
    // code must end in a complete statement, since game_end() is appended with nothing between.
    game::Played PlayOnce(game::Game& g, const std::string& code) {
        g.Object("t", {game::Ev(0, 0, code + "game_end()")});
        // The third number is the object's index. It is 0 because t is the first object added; a
        // test that adds objects of its own before calling PlayOnce() would place the wrong one
        // here.
        g.Room("rm", {{0, 0, 0, ""}});
        game::Played p = game::PlayBoth(g.Write(dir.path));
        // Fails if the script stopped before its last statement, in which case the tagged values
        // would be short as well.
        EXPECT_TRUE(p.ended) << p.trace;
        return p;
    }
};

TEST_F(ResourceBuiltins, SpritesAndBackgroundsAnswerForPresentMissingAndDeletedIndices) {
    game::Game g;
    Art(g);
    // Missing sprites are asked for as 99, but missing backgrounds as 999: the duplicating loop
    // fills the background indices up to 299, so 99 exists by then. The loop ends only because
    // each duplicate takes the next free index, the first being 3 after b = 2.
    game::Played p = PlayOnce(
        g, P("sprite_exists(spr_red)") + P("sprite_get_name(spr_red)") + P("sprite_get_name(99)") +
               P("sprite_get_width(99)") + P("sprite_get_number(spr_red)") + "d = sprite_duplicate(spr_red);" + P("d") +
               "sprite_delete(d);" + P("sprite_exists(d)") + P("sprite_get_height(d)") +
               // The origin moves; the box stays where it was.
               "sprite_set_offset(spr_red, 3, 4);" + P("sprite_get_xoffset(spr_red)") + P("sprite_get_yoffset(spr_red)") +
               P("sprite_get_bbox_left(spr_red)") + "sprite_collision_mask(spr_red, 0, 0, 0, 0, 0, 0, 0, 0);" +
               P("sprite_get_precise(spr_red)") + P("sprite_replace(999, \"x.png\", 1, 0, 0, 0, 0)") +
               P("sprite_add_sprite(spr_red)") + P("sprite_get_tpe(spr_red, 0)") +
               // A capture of no size gives a sprite without frames.
               "e = sprite_create_from_screen(0, 0, 0, 0, 0, 0, 0, 0);" + P("sprite_get_number(e)") +
               "b = background_create_color(64, 32, c_red);" + P("b") + P("background_get_width(b)") +
               P("background_get_height(b)") + P("background_get_preload(b)") +
               "while (background_duplicate(b) < 299) {}" + P("background_duplicate(bg_blue)") +
               P("background_get_width(999)") + P("background_get_name(999)") + P("background_get_name(bg_blue)") +
               P("background_add_background(bg_blue)") +
               // Sprites and backgrounds of the game file are drawn from texture pages: no bitmap
               // to write.
               "sprite_save(spr_red, 0, \"page.png\"); sprite_save_strip(spr_red, \"page.png\");"
               "background_save(bg_blue, \"page.png\");"
               "sprite_duplicate(99); sprite_delete(99); sprite_merge(99, spr_red); sprite_merge(spr_red, 99);"
               "sprite_save(99, 0, \"a.png\"); sprite_save(spr_red, 0, \"\"); sprite_save_strip(spr_red, 7);"
               "sprite_assign(99, spr_red); sprite_add_from_screen(99, 0, 0, 1, 1, 0, 0);"
               "sprite_add_from_surface(99, 0, 0, 0, 1, 1, 0, 0); background_replace(999, \"a.png\", 0, 0);"
               "background_delete(999); background_duplicate(999); background_assign(999, bg_blue);"
               "background_save(999, \"a.png\"); background_save(bg_blue, \"\");");
    // The \"2\" after the first \"1\" pair is d, the first free sprite index, and \"300\" is the
    // duplicate of bg_blue that follows the loop's last one, 299. The \"0\" after \"4\" is the
    // left edge of the box, unmoved by the new origin.
    EXPECT_EQ(Tagged(p), (Lines{"1", "spr_red", "<undefined>", "-1", "1", "2", "0", "-1", "3", "4", "0", "0", "0", "-1", "0",
                                "0", "2", "64", "32", "1", "300", "-1", "<undefined>", "bg_blue", "-1"}));
    // The two \"unsupported function\" entries come from sprite_add_sprite and
    // background_add_background, which also return -1. The empty file name is reported twice for
    // sprites: once for \"\" and once for the number 7, which counts as no name.
    ExpectInOrder(p, {"Trying to replace non-existing sprite.", "unsupported function", "unsupported function",
                      "sprite_save() failed - no bitmap data available",
                      "sprite_save_strip() failed - no bitmap data available",
                      "background_save() failed - no bitmap data available",
                      "Trying to duplicate non-existing sprite.", "Trying to delete non-existing sprite.",
                      "Trying to merge to non-existing sprite.", "Trying to merge from non-existing sprite.",
                      "Trying to save non-existing sprite bitmap.", "Trying to save sprite bitmap to empty image file name.",
                      "Trying to save sprite bitmap to empty image file name.", "Error assigning a sprite.",
                      "Trying to add to non-existing sprite.", "Trying to add to non-existing sprite.",
                      "Trying to replace non-existing background.", "Trying to delete non-existing background.",
                      "Trying to duplicate non-existing background.", "Error assigning a background.",
                      "Trying to save non-existing background bitmap.",
                      "Trying to save background bitmap to empty image file name."});
    // Three calls were given this name, and a failed save must not leave even an empty file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(SaveArea() + "page.png"));
}

TEST_F(ResourceBuiltins, ImagesComeFromTheSaveAreaBeforeTheGameFolderAndAreWrittenBackAsPng) {
    // Opaque red, green and blue, one for each frame, so that a pixel's colour tells which frame
    // it came from.
    const uint32_t kFrames[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    // The frame is x / 16, so x = 31 falls in frame 1. The array has three entries, hence no image
    // drawn with this may be wider than 48.
    auto strip = [&](int32_t x, int32_t) { return kFrames[x / 16]; };
    // The save area's strip wins over the game folder's of the same name.
    WritePng(SaveArea() + "strip.png", 48, 16, strip);
    // White and only 32 wide: were this one loaded, the frame width of 16, the background width of
    // 48 and the colours below would all come out wrong.
    WritePng(dir.path + "/strip.png", 32, 16, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
    WritePng(dir.path + "/pair.png", 32, 8, [](int32_t x, int32_t) { return x < 16 ? 0xFF102030u : 0xFF405060u; });
    // This file exists and is a valid image, but lies in neither the save area nor the game's
    // folder. The -1 expected for it is therefore a refusal of the place, not a failure to read.
    const std::string outside = home.path + "/elsewhere/outside.png";
    WritePng(outside, 16, 16, strip);
    game::Game g;
    Art(g);
    // The order matters: strip_out.png and f1.png are saved, and m is duplicated, while s still
    // has its three frames. Only then does sprite_replace turn s into the two frames of pair.png.
    game::Played p = PlayOnce(
        g, "s = sprite_add(\"strip.png\", 3, 0, 0, 0, 0);" + P("sprite_get_number(s)") + P("sprite_get_width(s)") +
               P("sprite_get_precise(s)") + "sprite_collision_mask(s, 0, 0, 0, 0, 0, 0, 0, 0);" +
               P("sprite_get_precise(s)") + "sprite_set_precise(s, 0.4); sprite_set_bbox(s, 1, 2, 3, 4);" +
               P("sprite_get_precise(s) * 10 + sprite_get_bbox_left(s)") +
               // A box is set only in the manual mode.
               "sprite_set_bbox_mode(s, 2); sprite_set_bbox(s, 1, 2, 3, 4);" +
               P("sprite_get_bbox_mode(s) * 10 + sprite_get_bbox_left(s)") + P("sprite_get_bbox_bottom(s)") +
               P("sprite_add(\"" + outside + "\", 1, 0, 0, 0, 0)") +
               P("sprite_add(\"missing.png\", 1, 0, 0, 0, 0)") + "q = sprite_add(\"pair.png\", 2, 0, 0, 0, 0);" +
               P("sprite_get_width(q)") + "sprite_save_strip(s, \"strip_out.png\"); sprite_save(s, 5, \"f5.png\");"
               "sprite_save(s, 1, \"f1.png\");"
               "m = sprite_duplicate(s); sprite_merge(m, q);" + P("sprite_get_number(m)") + P("sprite_get_width(m)") +
               P("sprite_replace(s, \"pair.png\", 2, 0, 0, 3, 4)") + P("sprite_get_number(s)") +
               P("sprite_get_xoffset(s)") + "b = background_add(\"strip.png\", 0, 0);" + P("background_get_width(b)") +
               "background_save(b, \"bg_out.png\");"
               "c = background_create_color(4, 2, c_red); background_save(c, \"red.png\");");
    // Some entries pack two answers: the \"0\" before \"21\" is precise 0 (0.4 counts as false)
    // with left edge 0, as the box was not yet in manual mode; \"21\" is mode 2 with left edge 1.
    // The \"5\" is three frames merged with two, and \"3\" near the end is the x origin passed to
    // sprite_replace.
    EXPECT_EQ(Tagged(p), (Lines{"3", "16", "0", "1", "0", "21", "4", "-1", "-1", "16", "5", "16", "1", "2", "3", "48"}));
    // A background read from a file is held as a texture only.
    ExpectInOrder(p, {"sprite_save() failed - no bitmap data available", "background_save() failed - no bitmap data available"});

    Image out = ReadPng(SaveArea() + "strip_out.png");
    // Stops the test here if the file was not read, since At() on an empty image would read out of
    // range.
    ASSERT_EQ(out.w, 48);
    ASSERT_EQ(out.h, 16);
    // Takes the first and last column of each frame, so a strip shifted by a single pixel is
    // noticed: 15 must be red and 16 green.
    for (int32_t x : {0, 15, 16, 31, 32, 47}) EXPECT_EQ(out.At(x, 8), kFrames[x / 16]) << x;
    // Frame 5 of a three-frame sprite is an error; it does not wrap round to frame 5 mod 3 = 2.
    EXPECT_FALSE(std::filesystem::exists(SaveArea() + "f5.png"));
    Image one = ReadPng(SaveArea() + "f1.png");
    ASSERT_EQ(one.w, 16);
    EXPECT_EQ(one.At(5, 5), kFrames[1]);
    EXPECT_FALSE(std::filesystem::exists(SaveArea() + "bg_out.png"));
    // A background made from a colour keeps its bitmap and so can be saved, unlike the one loaded
    // from a file. At(3, 1) is the last pixel of the 4 x 2 image.
    Image red = ReadPng(SaveArea() + "red.png");
    ASSERT_EQ(red.w, 4);
    EXPECT_EQ(red.At(3, 1), 0xFFFF0000u);
}

// The rectangles drawn on the screen and into a surface come back as frames; a capture reaching
// past the screen's edge keeps the part on the screen.
TEST_F(ResourceBuiltins, CapturesOfTheScreenAndOfSurfacesHoldWhatWasDrawn) {
    game::Game g;
    Art(g);
    g.w.General().width = 64;
    g.w.General().height = 48;
    // The draw event paints the surface and the screen anew on each frame, and takes its captures
    // on the second one, after that frame's rectangles are down. The P() calls sit inside the if,
    // and game_end() closes it, so each value is reported once.
    g.Object("painter",
             {game::Ev(0, 0, "frames = 0; surf = surface_create(8, 8);"),
              game::Ev(8, 0,
                       "surface_set_target(surf); draw_clear(c_blue); draw_set_color(c_yellow);"
                       "draw_rectangle(0, 0, 3, 7, false); surface_reset_target();"
                       "draw_set_color(c_red); draw_rectangle(8, 8, 31, 31, false);"
                       "draw_set_color(c_lime); draw_rectangle(32, 8, 55, 31, false);"
                       "frames += 1;"
                       "if (frames == 2) {"
                       "s = sprite_create_from_screen(16, 16, 32, 8, 0, 0, 0, 0);" +
                           P("sprite_get_width(s)") + P("sprite_get_height(s)") + "sprite_save(s, 0, \"screen.png\");"
                           "sprite_add_from_screen(s, 36, 12, 16, 16, 0, 0);" + P("sprite_get_number(s)") +
                           "sprite_save(s, 1, \"added.png\");"
                           "t = sprite_create_from_surface(surf, 0, 0, 8, 8, 0, 0, 0, 0); sprite_save(t, 0, \"surface.png\");"
                           "sprite_add_from_surface(t, surf, 2, 2, 4, 4, 0, 0);" + P("sprite_get_number(t)") +
                           "u = sprite_create_from_screen(-5, -6, 10, 10, 0, 0, 0, 0);" + P("sprite_get_width(u)") +
                           P("sprite_get_height(u)") + "v = background_create_from_screen(10, 10, 4, 4, 0, 0);" +
                           P("background_get_width(v)") + "background_save(v, \"back.png\");"
                           "w = background_create_from_surface(surf, 4, 0, 20, 20, 0, 0);" + P("background_get_width(w)") +
                           "game_end() }")});
    g.Room("rm", {{0, 0, 0, ""}});
    // The room exists only after the Room() call above; its settings are changed in place before
    // the file is written.
    auto& room = *g.w.Section<tavw::RoomSection>().rooms[0];
    room.colour = 0;
    room.width = 64;
    room.height = 48;
    room.viewsEnabled = true;
    // A 64 x 48 part of the room shown in a 64 x 48 port at 0, 0: room coordinates and screen
    // pixels are the same, which the sampled positions below rely on.
    room.views[0] = {1, 0, 0, 64, 48, 0, 0, 64, 48, 32, 32, -1, -1, -1};
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended) << p.trace;
    // \"5\" and \"4\" are the clipped capture: 10 x 10 from -5, -6 leaves columns 0 to 4 and rows
    // 0 to 3. The last \"4\" is the surface capture from x = 4, cut off at the surface's width of
    // 8.
    EXPECT_EQ(Tagged(p), (Lines{"32", "8", "2", "2", "5", "4", "4", "4"})) << p.trace;
    Image screen = ReadPng(SaveArea() + "screen.png");
    ASSERT_EQ(screen.w, 32);
    // The capture starts at screen x = 16 and red ends at 31, so columns 0 to 15 are red and 16 to
    // 31 lime. The samples keep away from the seam: 13 is screen column 29, and 18 is column 34.
    for (int32_t x : {1, 13}) EXPECT_EQ(screen.At(x, 4), 0xFFFF0000u) << x;
    for (int32_t x : {18, 30}) EXPECT_EQ(screen.At(x, 4), 0xFF00FF00u) << x;
    // The added frame takes the sprite's size.
    Image added = ReadPng(SaveArea() + "added.png");
    // The captured area was 16 x 16, yet the saved frame is 32 x 8, like the sprite's first. It
    // lay wholly within the lime rectangle.
    ASSERT_EQ(added.w, 32);
    ASSERT_EQ(added.h, 8);
    EXPECT_EQ(added.At(16, 4), 0xFF00FF00u);
    Image surface = ReadPng(SaveArea() + "surface.png");
    ASSERT_EQ(surface.w, 8);
    // The yellow rectangle covers columns 0 to 3 of the surface; the rest keeps the blue it was
    // cleared to.
    EXPECT_EQ(surface.At(1, 4), 0xFFFFFF00u);
    EXPECT_EQ(surface.At(6, 4), 0xFF0000FFu);
    Image back = ReadPng(SaveArea() + "back.png");
    ASSERT_EQ(back.w, 4);
    EXPECT_EQ(back.At(1, 1), 0xFFFF0000u);
}

TEST_F(ResourceBuiltins, FontsAddReplaceAndDelete) {
    game::Game g;
    Art(g);
    // Failed calls are mixed in between good ones to show that they change nothing: f keeps its
    // size of 12 after font_replace_sprite is given a missing sprite, and only the later
    // font_replace alters it.
    game::Played p = PlayOnce(
        g, "f = font_add(\"Sans\", 12, 1, 0, 32, 300);" + P("font_exists(f)") + P("font_get_fontname(f)") +
               P("font_get_size(f)") + P("font_get_bold(f)") + P("font_get_italic(f)") + P("font_get_first(f)") +
               P("font_get_last(f)") + "font_add_sprite(99, 32, 1, 0);" +
               // No slot was taken by the failed call.
               P("font_add(\"Sans\", 8, 0, 0, 32, 127) - f") + "font_replace_sprite(f, 99, 32, 1, 0);" +
               P("font_get_size(f)") + P("font_replace(f, \"Mono\", 20, 0, 1, 40, 50)") + P("font_get_fontname(f)") +
               P("font_get_italic(f)") + "k = font_add_sprite(spr_red, 65, 1, 2);" + P("font_exists(k)") +
               P("font_replace_sprite_ext(k, spr_red, \"AB\", 0, 0)") + P("font_delete(f)") + P("font_get_size(f)") +
               P("\"[\" + font_get_fontname(f) + \"]\"") + P("font_get_name(f)") + P("font_get_size(99)") +
               "font_replace(99, \"Sans\", 1, 0, 0, 32, 40); font_delete(99); font_add_sprite_ext(99, \"A\", 0, 0);"
               "font_replace_sprite_ext(99, spr_red, \"A\", 0, 0);");
    // The last character asked for was 300 and is held as 255. The \"1\" after it is the distance
    // between two font indices. The brackets in \"[]\" make the empty name of the deleted font
    // visible.
    EXPECT_EQ(Tagged(p), (Lines{"1", "Sans", "12", "1", "0", "32", "255", "1", "12", "1", "Mono", "1", "1", "1", "1", "-1",
                                "[]", "<undefined>", "-1"}));
    ExpectInOrder(p, {"Trying to create font from non-existing sprite.", "Trying to replace font from non-existing sprite.",
                      "Trying to replace non-existing font.", "Trying to delete non-existing font.",
                      "Trying to create font from non-existing sprite.", "Trying to replace non-existing font."});
}

// A built-in of the test that hands script_execute twenty arguments, more than game code can.
void ExecuteTwenty(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue*) {
    int32_t index = -1;
    BuiltinRoutine routine = nullptr;
    const char* name = nullptr;
    int32_t argc = 0;
    // Fetches the routine from the function table in order to call it directly, past whatever
    // limits a call in game code. If a lookup fails, ASSERT returns at once and the null routine
    // is never called.
    ASSERT_TRUE(Code_Function_Find("script_execute", &index));
    ASSERT_TRUE(Code_Function_GetInfo(index, &name, &routine, &argc));
    // The game file is of the newer format: the shorter argument lists are the registered ones.
    int32_t add = -1;
    EXPECT_TRUE(Code_Function_Find("sprite_add", &add));
    EXPECT_EQ(Code_Function_GetArgCount(add), 6);
    // Here add only receives an index that is not wanted; its count was checked before this.
    for (const char* missing : {"sprite_add_alpha", "sprite_replace_alpha", "background_add_alpha", "background_replace_alpha"})
        EXPECT_FALSE(Code_Function_Find(missing, &add)) << missing;
    ScriptValue args[20] = {};
    // args[0] picks script 0, which is scr_count, and the values 1 to 19 follow as its arguments.
    // The script sees only 15 of them: argument14 is args[15] = 15, so it returns 15 * 100 + 15 =
    // 1515. With all 19 passed on, the count would give 1900.
    for (int i = 0; i < 20; ++i) args[i].val = i;  // script 0 first
    routine(result, self, other, 20, args);
}

TEST_F(ResourceBuiltins, ScriptsRunWithTheirArgumentsAndTimeLinesAreInspected) {
    game::Game g;
    Art(g);
    // Must stay the first script added, because ExecuteTwenty() calls it by index 0.
    g.Script("scr_count", "return argument_count * 100 + argument14");
    g.Script("scr_join", "return string(argument0) + argument1");
    // Shows that a nested call gives the caller its own arguments back: called with two, it
    // returns 2 * 10 + 2 = 22, where a count left over from the inner call would give 23.
    g.Script("scr_nested", "var before; before = argument_count; script_execute(scr_count, 1, 2, 3); return before * 10 + argument_count");
    g.TimeLine("tl_main", {tavw::MomentDesc{5, "show_debug_message(\"moment 5\")"}});
    // The first argument is a lambda called on the spot, which finishes the game and yields the
    // path of its file. The last one is handed over uncalled; it registers execute_twenty, without
    // which the script's call to that name could not work.
    game::Played p = game::PlayBoth(
        [&] {
            g.Object("t", {game::Ev(0, 0,
                                    P("script_exists(scr_join)") + P("script_get_name(scr_join)") +
                                        P("script_get_name(99)") + P("script_get_text(scr_count)") +
                                        P("\"[\" + script_get_text(99) + \"]\"") +
                                        P("script_execute(scr_join, 4, \"b\")") + P("script_execute(scr_nested, 7, 8)") +
                                        P("execute_twenty()") + "script_execute(99); script_execute();" +
                                        P("timeline_exists(tl_main)") + P("timeline_get_name(tl_main)") +
                                        P("timeline_name(99)") + P("timeline_add()") +
                                        "timeline_moment_add(tl_main, 1, \"x = 1\"); timeline_moment_clear(tl_main, 9);"
                                        "timeline_delete(99);" + P("timeline_delete(tl_main)") +
                                        P("timeline_exists(tl_main)") + "game_end()")});
            g.Room("rm", {{0, 0, 0, ""}});
            return g.Write(dir.path);
        }(),
        nullptr, [] { Code_Function_Add("execute_twenty", ExecuteTwenty, 0); });
    EXPECT_TRUE(p.ended) << p.trace;
    // \"4b\" is the number 4 made into text and joined with \"b\". The final \"1\" and \"0\" are
    // the deletion of tl_main succeeding and the time line then being gone.
    EXPECT_EQ(Tagged(p), (Lines{"1", "scr_join", "<undefined>", "return argument_count * 100 + argument14", "[]", "4b", "22",
                                "1515", "1", "tl_main", "<undefined>", "-1", "1", "0"}))
        << p.trace;
    // script_execute without arguments gives the same message as script_execute(99), hence the
    // repeated first entry.
    ExpectInOrder(p, {"Trying to execute non-existing script.", "Trying to execute non-existing script.",
                      "timeline_moment_add :: deprecated function", "Trying to delete non-existing timeline."});
}

TEST_F(ResourceBuiltins, ObjectsAndRoomsAreInspectedAndChanged) {
    game::Game g;
    Art(g);
    // Objects are numbered in the order they are added, from 0 here to 7 for t, and the expected
    // values depend on it. This step event needs global.made, which the create event of t sets
    // before any step runs.
    const int32_t parent = g.Object("o_parent", {game::Ev(3, 0, "show_debug_message(\"parent step\"); room_goto(global.made)")});
    // Clearing the event that runs lets it finish; the next step performs the inherited one.
    const int32_t child = g.Object(
        "o_child", {game::Ev(3, 0, "object_event_clear(o_child, 3, 0); show_debug_message(\"child step\")")}, parent);
    // Has no events and a parent two levels up, so a question about o_parent must walk the chain
    // o_grand, o_child, o_parent.
    g.Object("o_grand", {}, child);
    g.Object("o_solo", {});
    // This object is placed only by room_instance_add, in the room made at run time. Its output
    // shows what that room really holds, not just what the calls returned.
    const int32_t report = g.Object("o_report", {game::Ev(0, 0, "show_debug_message(\"at \" + string(x) + \",\" + string(y));"
                        "show_debug_message(\"[\" + room_caption + \"] \" + string(view_wview[0]) + \" \" + string(background_index[0]) + \" \" + string(background_alpha[0]));"
                        "game_end()")});
    // A game file may hold a cycle of parents; the walk still ends.
    const int32_t loop = g.Object("o_loop1", {}, report + 2);
    // Closes the cycle: o_report is 4, so o_loop1 (5) was given parent 6 before that object
    // existed, and 6 is this one. An object added in between would break the loop.
    g.Object("o_loop2", {}, loop);
    // Runs through the object calls first, then builds a room and leaves its index in global.made
    // for the step event of o_parent. Both refused parents of o_parent must leave it at -1, or the
    // later ancestor questions would change their answers.
    const int32_t t = g.Object(
        "t", {game::Ev(0, 0,
                       P("object_is_ancestor(o_loop1, o_solo)") + P("object_get_parent(o_grand)") + P("object_get_parent(o_solo)") + P("object_get_parent(99)") +
                           P("object_is_ancestor(o_grand, o_parent)") + P("object_is_ancestor(o_solo, -1)") +
                           P("object_is_ancestor(o_parent, o_grand)") + P("object_is_ancestor(99, 0)") +
                           "object_set_parent(o_parent, o_parent); object_set_parent(o_parent, o_child);"
                           "object_set_parent(o_solo, 99);" +
                           P("object_get_parent(o_parent)") + "object_set_depth(o_solo, -3.7);" +
                           P("object_get_depth(o_solo)") + "object_set_solid(o_solo, 0.49);" + P("object_get_solid(o_solo)") +
                           "object_set_solid(o_solo, 0.5);" + P("object_get_solid(o_solo)") +
                           "object_set_visible(o_solo, 0); object_set_persistent(o_solo, 1);" +
                           P("object_get_visible(o_solo) * 10 + object_get_persistent(o_solo)") +
                           "object_set_sprite(o_solo, spr_red); object_set_mask(o_solo, spr_first);" +
                           P("object_get_sprite(o_solo) * 10 + object_get_mask(o_solo)") + P("object_get_sprite(99)") +
                           "object_set_parent(o_solo, o_grand);" + P("object_is_ancestor(o_solo, o_parent)") +
                           "object_set_parent(o_solo, -1);" + P("object_get_parent(o_solo)") +
                           "n = object_add();" + P("object_get_name(n)") + P("object_delete(n)") + P("object_exists(n)") +
                           "object_delete(n); object_event_add(o_solo, 3, 0, \"x = 1\");" +
                           "r = room_add();" + P("room_get_name(r)") + P("room_get_name(99)") +
                           // A number past the eight views, and a caption that is not a text.
                           "room_set_view_enabled(r, 1); room_set_view(r, 0, 1, 0, 0, 32, 24, 0, 0, 64, 48, 32, 32, -1, -1, -1);"
                           "room_set_view(r, 8, 1, 0, 0, 99, 99, 0, 0, 99, 99, 0, 0, 0, 0, -1);"
                           "room_set_background(r, 0, 1, 0, bg_blue, 0, 0, 1, 1, 0, 0, 0.5);"
                           "room_set_caption(r, \"made\"); room_set_caption(r, 5);" +
                           P("room_instance_add(r, 10.9, 20.2, o_report) > 100000") +
                           P("room_instance_add(99, 0, 0, o_report)") + P("room_tile_add(r, 999, 0, 0, 8, 8, 0, 0, 0)") +
                           P("room_tile_add(99, bg_blue, 0, 0, 8, 8, 0, 0, 0)") +
                           P("room_tile_add(r, bg_blue, 0, 0, 8, 8, 0, 0, 0) > 10000000") +
                           P("room_tile_add_ext(r, bg_blue, 0, 0, 8, 8, 1, 2, 50, 2, 2, 0.5)") +
                           "room_tile_add_ext(r, 999, 0, 0, 8, 8, 1, 2, 50, 2, 2, 0.5);"
                           "room_duplicate(99); room_assign(99, r); global.made = r")});
    // t is placed for its create event, o_child for its steps. This is room 0, so the room that t
    // adds becomes 1.
    g.Room("rm", {{0, 0, t, ""}, {0, 0, child, ""}});
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended) << p.trace;
    // \"-3\" is the depth -3.7 cut towards zero. The \"0\" and \"1\" after it show that 0.49 is
    // not solid but 0.5 is. \"10\" is spr_red (1) times ten plus spr_first (0), and
    // \"__newobject8\" carries the first index after t.
    EXPECT_EQ(Tagged(p), (Lines{"0", "1", "-1", "-1", "1", "1", "0", "-1", "-1", "-3", "0", "1", "1", "10", "-1", "1", "-1",
                                "__newobject8", "1", "0", "__newroom1", "<undefined>", "1", "-1", "-1", "-1", "1", "0"}))
        << p.trace;
    // The last four entries follow the game past the create event: the child's own step, the
    // inherited step that changes rooms, then the report. Position 10.9, 20.2 was cut to 10,20;
    // the numeric caption left an empty one; and 32, 1 and 0.50 are the view width, bg_blue and
    // the alpha set on the new room.
    ExpectInOrder(p, {"Creating a cycle in the parent relation.", "Creating a cycle in the parent relation.",
                      "Setting a non-existing parent.", "Trying to delete non-existing object.",
                      "object_event_add :: deprecated function", "Background does not exist.",
                      "Background does not exist.", "Trying to duplicate non-existing room.", "Error assigning a room.",
                      "child step", "parent step", "at 10,20", "[] 32 1 0.50"});
}

}  // namespace
