#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Base/IniFile.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/IO_Http.h"
#include "Files/IO/IO_Main.h"

#include "Files/Function/InputQuery.h"
#include "Port/Ui/Ui.h"

namespace fs = std::filesystem;

namespace {

// Every test starts from a fresh module with no services and no record file.
class Input : public ::testing::Test {
protected:
    void SetUp() override {
        IO_Finish();
        IO_SetServices({});
        IO_SetRecordPlayback(false, false, nullptr);
        IO_Init();
        IO_StartStep();  // the first latch of a run takes the current state as the pending one
    }
    void TearDown() override {
        IO_Finish();
        IO_SetServices({});
    }
};

// Feeds one step's messages: "D65" key down, "U65" key up, "C97" character, "M1" button
// down, "m1" button up, "W+" / "W-" wheel, "P10,20" pointer.
void Feed(const std::string& events) {
    std::istringstream in(events);
    std::string ev;
    while (in >> ev) {
        const char kind = ev[0];
        const std::string arg = ev.substr(1);
        switch (kind) {
        case 'D': IO_OnKeyDown(std::stoi(arg)); break;
        case 'U': IO_OnKeyUp(std::stoi(arg)); break;
        case 'C': IO_OnChar(static_cast<uint16_t>(std::stoi(arg))); break;
        case 'M': IO_OnMouseDown(std::stoi(arg), 0, 0); break;
        case 'm': IO_OnMouseUp(std::stoi(arg)); break;
        case 'W': {
            int32_t handled = 0;
            if (arg == "+") IO_OnWheelUp(0, 0, 0, &handled);
            else IO_OnWheelDown(0, 0, 0, &handled);
            EXPECT_EQ(handled, 1);
            break;
        }
        case 'P': {
            size_t comma = arg.find(',');
            IO_SetPendingPointer(std::stoi(arg.substr(0, comma)), std::stoi(arg.substr(comma + 1)));
            break;
        }
        default: FAIL() << "bad event " << ev;
        }
    }
}

std::string Keys(bool (*check)(int32_t)) {
    std::string out;
    for (int k = -1; k <= 256; ++k)
        if (check(k)) out += (out.empty() ? "" : ",") + std::to_string(k);
    return out;
}

std::string Buttons(bool (*check)(int32_t, int32_t)) {
    std::string out;
    for (int d = -1; d <= 5; ++d)
        for (int b = 0; b <= 4; ++b)
            if (check(b, d)) out += (out.empty() ? "" : ",") + std::to_string(d) + ":" + std::to_string(b);
    return out;
}

TEST_F(Input, KeySequencesLatchOncePerStep) {
    struct Step { const char* events; const char* down; const char* pressed; const char* released; int key, last; };
    struct Sequence { const char* name; std::vector<Step> steps; };
    const Sequence sequences[] = {
        {"held key", {{"D65", "65", "65", "", 65, 65},
                      {"D65 D65", "65", "", "", 65, 65},  // auto-repeat: no second press
                      {"", "65", "", "", 65, 65},
                      {"U65", "", "", "65", 0, 65},
                      {"", "", "", "", 0, 65}}},
        {"tap between steps", {{"D66 U66", "", "66", "66", 0, 66}, {"", "", "", "", 0, 66}}},
        {"two keys", {{"D65 D66", "65,66", "65,66", "", 66, 66},
                      {"U65", "66", "", "65", 66, 66},
                      {"U66 D67", "67", "67", "66", 67, 67}}},
        {"release and press again in one step", {{"D70", "70", "70", "", 70, 70},
                                                 {"U70 D70", "70", "70", "70", 70, 70}}},
        {"codes outside the keyboard", {{"D256 D-1 D99999 U-7", "", "", "", 0, 0}}},
        {"all 256 codes", {{"D0 D255", "0,255", "0,255", "", 255, 255}, {"U0 U255", "", "", "0,255", 0, 255}}},
    };
    for (const Sequence& seq : sequences) {
        IO_Clear();
        IO_StartStep();
        int n = 0;
        for (const Step& s : seq.steps) {
            Feed(s.events);
            IO_StartStep();
            SCOPED_TRACE(std::string(seq.name) + ", step " + std::to_string(++n));
            EXPECT_EQ(Keys(IO_CheckKeyDown), s.down);
            EXPECT_EQ(Keys(IO_CheckKeyPressed), s.pressed);
            EXPECT_EQ(Keys(IO_CheckKeyReleased), s.released);
            EXPECT_EQ(IO_GetKeyboardKey(), s.key);
            EXPECT_EQ(IO_GetKeyboardLastKey(), s.last);
        }
    }
}

TEST_F(Input, KeyMapAndKeySetters) {
    IO_SetKeyMap(90, 65);    // Z types as A
    IO_SetKeyMap(91, 300);   // a map to no key
    IO_SetKeyMap(92, -4);
    IO_SetKeyMap(-1, 65);    // ignored
    EXPECT_EQ(IO_GetKeyMap(90), 65);
    EXPECT_EQ(IO_GetKeyMap(400), 400);
    Feed("D90 D91 D92");
    IO_StartStep();
    EXPECT_EQ(Keys(IO_CheckKeyDown), "65");
    IO_ResetKeyMap();
    EXPECT_EQ(IO_GetKeyMap(90), 90);

    // Setting the last key lasts until the next latch, which then shows no key at all.
    IO_SetKeyboardLastKey(66);
    EXPECT_EQ(IO_GetKeyboardLastKey(), 66);
    IO_StartStep();
    EXPECT_EQ(IO_GetKeyboardLastKey(), 0);
    EXPECT_EQ(IO_GetKeyboardKey(), 0);
    IO_SetKeyboardKey(300);
    IO_SetKeyboardLastKey(-1);
    EXPECT_EQ(IO_GetKeyboardKey(), 0);
    IO_SetKeyboardKey(12);
    EXPECT_EQ(IO_GetKeyboardKey(), 12);

    Feed("D65");
    IO_StartStep();
    IO_ClearKey(65);
    EXPECT_FALSE(IO_CheckKeyDown(65));
    IO_StartStep();
    EXPECT_FALSE(IO_CheckKeyDown(65)) << "the pending flag is cleared too";
}

TEST_F(Input, MouseSequencesAndSetters) {
    struct Step { const char* events; const char* down; const char* pressed; const char* released; int button, last; bool up, dn; };
    const Step steps[] = {
        {"M1", "0:1", "0:1", "", 1, 1, false, false},
        {"M1 W+", "0:1", "", "", 1, 1, true, false},
        {"M2 m1", "0:2", "0:2", "0:1", 0, 2, false, false},
        {"W-", "0:2", "", "", 0, 2, false, true},
        {"m2 M3 m3 M0 M4 m9", "", "", "0:2,0:3", 0, 3, false, false},  // the release cancels the press
    };
    IO_StartStep();
    for (const Step& s : steps) {
        Feed(s.events);
        IO_StartStep();
        SCOPED_TRACE(s.events);
        EXPECT_EQ(Buttons(IO_CheckMouseDown), s.down);
        EXPECT_EQ(Buttons(IO_CheckMousePressed), s.pressed);
        EXPECT_EQ(Buttons(IO_CheckMouseReleased), s.released);
        EXPECT_EQ(IO_GetMouseButton(0), s.button);
        EXPECT_EQ(IO_GetMouseLastButton(0), s.last);
        EXPECT_EQ(IO_CheckWheelUp(0), s.up);
        EXPECT_EQ(IO_CheckWheelDown(0), s.dn);
    }
    IO_SetMouseButton(2, 0);
    IO_SetMouseButton(0, 0);  // 0 is not stored
    IO_SetMouseButton(1, 5);
    IO_SetMouseLastButton(3, 4);
    EXPECT_EQ(IO_GetMouseButton(0), 2);
    EXPECT_EQ(IO_GetMouseButton(5), 0);
    EXPECT_EQ(IO_GetMouseLastButton(4), 3);
    EXPECT_EQ(IO_GetMouseLastButton(-1), 0);

    Feed("P300,200");
    EXPECT_EQ(IO_GetPointerX(), 0) << "the pointer moves at the latch";
    IO_StartStep();
    EXPECT_EQ(IO_GetPointerX(), 300);
    EXPECT_EQ(IO_GetDevicePointerY(0), 200);
    EXPECT_EQ(IO_GetDevicePointerX(7), 0);

    Feed("M1");
    IO_StartStep();
    IO_ClearMouseButton(1, 0);
    IO_StartStep();
    EXPECT_FALSE(IO_CheckMouseDown(1, 0));
}

TEST_F(Input, KeyboardStringEditing) {
    auto typed = [](const std::string& start, const std::vector<uint16_t>& chars) {
        IO_SetKeyboardString(start.c_str());
        for (uint16_t c : chars) IO_OnChar(c);
        IO_StartStep();
        return std::string(IO_GetKeyboardString());
    };
    const std::string full1023(1023, 'x');
    struct Case { std::string start; std::vector<uint16_t> chars; std::string result; };
    const Case cases[] = {
        {"", {'a', 'b', 'c'}, "abc"},
        {"abc", {8}, "ab"},
        {"ab", {8, 8, 8, 8, 'z'}, "z"},
        {"", {8}, ""},
        {"a", {9, 13, 27, 10}, "a"},  // control characters are never added
        {"\xC3\xA9t\xC3\xA9", {0x20AC}, "\xC3\xA9t\xC3\xA9\xE2\x82\xAC"},
        {full1023.substr(0, 1022) + "q", {'y'}, "qy"},  // the 1024th character
        {full1023.substr(0, 1022) + "q", {'y', 'z', 8}, "qy"},
    };
    for (const Case& c : cases) EXPECT_EQ(typed(c.start, c.chars), c.result) << c.start.size();

    // Typing into a string of 1022 characters fills it to 1023, the next keeps the last two.
    IO_SetKeyboardString(std::string(1022, 'k').c_str());
    IO_OnChar('L');
    IO_StartStep();
    EXPECT_EQ(std::strlen(IO_GetKeyboardString()), 1023u);
    IO_OnChar('M');
    IO_StartStep();
    EXPECT_STREQ(IO_GetKeyboardString(), "LM");

    // At most 1024 characters are taken; three-byte characters fill the whole buffer.
    std::string euros;
    for (int i = 0; i < 1100; ++i) euros += "\xE2\x82\xAC";
    IO_SetKeyboardString(euros.c_str());
    EXPECT_EQ(std::string(IO_GetKeyboardString()), euros.substr(0, 1024 * 3));
    IO_SetKeyboardString(nullptr);
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    IO_SetKeyboardString("\xC3");  // cut short by the terminator
    EXPECT_STREQ(IO_GetKeyboardString(), "\xC3\x80");

    // The last character keeps only its low byte; the setter sign-extends its byte.
    IO_OnChar(0x20AC);
    IO_StartStep();
    EXPECT_EQ(IO_GetKeyboardLastChar(), 0xAC);
    IO_SetKeyboardLastChar('\xE9');
    EXPECT_EQ(IO_GetKeyboardLastChar(), 0xFFE9);
    IO_OnChar('a');
    IO_StartStep();
    EXPECT_EQ(IO_GetKeyboardLastChar(), 0xFF61) << "the latch replaces only the low byte";

    // Typed text shows at the latch, and IO_Clear empties everything.
    IO_SetKeyboardString("pre");
    IO_OnChar('!');
    EXPECT_STREQ(IO_GetKeyboardString(), "pre");
    IO_Clear();
    IO_StartStep();
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(IO_GetKeyboardLastChar(), 0);
}

// ---- recording and playback ----

struct Snapshot {
    std::string down, pressed, released, mdown, mpressed, mreleased, text;
    int key, last, button, lastButton, px, py, dx, dy, cx, cy;
    bool up, dn;
    uint16_t lastChar;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take() {
    return Snapshot{Keys(IO_CheckKeyDown), Keys(IO_CheckKeyPressed), Keys(IO_CheckKeyReleased),
                    Buttons(IO_CheckMouseDown), Buttons(IO_CheckMousePressed), Buttons(IO_CheckMouseReleased),
                    IO_GetKeyboardString(), IO_GetKeyboardKey(), IO_GetKeyboardLastKey(), IO_GetMouseButton(0),
                    IO_GetMouseLastButton(0), IO_GetPointerX(), IO_GetPointerY(), IO_GetDevicePointerX(0),
                    IO_GetDevicePointerY(0), IO_GetCursorX(), IO_GetCursorY(), IO_CheckWheelUp(0),
                    IO_CheckWheelDown(0), IO_GetKeyboardLastChar()};
}

int32_t g_cursor = 0;
void FakeCursor(int32_t* x, int32_t* y) {
    *x = 1000 + g_cursor;
    *y = -5 - g_cursor;
    ++g_cursor;
}

class Recording : public Input {
protected:
    void SetUp() override {
        Input::SetUp();
        char tmpl[] = "/tmp/tav_record_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        file = dir + "/run.rec";
    }
    void TearDown() override {
        Input::TearDown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void StartPlayback() {
        IO_Finish();
        IO_SetRecordPlayback(false, true, file.c_str());
        IO_Init();
    }
    // (Playback never latches, so nothing is lost at its start.)
    void WriteBytes(const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string dir, file;
};

TEST_F(Recording, RecordedRunPlaysBackToTheSameStates) {
    const char* steps[] = {"D8 C7", "D65 C97 P10,20", "M1 W+ C98", "D16 U65 C8 P640,480", "", "m1 M3 W- C233",
                           "U16 D255 U255 C9", "m3 P65535,1"};
    const int n = static_cast<int>(std::size(steps));
    g_cursor = 0;
    IO_SetServices(IO_Services{FakeCursor});
    IO_Finish();
    IO_SetRecordPlayback(true, false, file.c_str());
    IO_Init();
    std::vector<Snapshot> recorded;
    for (const char* s : steps) {
        Feed(s);
        IO_StartStep();
        recorded.push_back(Take());
    }
    IO_Finish();
    EXPECT_EQ(fs::file_size(file), static_cast<uintmax_t>(n) * kIO_RecordSize);

    // The first latch of a run drops what came before it, so the first record is empty.
    // Field positions of the second: last char, string, keys, cursor and pointer.
    FILE* f = std::fopen(file.c_str(), "rb");
    std::vector<uint8_t> rec(kIO_RecordSize);
    ASSERT_EQ(std::fread(rec.data(), 1, rec.size(), f), rec.size());
    EXPECT_EQ(std::vector<uint8_t>(rec.begin(), rec.begin() + 2923), std::vector<uint8_t>(2923, 0));
    EXPECT_EQ(rec[2923], 0xE8) << "only the cursor was taken";
    ASSERT_EQ(std::fread(rec.data(), 1, rec.size(), f), rec.size());
    std::fclose(f);
    EXPECT_EQ(rec[0], 'a');
    EXPECT_EQ(rec[2], 'a');
    EXPECT_EQ(rec[4], 0);
    EXPECT_EQ(rec[2052], 65);
    EXPECT_EQ(rec[2056], 65);
    EXPECT_EQ(rec[2060 + 65], 1);
    EXPECT_EQ(rec[2572 + 65], 1);
    EXPECT_EQ(rec[2316 + 65], 0);
    EXPECT_EQ(rec[2923] | rec[2924] << 8, 1001);
    EXPECT_EQ(rec[2927], 0xFA);  // -6, little-endian
    EXPECT_EQ(rec[2931], 10);
    EXPECT_EQ(rec[2935], 20);

    // Playback ignores live messages, and past the end keeps the last levels.
    StartPlayback();
    for (int i = 0; i < n; ++i) {
        Feed("D40 M2 C120");
        IO_StartStep();
        EXPECT_EQ(Take(), recorded[i]) << "step " << i;
    }
    IO_StartStep();
    IO_StartStep();
    Snapshot after = Take();
    EXPECT_EQ(after.down, recorded.back().down);
    EXPECT_EQ(after.pressed, "");
    EXPECT_EQ(after.mreleased, "");
    EXPECT_EQ(after.px, 65535);
}

TEST_F(Recording, BothOptionsMeanPlaybackAndAMissingFileMeansClearedInput) {
    IO_Finish();
    IO_SetRecordPlayback(true, true, (dir + "/absent.rec").c_str());
    IO_Init();
    Feed("D65 M1");
    IO_StartStep();
    EXPECT_FALSE(IO_CheckKeyDown(65));
    EXPECT_FALSE(IO_CheckMouseDown(1, 0));
    EXPECT_FALSE(fs::exists(dir + "/absent.rec")) << "nothing is recorded";
}

TEST_F(Recording, HostilePlaybackRecordsAreClamped) {
    std::vector<uint8_t> rec(kIO_RecordSize, 0xFF);  // no string terminator, every flag 0xFF
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) rec[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    for (size_t i = 2; i < 2052; i += 2) {
        rec[i] = 'A';
        rec[i + 1] = 0;
    }
    put32(2052, 0x7FFFFFFF);
    put32(2056, 0x80000000);
    for (int d = 0; d < 5; ++d) {
        put32(2828 + 4 * d, 4);
        put32(2848 + 4 * d, static_cast<uint32_t>(-3 * d - 1));
    }
    put32(2931, 0x80000000);
    std::vector<uint8_t> bytes = rec;
    bytes.insert(bytes.end(), rec.begin(), rec.begin() + 100);  // a record cut short
    WriteBytes(bytes);

    StartPlayback();
    IO_StartStep();
    EXPECT_EQ(IO_GetKeyboardLastKey(), 0);
    EXPECT_EQ(IO_GetKeyboardKey(), 0);
    EXPECT_TRUE(IO_CheckKeyDown(255));
    for (int d = 0; d < 5; ++d) {
        EXPECT_EQ(IO_GetMouseLastButton(d), 0);
        EXPECT_EQ(IO_GetMouseButton(d), 0);
        EXPECT_TRUE(IO_CheckMouseReleased(3, d));
    }
    EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1024, 'A'));
    EXPECT_EQ(IO_GetPointerX(), INT32_MIN);
    // The short record reaches the last character and part of the string only.
    IO_SetKeyboardString("kept");
    IO_StartStep();
    EXPECT_EQ(IO_GetKeyboardLastChar(), 0xFFFF);
    EXPECT_STREQ(IO_GetKeyboardString(), "kept");
    EXPECT_TRUE(IO_CheckKeyDown(255));
}

TEST_F(Recording, RandomPlaybackBytesKeepTheStateInRange) {
    std::mt19937 rng(1234);
    std::vector<uint8_t> bytes(kIO_RecordSize * 40 + 77);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    WriteBytes(bytes);
    StartPlayback();
    for (int step = 0; step < 45; ++step) {
        Feed("C65 C8");  // live typing still edits the pending string
        IO_StartStep();
        EXPECT_GE(IO_GetKeyboardKey(), 0);
        EXPECT_LT(IO_GetKeyboardKey(), 256);
        EXPECT_GE(IO_GetKeyboardLastKey(), 0);
        EXPECT_LT(IO_GetKeyboardLastKey(), 256);
        for (int d = 0; d < 5; ++d) {
            EXPECT_GE(IO_GetMouseButton(d), 0);
            EXPECT_LE(IO_GetMouseButton(d), 3);
        }
        EXPECT_LE(std::strlen(IO_GetKeyboardString()), 1024u * 3);
    }
}

// ---- virtual buttons ----

// Writes an options file and parses it (the INI files read names as given here).
std::string WriteIni(const std::string& text) {
    char tmpl[] = "/tmp/tav_options_XXXXXX";
    int fd = mkstemp(tmpl);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    return tmpl;
}

bool FakeConstant(const char* name, double* value) {
    static const std::map<std::string, double> constants = {
        {"vk_left", 37}, {"vk_big", 300.7}, {"mb_left", 1}, {"mb_right", 2}, {"mb_any", -1}};
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = constants.find(lower);
    if (it == constants.end()) return false;
    *value = it->second;
    return true;
}

void GameSize640(int32_t* w, int32_t* h) { *w = 640, *h = 480; }
void BackBuffer1280(int32_t* w, int32_t* h) { *w = 1280, *h = 960; }

TEST_F(Input, VirtualButtonNamesAndTheOptionsFile) {
    IO_Services sv;
    sv.findConstant = FakeConstant;
    IO_SetServices(sv);
    struct Case { const char* text; int key, button; };
    const Case cases[] = {{"VK_LEFT", 37, 0}, {"VK_BIG", 44, 0}, {"VK_NONE", 0, 0}, {"MB_LEFT", 0, 1},
                          {"MB_ANY", 0, 255}, {"MB_NONE", 0, 0}, {" A", 0, 0}, {"\tA", 0, 0},
                          {"A", 65, 0}, {"\xE9x", 0xE9, 0}, {"", 0, 0}, {nullptr, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(IO_ParseVirtualKeyName(c.text), c.key) << (c.text ? c.text : "null");
        EXPECT_EQ(IO_ParseVirtualButtonName(c.text), c.button) << (c.text ? c.text : "null");
    }

    // A hostile button count makes 128 records and stops reading sections.
    const std::string path = WriteIni(
        "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2000000000\nTEXTURE = buttons.png\n"
        "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nKEY=VK_LEFT\n"
        "[IO_BUTTON_1]\nX=0\nY=0\nW=5\nH=5\nKEY=MB_LEFT\nBUTTON=MB_RIGHT\n");
    {
        IniFile ini(path.c_str(), false);
        IO_LoadVirtualButtons(ini);
    }
    unlink(path.c_str());
    EXPECT_STREQ(IO_GetVirtualButtonTexture(), "buttons.png");
    EXPECT_EQ(IO_FindFreeVirtualButton(), nullptr);
    const VirtualButton* b = IO_GetVirtualButton(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->flags, 1);
    EXPECT_EQ(b->right, 40);
    EXPECT_EQ(b->bottom, 60);
    EXPECT_EQ(b->key, 37);
    EXPECT_EQ(IO_GetVirtualButton(1)->button, 2);
    EXPECT_EQ(IO_GetVirtualButton(1)->key, 0);
    EXPECT_EQ(IO_GetVirtualButton(127)->slot, 127);
    EXPECT_EQ(IO_GetVirtualButton(128), nullptr);
    IO_DeleteVirtualButton(5);
    EXPECT_EQ(IO_FindFreeVirtualButton(), IO_GetVirtualButton(5));
}

TEST_F(Input, TouchesDriveKeysAndButtonsOfTheFirst32Records) {
    IO_Services sv;
    sv.getGameSize = GameSize640;
    sv.getBackBufferSize = BackBuffer1280;
    IO_SetServices(sv);
    IO_ClearVirtualButtonFlags();
    for (int i = 0; i < 40; ++i) {
        VirtualButton* b = IO_GetVirtualButton(i);
        ASSERT_NE(b, nullptr);
        *b = VirtualButton{1, static_cast<int16_t>(i), 10, 10, 110, 60, 100, 50, 0, 0, 0, 0};
        if (i == 0) b->key = 'A';
        else if (i == 1) b->button = 2;
        else if (i == 2) b->key = 9999;  // a key outside the keyboard drives nothing
        else b->key = 'Z';               // positions 32 and above have no bit
        if (i >= 3 && i < 32) b->flags = 0;
    }
    auto touch = [](int x, int y) {
        IO_TouchPoint* t = IO_GetTouchPoints();
        t[0] = IO_TouchPoint{0x80000000u, x, y, {0, 0}};
    };
    touch(40, 40);  // (20, 20) in the game
    IO_StartStep();
    EXPECT_TRUE(IO_CheckKeyPressed('A'));
    EXPECT_FALSE(IO_CheckKeyDown('A'));
    EXPECT_TRUE(IO_CheckMousePressed(2, 0));
    EXPECT_FALSE(IO_CheckKeyPressed('Z'));
    EXPECT_EQ(IO_GetTouchPoints()[0].state, 0u);
    touch(218, 118);
    IO_StartStep();
    EXPECT_TRUE(IO_CheckKeyDown('A'));
    EXPECT_FALSE(IO_CheckKeyPressed('A'));
    IO_StartStep();
    EXPECT_TRUE(IO_CheckKeyReleased('A'));
    EXPECT_TRUE(IO_CheckMouseReleased(2, 0));
    touch(220, 40);  // x 110 is the right edge: outside
    IO_StartStep();
    EXPECT_FALSE(IO_CheckKeyPressed('A'));
}

std::vector<IO_TexturedVertex> g_vertices;
std::string g_calls;
void* FakeAlloc(int32_t type, void* texture, int32_t stride, int32_t n) {
    g_calls += "alloc(" + std::to_string(type) + "," + (texture ? "tex" : "none") + "," + std::to_string(stride) +
               "," + std::to_string(n) + ")";
    g_vertices.assign(static_cast<size_t>(n), IO_TexturedVertex{});
    return g_vertices.data();
}

TEST_F(Input, ShownButtonsDrawAsTwoTrianglesInTheOverlay) {
    IO_Services sv;
    sv.getGameSize = GameSize640;
    sv.getBackBufferSize = BackBuffer1280;
    sv.allocVertices = FakeAlloc;
    IO_SetServices(sv);
    g_calls.clear();
    IO_ClearVirtualButtonFlags();
    VirtualButton* b = IO_FindFreeVirtualButton();
    *b = VirtualButton{1, b->slot, 10, 20, 110, 70, 100, 50, 0, 0, 'A', 0};
    IO_DrawVirtualButtons();
    EXPECT_EQ(g_calls, "") << "a button that is not shown draws nothing";
    b->flags = 3;
    IO_DrawVirtualButtons();
    EXPECT_EQ(g_calls, "alloc(4,none,24,6)");
    ASSERT_EQ(g_vertices.size(), 6u);
    const float expect[6][2] = {{20, 40}, {220, 40}, {220, 140}, {220, 140}, {20, 140}, {20, 40}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(g_vertices[i].x, expect[i][0]);
        EXPECT_FLOAT_EQ(g_vertices[i].y, expect[i][1]);
        EXPECT_FLOAT_EQ(g_vertices[i].z, 0.5f);
        EXPECT_EQ(g_vertices[i].colour, 0xFFFFFFFFu);
    }
}

// ---- the login record ----

std::string MapText(int32_t map) {
    std::string text;
    const CDS_Map* m = DsSlots_Map(map);
    for (const char* key : {"id", "username", "password", "status"}) {
        const DsValue k{VALUE_STRING, 0, const_cast<char*>(key), 0};
        const CDS_MapEntry* e = m ? m->Find(&k) : nullptr;
        if (e) text += std::string(key) + "=" + (e->valueText ? e->valueText : std::to_string(int(e->valueReal))) + ";";
    }
    return text;
}

TEST_F(Input, AFinishedLoginDialogBecomesOneAsyncRecord) {
    IO_Services sv;
    IO_SetServices(sv);
    // The login dialog answered through its seam: 0 leaves it open, else the button pressed.
    struct Case { int button; int posted; const char* map; };
    const Case cases[] = {{0, 0, ""}, {kUiOk, 1, "id=4;username=ann;password=pw;status=1;"},
                          {kUiCancel, 1, "id=4;username=ann;password=pw;status=-1;"}};
    for (const Case& c : cases) {
        Ui_SetResponder([&](UiForm&) { return c.button; });
        ASSERT_TRUE(InputQuery_LoginOpen("ann", "pw", 4));
        InputQuery_LoginFrame();
        IO_StartStep();
        IO_StartStep();  // a step that ended before the dispatch: the answer is not posted again
        ASSERT_EQ(AsyncEvents_Count(), c.posted) << c.button;
        if (!c.posted) continue;
        // The record's routine builds the map from the answer; the dialog then forgets it.
        int32_t map = -1;
        EXPECT_EQ(IO_LoginResultProcess(nullptr, nullptr, &map), 63);
        EXPECT_EQ(MapText(map), c.map);
        EXPECT_EQ(InputQuery_LoginState()->status, 0);
        EXPECT_STREQ(InputQuery_LoginState()->password, "") << "forgotten once delivered";
        DataStructures_FreeAll();
        // The game step's dispatch takes the record and frees the event's map after it.
        AsyncEvents_Dispatch();
        EXPECT_EQ(AsyncEvents_Count(), 0);
        EXPECT_EQ(DsSlots_Map(0), nullptr) << "the event's map is freed after it";
        IO_StartStep();
        EXPECT_EQ(AsyncEvents_Count(), 0) << "reported once";
    }
    Ui_SetResponder(nullptr);
    InputQuery_LoginDelivered();
    DataStructures_FreeAll();
}

}  // namespace
