// The values of object, room and general lines (and the generic key road every section kind
// takes): each is refused with its line and what the key takes, or packed and played by the
// player as written, and a room of many lines packs in time that grows with its lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/Play/PlaySupport.h"
#include "tests/Sound/SoundSupport.h"
#include "writer/Description.h"
#include "writer/TextureChunks.h"

namespace {

// Checks how object, room and general lines are packed, from the outside and from within. The
// fixture's tests write a description into the test's folder, run the tavpack program on it and
// compare its exit code and exact words; a description that packs is then played on both
// executors. The other two checks use the writer's parser directly in this process: one compares
// its list of keys with the README, the other times it on large descriptions. The line numbers in
// the expected messages count the lines of the description strings, so a line added to a string
// moves the numbers after it.
class ObjectRoomValues : public play::PlayTest {
protected:
    // tavpack's exit code on a description, with what it wrote on either stream.
    int PackCode(const std::string& description, std::string* said, const std::string& name = "game") {
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before tavpack starts. Writing a std::string puts out its full length, so the rows
        // with a NUL inside reach the file uncut.
        std::ofstream(dir.path + "/" + name + ".txt", std::ios::binary) << description;
        // The shell is there for 2>&1, which joins both streams into one text. The words after the
        // script become $0, $1 and $2 (tavpack, the description, the game file), quoted so that a
        // folder name with spaces stays one argument. With exec the shell becomes tavpack, and the
        // exit code returned is tavpack's own.
        return play::RunCapture({"/bin/sh", "-c", "exec \"$0\" \"$1\" -o \"$2\" 2>&1", TAV_BINARY_DIR "/tavpack",
                                 dir.path + "/" + name + ".txt", dir.path + "/" + name + ".win"},
                                said);
    }
};

// Built by count because a std::string made from the literal "\0" would stop at the NUL and be
// empty.
const std::string kNul(1, '\0');
const std::string kRing = ": an object's parents end at an object without one";
// Of the rows that expect this text, 99999 is the number just below the range, and 4294967293 is
// -3 seen as 32 unsigned bits. The message must show it as it was written, not wrapped to -3.
const std::string kIds = ": instance ids are 100000 to 2147483647 (below, the player reads a number as an object, or as "
                         "self, other, all, noone, ...)";
const std::string kOnce = ": the player would keep only the last one";

// Each row has one fault, and the message must match to the last character, so a change of wording
// in the writer has to be made here too.
TEST_F(ObjectRoomValues, RefusedWithTheLineAndWhatTheKeyTakes) {
    const std::string head = "[general]\nroom_order = r\n[room r]\n[object a]\n";  // lines 1-4
    const std::string room = head + "[room q]\n";                                  // line 5
    struct Case {
        std::string description;
        std::string message;  // after "tavpack: DIR/game.txt:"
    } cases[] = {
        // A ring of parents, refused at the line that closes it.
        {head + "parent = a\n", "5: parent a of object a closes a ring of parents (the object is its own parent)" + kRing},
        {head + "parent = o\n[object o]\nparent = a\n",
         "7: parent a of object o closes a ring of parents (a descends from o)" + kRing},
        {head + "parent = b\n[object b]\nparent = c\n[object c]\nparent = 0\n",
         "9: parent a of object c closes a ring of parents (a descends from c)" + kRing},
        // Event lines say what they take and what is wrong.
        {head + "event_source = 5 vk_left \"x -= 4\"\n",
         "5: event_source needs TYPE NUMBER \"source\": NUMBER is 0 to 2147483647, and vk_left is a name, not a number"},
        {head + "event_source = 0 0 x = 1\n", "5: event_source needs TYPE NUMBER \"source\": the source is written in double quotes"},
        {head + "event_source = 0 0\n", "5: event_source needs TYPE NUMBER \"source\": it has 2 values"},
        {head + "event = 3 0 c d\n", "5: event needs TYPE NUMBER ENTRY: it has 4 values"},
        {head + "event_source = step 0 \"x = 1\"\n",
         "5: event_source needs TYPE NUMBER \"source\": TYPE is 0 to 11, and step is a name, not a number"},
        {head + "event_source = 9 2147483648 \"x = 1\"\n",
         "5: there is no event 9 2147483648: the player keeps event numbers 0 to 2147483647"},
        {head + "event_source = 4 a \"x = 1\"\nevent_source = 4 0 \"x = 2\"\n",
         "6: a second event 4 0 (the first is at line 5)" + kOnce},
        // Fields.
        {head + "depth = deep\n", "5: depth needs a whole number (32 bits): deep is a name, not a number"},
        {head + "visible = 1.5\n", "5: visible needs a flag (a number: 0 off, anything else on): 1.5 is not a whole number"},
        {head + "density = heavy\n", "5: density needs a real number: heavy is not a number"},
        {head + "point = 1\n", "5: point needs X Y (two real numbers)"},
        {head + "sprite = -1\nsprite = -1\n", "6: a second sprite (the first is at line 5)" + kOnce},
        {head + "[object b" + kNul + "c]\n", "5: a NUL character: the player's texts end at a NUL, so it would read this one cut short"},
        // Rooms.
        {room + "instance = 60 120 a\n", "6: instance needs X Y OBJECT ID [ENTRY | \"source\"]: it has 3 values"},
        {room + "instance = 60 x a 100001\n", "6: instance needs X Y OBJECT ID [ENTRY | \"source\"]: x is a name, not a number"},
        {room + "instance = 0 0 a 7\n", "6: instance id 7" + kIds},
        {room + "instance = 0 0 a 0\n", "6: instance id 0" + kIds},
        {room + "instance = 0 0 a -3\n", "6: instance id -3" + kIds},
        {room + "instance = 0 0 a 99999\n", "6: instance id 99999" + kIds},
        {room + "instance = 0 0 a 4294967293\n", "6: instance id 4294967293" + kIds},
        {room + "tile = 0 0 b 0 0 16 16 0 5\n[background b]\n", "6: tile id 5: tile ids are 10000001 to 2147483647"},
        {room + "tile = 0 0 b 0 0 16 16 0 10000000\n[background b]\n",
         "6: tile id 10000000: tile ids are 10000001 to 2147483647"},
        {room + "tile = 0 0 b 0 0 16 16 0 10000001\ntile = 0 0 b 0 0 16 16 0 10000001\n[background b]\n",
         "7: a second tile 10000001 (the first is at line 6): each tile has an id of its own"},
        {room + "tile = 0 0 b 0 0 16 16 0 10000002\n[room p]\ntile = 0 0 b 0 0 16 16 0 10000002\n[background b]\n",
         "8: a second tile 10000002 (the first is at line 6): each tile has an id of its own"},
        {room + "speed = 30\nspeed = 60\n", "7: a second speed (the first is at line 6)" + kOnce},
        {room + "caption = \"ab\"\ncaption = cd\n", "7: a second caption (the first is at line 6)" + kOnce},
        {room + "background = 0 1 0 -1 0 0 1 1 0 0 0\nbackground = 0 0 0 -1 0 0 1 1 0 0 0\n",
         "7: a second background 0 (the first is at line 6)" + kOnce},
        {room + "view = 8 1 0 0 64 64 0 0 64 64 32 32 -1 -1 -1\n",
         "6: view needs N VISIBLE XVIEW YVIEW WVIEW HVIEW XPORT YPORT WPORT HPORT HBORDER VBORDER HSPEED VSPEED OBJECT: "
         "N is 0 to 7, not 8"},
        {room + "background = 0 1 0\n",
         "6: background needs N VISIBLE FOREGROUND BACKGROUND X Y HTILED VTILED HSPEED VSPEED STRETCH: it has 3 values"},
        {room + "caption = ab" + kNul + "cd\n",
         "6: a NUL character: the player's texts end at a NUL, so it would read this one cut short"},
        // [general] sections fill one chunk.
        {"[general]\nwidth = 320\nroom_order = r\n[room r]\n[general]\nwidth = 640\n",
         "6: a second width (the first is at line 2)" + kOnce},
        {"[general]\nname = a" + kNul + "b\n", "2: a NUL character: the player's texts end at a NUL, so it would read this one cut short"},
        // The other section kinds take the same road.
        {head + "[sound t]\ntone = 440\n",
         "6: tone needs FREQUENCY SECONDS [RATE [CHANNELS [BITS [AMPLITUDE]]]]: reals, RATE 1 or more, CHANNELS 1 or 2, BITS 8 or 16"},
        {head + "[sprite s]\nframes = two\n", "6: frames needs a number from 0 to 2147483647: two is a name, not a number"},
        {head + "[sound t]\nvolume = 1\nvolume = 0.5\n", "7: a second volume (the first is at line 6)" + kOnce},
        {head + "[options]\nerrors_fatal = 1\nerrors_fatal = 0\n", "7: a second errors_fatal (the first is at line 6)" + kOnce},
    };
    for (const Case& c : cases) {
        // The rows share one check, so a failure prints the description it came from.
        SCOPED_TRACE(c.description);
        std::string said;
        // EXPECT rather than ASSERT, so that one wrong row does not hide the results of the rows
        // after it.
        EXPECT_EQ(PackCode(c.description, &said), 1);
        // Equality, not a search: a second message or a stray warning beside the refusal fails the
        // row too.
        EXPECT_EQ(said, "tavpack: " + dir.path + "/game.txt:" + c.message + "\n");
    }
}

// Every line here packs, and the player plays it as written on both executors: the event
// numbers no event of the player sends (a collision with no object among them) run from
// event_perform (and tavpack said so once each),
// the lowest instance id is an instance, a parent chain counts an instance once, a stored tile
// id is not handed out again at run time, and lines that are lists repeat.
TEST_F(ObjectRoomValues, PackedAndPlayedAsWritten) {
    const uint32_t white = 0xFFFFFFFF;
    // The page picture has to exist before tavpack runs, since the [page] section names it. One
    // pixel is enough for the single entry that background bg and its tile use.
    snd::WriteFile(dir.path + "/dot.png", tavw::MakePng(1, 1, &white));
    // The quotes pass through two readers, C++ and the description. For "alarm" the description
    // gets a quoted value with \" around the inner text, and the code that runs prints "alarm "
    // and the event number. Event 2 12 thus prints "alarm 12", which shows that the right event
    // ran with the right number.
    auto shows = [](const std::string& what) {
        return "\"show_debug_message(\\\"" + what + " \\\" + string(event_number))\"";
    };
    const std::string description =
        "[general]\nroom_order = r\n"                                              // 1-2
        "[page]\nfile = dot.png\n[entries]\n0 0 1 1 0 0 1 1 1 1 0\n"               // 3-6
        "[background bg]\nentry = 0\n"                                             // 7-8
        "[object pa]\nparent = pb\n[object pb]\n"                                  // 9-11
        "[object o]\n"                                                             // 12
        "event_source = 2 12 " + shows("alarm") + "\n"                             // 13
        "event_source = 3 5 " + shows("step") + "\n"                               // 14
        "event_source = 7 300 " + shows("other") + "\n"                            // 15
        "event_source = 0 1 " + shows("create") + "\n"                             // 16
        "event_source = 8 1 " + shows("draw") + "\n"                               // 17
        "event_source = 8 65 " + shows("draw") + "\n"                              // 18
        "event_source = 5 256 " + shows("keyboard") + "\n"                         // 19
        "event_source = 6 2147483647 " + shows("mouse") + "\n"                     // 20
        "event_source = 11 5 " + shows("type 11") + "\n"                           // 21
        "event_source = 4 5000 " + shows("collision") + "\n"                       // 22
        "event_source = 7 4 \"event_perform(ev_alarm, 12); event_perform(ev_step, 5); event_perform(ev_other, 300); "
        "event_perform(ev_create, 1); event_perform(ev_draw, 1); event_perform_object(o, ev_draw, 65); "
        "event_perform(ev_keyboard, 256); event_perform(ev_mouse, 2147483647); event_perform(11, 5); "
        "event_perform(ev_collision, 5000); "
        "with (100000) show_debug_message(\\\"instance \\\" + string(id) + \\\" \\\" + object_get_name(object_index)); "
        "show_debug_message(\\\"family \\\" + string(instance_number(pb))); "
        "show_debug_message(\\\"tile \\\" + string(tile_exists(10000005)) + \\\" \\\" + "
        "string(tile_add(bg, 0, 0, 1, 1, 0, 0, 0))); "
        "show_debug_message(room_caption); game_end()\"\n"                          // 23
        "point = 0 0\npoint = 4 4\n"                                               // 24-25
        "[room r]\ncaption = \"caf\xC3\xA9\"\n"                                    // 26-27
        "instance = 0 0 o 100000\ninstance = 0 0 pa 100001\n"                      // 28-29
        "tile = 0 0 bg 0 0 1 1 0 10000005\n"                                       // 30
        "background = 0 0 0 bg 0 0 1 1 0 0 0\nbackground = 1 0 0 -1 0 0 1 1 0 0 0\n";  // 31-32
    std::string said;
    // Playing makes sense only with a packed game, so a refusal ends the test here and prints
    // tavpack's reason.
    ASSERT_EQ(PackCode(description, &said), 0) << said;
    const std::string only = ": only event_perform and event_perform_object run this code\n";
    const std::string at = "tavpack: warning: " + dir.path + "/game.txt:";
    EXPECT_EQ(said, at + "13: no event of the player sends event 2 12" + only +       //
                        at + "14: no event of the player sends event 3 5" + only +    //
                        at + "15: no event of the player sends event 7 300" + only +  //
                        at + "16: no event of the player sends event 0 1" + only +    //
                        at + "17: no event of the player sends event 8 1" + only +    //
                        at + "18: no event of the player sends event 8 65" + only +   //
                        at + "19: no event of the player sends event 5 256" + only +  //
                        at + "20: no event of the player sends event 6 2147483647" + only +
                        at + "21: no event of the player sends event 11 5, and event_perform takes types 0 to 10: "
                             "nothing runs this code\n" +
                        at + "22: no event of the player sends event 4 5000" + only);
    // There is no "type 11" line: event_perform(11, 5) runs nothing. The family is 1 because the
    // one instance of pa counts for its parent pb. The stored tile 10000005 exists, so tile_add
    // must go on to 10000006. The caption comes back as the same UTF-8 bytes.
    ExpectLinesOnBothExecutors(dir.path + "/game.win",
                               {"alarm 12", "step 5", "other 300", "create 1", "draw 1", "draw 65", "keyboard 256",
                                "mouse 2147483647", "collision 5000", "instance 100000 o", "family 1", "tile 1 10000006", "caf\xC3\xA9"});
}

// The README's tables of objects and rooms have a row for every key the writer reads.
TEST(ObjectRoomReadme, EveryKeyHasARow) {
    std::ifstream in(TAV_SOURCE_DIR "/tools/writer/README.md");
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tavw::DescriptionParser parser;
    for (const std::string kind : {"object", "room"}) {
        const size_t from = readme.find("### `[" + kind + " NAME]`");
        ASSERT_NE(from, std::string::npos) << kind;
        // Cut at the next heading of the same level, so that a key described only in another
        // kind's table does not count. For the last such section find gives npos, and substr then
        // takes the text to its end.
        const std::string section = readme.substr(from, readme.find("\n### ", from + 1) - from);
        // Without this an empty list of keys would pass, as the loop below would check nothing.
        ASSERT_FALSE(parser.Keys(kind).empty()) << kind;
        // A key may open a row, follow a comma in a row shared by several keys, or open a row as
        // "name = ". The backticks and the spaces around the equals sign keep a key from matching
        // a longer name that begins with it.
        for (const tavw::DescriptionKey& key : parser.Keys(kind))
            EXPECT_TRUE(section.find("| `" + key.name + "`") != std::string::npos ||
                        section.find(", `" + key.name + "`") != std::string::npos ||
                        section.find("| `" + key.name + " = ") != std::string::npos)
                << "[" << kind << "] " << key.name << " has no row in the README";
    }
}

// The time to read a description grows with its lines, not with their square: 4 times the
// lines take about 4 times as long (a walk over the ids, or over the code entries, so far for
// each new line took 16 times as long).
TEST_F(ObjectRoomValues, ManyLinesPackInTimeThatGrowsWithThem) {
    // Builds a description with n code sections, events, instances and tiles, about 5n lines in
    // all, and returns the seconds the parser takes to read it.
    auto seconds = [](int n) {
        std::string d = "[general]\nroom_order = r\n[entries]\n0 0 1 1 0 0 1 1 1 1 0\n[background b]\nentry = 0\n";
        // The code sections stand before the object because an event line can only name a code
        // entry already read.
        for (int k = 0; k < n; ++k) d += "[code c" + std::to_string(k) + "]\nexit\n";
        d += "[object o]\n";
        // Event numbers, instance ids and tile ids all rise with k, so no line is refused as a
        // duplicate. The ids start at the lowest allowed, 100000 and 10000001.
        for (int k = 0; k < n; ++k) d += "event = 9 " + std::to_string(1000 + k) + " c" + std::to_string(k) + "\n";
        d += "[room r]\n";
        for (int k = 0; k < n; ++k) {
            const std::string i = std::to_string(k);
            d += "instance = " + i + " 0 o " + std::to_string(100000 + k) + "\n";
            d += "tile = " + i + " 0 b 0 0 1 1 0 " + std::to_string(10000001 + k) + "\n";
        }
        double best = 1e9;
        // The faster of two runs counts, so a pause of the machine during one of them does not
        // spoil the measure.
        for (int run = 0; run < 2; ++run) {
            // A new writer and parser for each run: names left from the first run would be
            // duplicates in the second.
            tavw::GameWriter w;
            tavw::DescriptionParser p;
            std::string error;
            // The clock starts after the text is built, so only the parsing is timed.
            const auto start = std::chrono::steady_clock::now();
            EXPECT_TRUE(p.Parse(d, "big.txt", w, &error)) << error;
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    };
    const double one = seconds(10000), four = seconds(40000);
    // The bound of 8 lies between growth with the lines (4 times) and with their square (16
    // times). If 10,000 take 0.1 s, 40,000 should take about 0.4 s and may take up to 0.8 s, while
    // a square would need 1.6 s.
    EXPECT_LT(four, 8 * one) << one << " s for 10,000 lines of each kind, " << four << " s for 40,000";
}

}  // namespace
