// A game packed by tavpack and played by the player program on both executors makes an object
// and a room while it runs, goes there and prints what it finds; every kind of resource name
// it uses resolves to its index in the code the player compiles.
#include <fstream>

#include "Files/Graphics/Graphics_Bitmap32.h"
#include "tests/Play/PlaySupport.h"

namespace {

// Packs a game from a text description, runs it and compares the lines it prints with a fixed
// list. In the game, the create event of maker prints the index of each named resource, then
// builds an object and a room and goes there. In the new room the made object reports itself
// through the create event it inherits from base, and probe reports the room in its first step and
// ends the game, so the run needs no input.
class ResourcePlay : public play::PlayTest {};

// Each named resource is the second of its kind, so its name answers 1 and never a default 0.
const char* kGame = R"GAME([general]
name = TavelorinResources
width = 64
height = 48
window_flags = 0x20
last_instance_id = 100002
room_order = 0

[page]
file = page.png

[entries]
0 0 8 8 0 0 8 8 8 8 0

[sprite spr_first]
size = 8 8
frames = 0

[sprite spr_dot]
size = 8 8
origin = 4 4
frames = 0

[background bg_first]
entry = 0

[background bg_tile]
entry = 0

[font fnt_first]
face = "Sans"
size = 8
first = 65
last = 65
entry = 0
glyph = 65 0 0 8 8 9 0

[font fnt_main]
face = "Sans"
size = 8
first = 65
last = 65
entry = 0
glyph = 65 0 0 8 8 9 0

[sound snd_first]
file = "first.wav"
tone = 440 0.1

[sound snd_beep]
file = "beep.wav"
tone = 660 0.1

[timeline tl_first]
moment 0 = "x = 1"

[timeline tl_main]
moment 0 = "x = 2"

[script scr_first]
return 0;

[script build_world]
var o, r;
o = object_add();
object_set_sprite(o, spr_dot);
object_set_parent(o, base);
object_set_depth(o, -3.7);
global.made = o;
r = room_add();
room_set_width(r, 320);
room_set_height(r, 200);
room_set_caption(r, "made while running");
room_set_background_color(r, 128, 1);
room_set_view_enabled(r, 1);
room_set_view(r, 0, 1, 0, 0, 160, 100, 0, 0, 64, 48, 32, 32, -1, -1, -1);
room_instance_add(r, 10.9, 20.2, o);
room_instance_add(r, 50, 60, probe);
room_goto(r);
return 0;

[script report_names]
show_debug_message("sprite " + string(spr_dot));
show_debug_message("background " + string(bg_tile));
show_debug_message("font " + string(fnt_main));
show_debug_message("sound " + string(snd_beep));
show_debug_message("time line " + string(tl_main));
show_debug_message("script " + string(report_names));
show_debug_message("object " + string(probe));
show_debug_message("room " + string(second_room));
return 0;

[object maker]
event_source = 0 0 "report_names(); build_world()"

# The object made at run time has no events of its own: it performs its parent's.
[object base]
event_source = 0 0 "show_debug_message(object_get_name(object_index) + \" at \" + string(x) + \",\" + string(y) + \" sprite \" + sprite_get_name(sprite_index) + \" depth \" + string(depth))"

# It looks around in its first step, when every instance of the room has been created.
[object probe]
event_source = 3 0 "show_debug_message(room_get_name(room) + \" \" + string(room_width) + \"x\" + string(room_height)); show_debug_message(room_caption); show_debug_message(background_color); show_debug_message(string(view_enabled) + \" \" + string(view_wview[0]) + \" \" + string(view_hview[0])); show_debug_message(instance_number(global.made)); show_debug_message(object_is_ancestor(global.made, base)); game_end()"

[room first_room]
speed = 1000
instance = 0 0 0 100001

[room second_room]
speed = 1000
)GAME";

TEST_F(ResourcePlay, AnObjectAndARoomMadeWhileRunningAreVisited) {
    // 8 rows of 8 pixels at 4 bytes each, 256 bytes in all. Every byte is 0xFF, so each channel is
    // full whatever their order.
    std::vector<uint8_t> red(8 * 4 * 8, 0xFF);
    std::vector<uint8_t*> rows;
    // A row is 8 * 4 = 32 bytes, so row 7 starts at byte 224. The pointers lead into the vector,
    // which must not grow or go away before the PNG is written.
    for (int y = 0; y < 8; ++y) rows.push_back(&red[size_t(y) * 32]);
    // The description names page.png without a folder, so the image is put beside game.txt before
    // the packing.
    ASSERT_TRUE(write_png_file_at((dir.path + "/page.png").c_str(), rows.data(), 8, 8));
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before tavpack reads it.
    std::ofstream(dir.path + "/game.txt") << kGame;
    const std::string game = dir.path + "/resources.win";
    std::string out;
    ASSERT_EQ(play::RunCapture({TAV_BINARY_DIR "/tavpack", dir.path + "/game.txt", "-o", game}, &out), 0) << out;
    // Indexes count from 0 in order of declaration: report_names is the third script, so 2. Three
    // objects and two rooms are declared, so the made ones get 3 and 2, which show in their
    // default names. The position 10.9, 20.2 arrives as 10,20 and the depth -3.7 as -3, cut toward
    // zero.
    const play::Lines expected = {"sprite 1", "background 1", "font 1", "sound 1", "time line 1", "script 2",
                                  "object 2", "room 1", "__newobject3 at 10,20 sprite spr_dot depth -3",
                                  "__newroom2 320x200", "made while running", "128", "1 160 100", "1", "1"};
    play::ExpectLinesOnBothExecutors(game, expected, home.path, dir.path);
}

}  // namespace
