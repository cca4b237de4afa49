// The values of the resource sections ([page], [entries], [sprite], [background], [font],
// [font_codes], [sound]) that tavpack packs, each against what the player's readers take: a
// value the player would refuse, cut or fail to draw or play is refused with its line and what
// the key takes; every value that packs is loaded by the player and read back as written, on
// both executors.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/Play/PlaySupport.h"
#include "tests/Sound/SoundSupport.h"
#include "writer/SoundChunks.h"
#include "writer/TextureChunks.h"

namespace {

using Bytes = std::vector<uint8_t>;

void PutBig32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
void PutLittle(Bytes& b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

class ResourceValues : public play::PlayTest {
protected:
    static std::string ReadAll(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    int PackCode(const std::string& description, std::string* said, const std::string& name) {
        std::ofstream(dir.path + "/" + name + ".txt") << description;
        return play::RunCapture({"/bin/sh", "-c", "exec \"$0\" \"$1\" -o \"$2\" 2>&1", TAV_BINARY_DIR "/tavpack",
                                 dir.path + "/" + name + ".txt", dir.path + "/" + name + ".win"},
                                said);
    }
    // The pictures and waves the rows name.
    void WriteFiles() {
        const uint32_t white = 0xFFFFFFFF;
        snd::WriteFile(dir.path + "/dot.png", tavw::MakePng(1, 1, &white));
        std::vector<uint32_t> pixels(4 * 4, 0xFF336699);
        const Bytes whole = tavw::MakePng(4, 4, pixels.data());
        // The signature and the header whole, the image data cut inside its chunk.
        snd::WriteFile(dir.path + "/cut.png", Bytes(whole.begin(), whole.begin() + 33 + 14));
        // A header that says 30000 x 30000 (the decoder is never asked to fill it).
        Bytes big = whole;
        PutBig32(big, 16, 30000);
        PutBig32(big, 20, 30000);
        snd::WriteFile(dir.path + "/big.png", big);
        // 59 frames of 4 x 4: the characters from the space to 'Z'.
        std::vector<uint32_t> glyphs(59 * 4 * 4, 0xFFFFFFFF);
        snd::WriteFile(dir.path + "/glyphs.png", tavw::MakePng(59 * 4, 4, glyphs.data()));
        // A 32-bit float wave: its header says format 3 with 32 bits.
        Bytes floats = tavw::Wave_Tone(440, 0.05, 22050, 1, 16);
        PutLittle(floats, 20, 3, 2);
        PutLittle(floats, 34, 32, 2);
        snd::WriteFile(dir.path + "/float.wav", floats);
        // A 16-bit wave whose header announces 11 KB, cut to 300 bytes.
        const Bytes longer = tavw::Wave_Tone(440, 0.125, 44100, 1, 16);
        ASSERT_GT(longer.size(), 11000u);
        snd::WriteFile(dir.path + "/cut.wav", Bytes(longer.begin(), longer.begin() + 300));
        snd::WriteFile(dir.path + "/stereo8.wav", tavw::Wave_Tone(440, 0.05, 22050, 2, 8));
    }
};

// Lines 1-7 of every row's description: a room and one item on one page.
const std::string kHead =
    "[general]\nroom_order = r\n[room r]\n[page]\nfile = dot.png\n[entries]\n0 0 1 1 0 0 1 1 1 1 0\n";

struct Row {
    std::string sections;  // from line 8 on
    std::string message;   // after "tavpack: DIR/game.txt:", or empty: the row packs
    std::string report;    // for a row that packs: a statement that prints a value ...
    std::string shown;     // ... and the line it prints
};

const Row kRows[] = {
    // A font or background draws from its texture-page item; the readers refuse a record
    // without one.
    {"[font f]\n", "8: font f needs an entry line (entry = ITEM): the font's picture is a texture-page item (its size "
                   "is the image's size)"},
    {"[font f]\nentry = -1\n", "9: entry needs a texture-page item, 0 or more: the font draws from it"},
    {"[background b]\n", "8: background b needs an entry line (entry = ITEM): a background draws from its texture-page item"},
    {"[background b]\nentry = -1\ntransparent = 1\n",
     "9: entry needs a texture-page item, 0 or more: the background draws from it"},
    {"[background bg_item]\nentry = 0\n", "", "show_debug_message(string(background_get_width(bg_item)))", "1"},
    {"[font fnt_item]\nentry = 0\n", "", "show_debug_message(string(font_get_first(fnt_item)))", "32"},
    // Sprite sizes within what the sprite reader takes.
    {"[sprite s]\nsize = 0 0\n", "9: size needs a number from 1 to 16384"},
    {"[sprite s]\nsize = -5 -5\n", "9: size needs a number from 1 to 16384"},
    {"[sprite s]\nsize = 16385 1\n", "9: size needs a number from 1 to 16384"},
    {"[sprite s]\nsize = 4\n", "9: size needs W H"},
    {"[sprite spr_wide]\nsize = 16384 1\n", "", "show_debug_message(string(sprite_get_width(spr_wide)))", "16384"},
    {"[sprite s]\nmode = 3\n", "9: mode needs a number from 0 to 2"},
    {"[sprite s]\nfile = big.png\n",
     "9: a frame of 30000 x 30000 pixels: a sprite's frames are 1 to 16384 pixels a side"},
    {"[sprite s]\nfile = big.png\nframes = 2\n",
     "9: a frame of 15000 x 30000 pixels: a sprite's frames are 1 to 16384 pixels a side"},
    {"[sprite s]\nfile = dot.png\nframes = 0\n", "10: frames needs a number from 1 to 2147483647"},
    {"[sprite s]\nfile = cut.wav\n", "9: file needs a PNG strip: cut.wav is not a PNG file"},
    // Numbers wider than their field.
    {"[font f]\nentry = 0\nfirst = 70000\n", "10: first needs a number from 0 to 65535"},
    {"[font fnt_top]\nentry = 0\nfirst = 65535\n", "", "show_debug_message(string(font_get_first(fnt_top)))", "65535"},
    {"[font f]\nentry = 0\nglyph = 65601 0 0 1 1 1 0\n", "10: glyph CODE needs a number from 0 to 65535"},
    {"[font f]\nentry = 0\nglyph = 65 0 0 40000 1 1 0\n", "10: glyph WIDTH needs a number from -32768 to 32767"},
    {"[font fnt_glyph]\nentry = 0\nglyph = 65535 0 0 1 1 7 0\n", "",
     "draw_set_font(fnt_glyph); show_debug_message(string(string_width(chr(65535))))", "7"},
    {"[font f]\nentry = 0\ncharset = 300\n", "10: charset needs a number from 0 to 255"},
    {"[font f]\nentry = 0\nantialias = 255\n", "10: antialias needs a number from 0 to 254"},
    {"[font f]\nentry = 0\nantialias = -1\n", "10: antialias needs a number from 0 to 254"},
    {"[font fnt_edge]\nentry = 0\ncharset = 255\nantialias = 254\n", "", "show_debug_message(string(font_get_size(fnt_edge)))", "12"},
    {"[font_codes]\n65 70000\n", "9: a character code needs a number from 0 to 65535"},
    {"[entries]\n0 0 1 1 0 0 1 1 1 1 40000\n", "9: an item's PAGE needs a number from -32768 to 32767"},
    {"[entries]\n0 -40000 1 1 0 0 1 1 1 1 0\n", "9: an item's Y needs a number from -32768 to 32767"},
    {"[entries]\n0 0 1 1\n",
     "9: an item needs 11 numbers: X Y WIDTH HEIGHT XOFFSET YOFFSET CROPWIDTH CROPHEIGHT FULLWIDTH FULLHEIGHT PAGE"},
    // Pictures and waves are decoded whole when they are packed.
    {"[page]\nfile = cut.png\n", "9: cannot draw cut.png: the PNG's data is cut short"},
    {"[sprite s]\nfile = cut.png\n", "9: cannot draw cut.png: the PNG's data is cut short"},
    {"[page]\nfile = big.png\n",
     "9: cannot draw big.png: the PNG is 30000 x 30000 pixels: the player draws pictures of 1 to 16384 pixels a side"},
    {"[page]\nfile = float.wav\n",
     "9: cannot draw float.wav: it is no picture the player decodes (PNG, JPEG, BMP, GIF or DDS)"},
    {"[sound s]\nfile = float.wav\n", "9: cannot play float.wav: only 8- and 16-bit PCM waves play"},
    {"[sound s]\nfile = cut.wav\n",
     "9: cannot play cut.wav: the wave is cut short: its header gives more bytes than the file has"},
    {"[sound s]\nfile = dot.png\n", ""},  // not a .wav name: the file is only the record's text
    {"[sound snd_file]\nfile = stereo8.wav\n", "", "show_debug_message(string(sound_exists(snd_file)))", "1"},
    // Without [font_codes] position i of the code table holds i, so font_add_sprite maps the
    // strip's 59 frames to the characters from the space on: 59 glyphs, the last code 32 + 59.
    {"[sprite spr_glyphs]\nfile = glyphs.png\nframes = 59\n", "",
     "show_debug_message(string(font_get_last(font_add_sprite(spr_glyphs, 32, 0, 1))))", "91"},
};

TEST_F(ResourceValues, EachValueIsRefusedWithItsLineOrPlaysAsWritten) {
    WriteFiles();
    std::string said;
    ASSERT_EQ(PackCode(kHead, &said, "game"), 0) << said;
    const std::string before = ReadAll(dir.path + "/game.win");
    std::string packed, report;
    play::Lines expected;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.sections);
        said.clear();
        if (!row.message.empty()) {
            EXPECT_EQ(PackCode(kHead + row.sections, &said, "game"), 1);
            EXPECT_EQ(said, "tavpack: " + dir.path + "/game.txt:" + row.message + "\n");
            EXPECT_TRUE(ReadAll(dir.path + "/game.win") == before) << "the old game file is kept whole";
            continue;
        }
        EXPECT_EQ(PackCode(kHead + row.sections, &said, "other"), 0) << said;
        if (row.report.empty()) continue;
        packed += row.sections;
        report += row.report + "\n";
        expected.push_back(row.shown);
    }
    // Every row that packs, in one game that starts in a room of its own with the reporter: the
    // player loads it and reads each value back.
    std::string played = kHead + packed + "[script report]\n" + report + "game_end()\n" +
                         "[object o]\nevent_source = 0 0 \"report()\"\n[room r2]\ninstance = 0 0 o 100001\n";
    played.replace(played.find("room_order = r\n"), 15, "room_order = r2 r\n");
    const std::string game = Pack(played, "played");
    ExpectLinesOnBothExecutors(game, expected);
}

}  // namespace
