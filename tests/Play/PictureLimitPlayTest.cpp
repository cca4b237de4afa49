// Pictures past the largest texture, asked for by game code packed by tavpack and played by the
// player program on both executors: every built-in that makes a picture (a background, a
// sprite, a surface, from a file, from the screen, a first frame that sizes a sprite) refuses
// it with -1 (or 0, or no frame, as the built-in answers a failure) and one console line that
// names the size and the limit; the same built-ins still make a picture within the limit.
#include <fstream>

#include "tests/Play/PlaySupport.h"
#include "writer/TextureChunks.h"

namespace {

using PictureLimitPlay = play::PlayTest;

// The window is wider than the largest texture (on a screen wide enough for it), so that the
// screen can be captured past it.
constexpr const char* kHeader = R"desc([general]
name = TavelorinPictureLimit
width = 5000
height = 8
room_order = 0

[options]
show_errors = 0

[object o]
)desc";

constexpr const char* kRoom = "\n[room r]\nwidth = 5000\nheight = 8\nspeed = 30\ninstance = 0 0 0 100001\n";

// Each row: the code that makes (or refuses) the picture and prints "R <label> <answer>", the
// size named on the console when it is refused (empty: within the limit, no line) and what it
// prints.
struct Row {
    const char* code;
    const char* refused;
    const char* answer;
};

const Row kRows[] = {
    {"show_debug_message(\"R color \" + string(background_create_color(100000, 100000, c_red)))", "100000 x 100000",
     "R color -1"},
    {"show_debug_message(\"R gradient \" + string(background_create_gradient(40000, 40000, c_red, c_blue, 0)))",
     "40000 x 40000", "R gradient -1"},
    {"show_debug_message(\"R surface \" + string(surface_create(100000, 100000)))", "100000 x 100000", "R surface -1"},
    {"show_debug_message(\"R sprite file \" + string(sprite_add(\"wide.png\", 1, false, false, 0, 0)))",
     "5000 x 2 from \"DIR/wide.png\"", "R sprite file -1"},
    {"show_debug_message(\"R background file \" + string(background_add(\"wide.png\", false, false)))",
     "5000 x 2 from \"DIR/wide.png\"", "R background file -1"},
    {"s = sprite_add(\"small.png\", 1, false, false, 0, 0); show_debug_message(\"R sprite replace \" + "
     "string(sprite_replace(s, \"wide.png\", 1, false, false, 0, 0)) + \" \" + string(sprite_get_width(s)))",
     "5000 x 2 from \"DIR/wide.png\"", "R sprite replace 0 4"},
    {"b = background_add(\"small.png\", false, false); show_debug_message(\"R background replace \" + "
     "string(background_replace(b, \"wide.png\", false, false)) + \" \" + string(background_get_width(b)))",
     "5000 x 2 from \"DIR/wide.png\"", "R background replace 0 4"},
    {"show_debug_message(\"R sprite screen \" + string(sprite_create_from_screen(0, 0, 5000, 8, false, false, 0, 0)))",
     "5000 x 8", "R sprite screen -1"},
    {"show_debug_message(\"R background screen \" + string(background_create_from_screen(0, 0, 5000, 8, false, "
     "false)))",
     "5000 x 8", "R background screen -1"},
    // A sprite without frames takes the size of the first frame added to it.
    {"e = sprite_create_from_screen(0, 100, 1, 1, false, false, 0, 0); sprite_add_from_screen(e, 0, 0, 5000, 8, "
     "false, false); show_debug_message(\"R first frame \" + string(sprite_get_number(e)))",
     "5000 x 8", "R first frame 0"},
    // Within the limit.
    {"c = background_create_color(4096, 4, c_red); show_debug_message(\"R color within \" + "
     "string(background_get_width(c)))",
     "", "R color within 4096"},
    {"c = background_create_gradient(4, 4096, c_red, c_blue, 1); show_debug_message(\"R gradient within \" + "
     "string(background_get_height(c)))",
     "", "R gradient within 4096"},
    {"show_debug_message(\"R surface within \" + string(surface_get_width(surface_create(4096, 4))))", "",
     "R surface within 4096"},
    {"show_debug_message(\"R sprite file within \" + string(sprite_get_width(sprite_add(\"wide.png\", 2, false, "
     "false, 0, 0))))",
     "", "R sprite file within 2500"},
    {"show_debug_message(\"R background file within \" + string(background_get_width(background_add(\"small.png\", "
     "false, false))))",
     "", "R background file within 4"},
    {"show_debug_message(\"R sprite screen within \" + string(sprite_get_width(sprite_create_from_screen(0, 0, 4096, 8, "
     "false, false, 0, 0))))",
     "", "R sprite screen within 4096"},
    {"show_debug_message(\"R background screen within \" + string(background_get_width("
     "background_create_from_screen(0, 0, 4096, 8, false, false))))",
     "", "R background screen within 4096"},
    {"e = sprite_create_from_screen(0, 100, 1, 1, false, false, 0, 0); sprite_add_from_screen(e, 0, 0, 4096, 8, "
     "false, false); show_debug_message(\"R first frame within \" + string(sprite_get_width(e)))",
     "", "R first frame within 4096"},
};


void WritePng(const std::string& path, int32_t w, int32_t h) {
    const std::vector<uint32_t> px(size_t(w) * size_t(h), 0xFF336699u);
    const tavw::Bytes png = tavw::MakePng(w, h, px.data());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

TEST_F(PictureLimitPlay, EveryPictureBuiltInRefusesPastTheLargestTextureWithOneLine) {
    WritePng(dir.path + "/wide.png", 5000, 2);
    WritePng(dir.path + "/small.png", 4, 4);
    std::string code;
    for (const Row& row : kRows) code += std::string(row.code) + "; ";
    const std::string game =
        Pack(std::string(kHeader) + "event_source = 0 0 " + play::Quoted(code + "game_end()") + kRoom, "pictures");

    play::Lines expected;
    for (const Row& row : kRows) {
        std::string refused = row.refused;
        if (const size_t at = refused.find("DIR"); at != std::string::npos) refused.replace(at, 3, dir.path);
        if (!refused.empty())
            expected.push_back("Cannot make a picture of " + refused + ": the largest texture is 4096 x 4096");
        expected.push_back(row.answer);
    }
    // A screen of its own that the wide window fits.
    xtest::OwnDisplay wide("5120x64x24");
    ASSERT_TRUE(wide.Started());
    // The rows' answers and every line about a picture, in the order printed.
    ExpectPickedLinesOnBothExecutors(game, expected, [](const std::string& line) {
        return line.rfind("R ", 0) == 0 || line.find("picture") != std::string::npos;
    });
}

}  // namespace
