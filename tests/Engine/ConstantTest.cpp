// The constant table and the resolution of bare names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Class.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MemoryManager.h"
#include "Port/Dialogs/Dialogs.h"

namespace {
// Name tables of the resource kinds that have no table of their own yet.
struct Named {
    const char* name;
    int32_t index;
};
// The scan is linear and case-sensitive, so the first of two equal names wins, and -1 reports that
// this kind has no such name.
int32_t Find(const std::vector<Named>& t, const char* name) {
    for (const Named& n : t)
        if (!std::strcmp(n.name, name)) return n.index;
    return -1;
}
// The lookups installed by SetUp capture nothing and read these tables at the moment of the call,
// so a test can fill them after SetUp has run. They outlive the fixture, so a test that fills them
// has to empty them again or its names reach the next test.
std::vector<Named> g_sprites, g_sounds, g_backgrounds, g_paths, g_fonts, g_timelines, g_scripts;

class Constants : public ::testing::Test {
protected:
    // The constant table is shared by the whole process, so it is emptied before the built-ins go
    // in; otherwise entries left by an earlier test would shift the indices and the count that the
    // tests check.
    void SetUp() override {
        Code_Constant_Free();
        Code_Constant_AddBuiltIns();
        Code_Error_Reset();
        Code_Error_SetOptions(false, false);
        // The responder captures this fixture, which is why TearDown has to remove it before the
        // fixture is destroyed. Messages are collected in the order in which they are raised.
        Dialogs_SetResponder([this](const DialogRequest& r) {
            messages.push_back(r.text);
            return 0;
        });
        Code_Constant_SetResourceLookup(RES_SPRITE, [](const char* n) { return Find(g_sprites, n); });
        Code_Constant_SetResourceLookup(RES_SOUND, [](const char* n) { return Find(g_sounds, n); });
        Code_Constant_SetResourceLookup(RES_BACKGROUND, [](const char* n) { return Find(g_backgrounds, n); });
        Code_Constant_SetResourceLookup(RES_PATH, [](const char* n) { return Find(g_paths, n); });
        Code_Constant_SetResourceLookup(RES_FONT, [](const char* n) { return Find(g_fonts, n); });
        Code_Constant_SetResourceLookup(RES_TIMELINE, [](const char* n) { return Find(g_timelines, n); });
        Code_Constant_SetResourceLookup(RES_SCRIPT, [](const char* n) { return Find(g_scripts, n); });
    }
    void TearDown() override {
        Dialogs_SetResponder(nullptr);
        for (int k = 0; k < RES_KIND_COUNT; ++k) Code_Constant_SetResourceLookup(k, nullptr);
        // ResolutionOrder expects its object and its room to get index 0, which needs both tables
        // to be empty when a test begins.
        Object_FreeAll();
        Room_FreeAll();
        Code_Constant_Free();
    }
    // What a bare name compiles to: "=<value>" for a constant, "var" for a variable.
    static std::string Compiled(const char* name) {
        CCode c(name, true);
        // The compile error becomes part of the returned text, so a failed comparison shows the
        // reason and not just a mismatch.
        if (!c.Compile("t")) return std::string("ERR ") + Code_Error_PendingText();
        if (c.Kind() != CODE_CONSTANT) return "var";
        const ScriptValue* v = c.Constant();
        if (v->kind == VALUE_STRING) return std::string("='") + ScriptValue_Text(v) + "'";
        char b[64];
        // Seventeen significant digits tell any two doubles apart, while a whole value still
        // prints without a point: 37 gives "=37".
        std::snprintf(b, sizeof b, "=%.17g", v->val);
        return b;
    }
    std::vector<std::string> messages;
};
}  // namespace

TEST_F(Constants, BuiltInsAndPlatformConstantsInOrder) {
    // The indices 0 to 319 hold the 320 built-ins and 320 to 345 the 26 platform constants, 346 in
    // all. Index 346 is thus the first one past the end and must give a null name.
    ASSERT_EQ(Code_Constant_Count(), 346);
    EXPECT_STREQ(Code_Constant_Name(0), "self");
    EXPECT_STREQ(Code_Constant_Name(319), "audio_falloff_exponent_distance_clamped");
    EXPECT_STREQ(Code_Constant_Name(320), "os_win32");
    EXPECT_STREQ(Code_Constant_Name(345), "leaderboard_type_time_mins_secs");
    EXPECT_EQ(Code_Constant_Name(346), nullptr);
    // Values are compared exactly, so pi is the number rounded to a 32-bit float, not the nearest
    // double. Colours hold red in the lowest byte: c_orange is 255 + 160 * 256 + 64 * 65536 =
    // 4235519.
    struct Case {
        const char* name;
        double value;
    } cases[] = {
        {"self", -1}, {"noone", -4}, {"global", -5}, {"local", -7}, {"true", 1},
        {"pi", 3.1415927410125732}, {"pr_trianglefan", 6}, {"c_aqua", 16776960}, {"c_silver", 12632256},
        {"c_orange", 4235519}, {"bm_zero", 1}, {"bm_src_alpha_sat", 11}, {"se_equalizer", 64},
        {"fa_bottom", 2}, {"mb_any", -1}, {"vk_return", 13}, {"vk_f12", 123}, {"vk_numpad9", 105},
        {"vk_ralt", 165}, {"ev_keyrelease", 10}, {"ev_joystick1_button8", 28}, {"ev_joystick2_button1", 36},
        {"ev_global_middle_release", 58}, {"ev_mouse_wheel_down", 61}, {"ev_user15", 25},
        {"ev_close_button", 30}, {"ev_step_end", 2}, {"dll_stdcall", 1}, {"fa_archive", 32},
        {"cr_beam", -4}, {"cr_size_nesw", -6}, {"cr_size_all", -22}, {"pt_shape_snow", 13},
        {"ps_change_motion", 2}, {"ef_snow", 11}, {"display_portrait", 1}, {"phy_joint_angle", 8},
        {"phy_joint_motor_speed", 7}, {"phy_joint_length_2", 16}, {"phy_debug_render_collision_pairs", 64},
        {"audio_falloff_exponent_distance_clamped", 6}, {"os_windows", 0}, {"os_linux", 6},
        {"device_ios_unknown", -1}, {"browser_not_a_browser", -1}, {"browser_opera", 6},
        {"of_challenge_tie", 2}, {"leaderboard_type_time_mins_secs", 1},
    };
    for (const Case& c : cases) {
        ScriptValue v{};
        ASSERT_TRUE(Code_Constant_Resolve(c.name, &v)) << c.name;
        EXPECT_EQ(v.kind, VALUE_REAL) << c.name;
        EXPECT_EQ(v.val, c.value) << c.name;
    }
    // No cursor constant has -5, and every built-in is a real.
    for (int32_t i = 0; i < Code_Constant_Count(); ++i) {
        EXPECT_EQ(Code_Constant_Value(i)->kind, VALUE_REAL) << Code_Constant_Name(i);
        if (!std::strncmp(Code_Constant_Name(i), "cr_", 3)) {
            EXPECT_NE(Code_Constant_Value(i)->val, -5);
        }
    }
}

TEST_F(Constants, ResolutionOrder) {
    int32_t obj = Object_Add();
    CObject* o = Object_Lookup(obj);
    // The object owns its name, so the old one is released and the new one is a copy from the same
    // allocator, not a pointer to the literal.
    MEM_FREE(o->name);
    o->name = MEM_STRDUP("shared");
    ASSERT_EQ(Room_Add(), 0);  // named __newroom0
    // Several names stand in two tables with different numbers, so the compiled value tells which
    // kind answered: spr_c_red gives 8 from the sprites, and would give 99 if sounds were asked
    // first.
    g_sprites = {{"shared", 7}, {"spr_c_red", 8}, {"c_red", 9}};
    g_sounds = {{"snd", 2}, {"spr_c_red", 99}};
    g_backgrounds = {{"bg", 3}};
    g_paths = {{"pth", 4}};
    g_fonts = {{"fnt", 5}};
    g_timelines = {{"tl", 6}, {"fnt", 60}};
    g_scripts = {{"scr", 11}, {"__newroom0", 12}};
    struct Case {
        const char* name;
        const char* compiled;
    } cases[] = {
        {"shared", "=0"},        // an object before a sprite of the same name
        {"c_red", "=9"},         // a sprite before a constant
        {"spr_c_red", "=8"},     // a sprite before a sound
        {"snd", "=2"},  {"bg", "=3"}, {"pth", "=4"},
        {"fnt", "=5"},           // a font before a time line
        {"tl", "=6"},
        {"scr", "=11"},          // a script name without ( is its index
        {"__newroom0", "=12"},   // a script before a room
        {"vk_left", "=37"},
        {"C_RED", "var"},        // case-sensitive
        {"VK_LEFT", "var"},
        {"no_such_name", "var"},
    };
    for (const Case& c : cases) EXPECT_EQ(Compiled(c.name), c.compiled) << c.name;
    // With the script gone, the same name falls through to the room, whose index is 0.
    g_scripts.clear();
    EXPECT_EQ(Compiled("__newroom0"), "=0");
    for (auto* t : {&g_sprites, &g_sounds, &g_backgrounds, &g_paths, &g_fonts, &g_timelines}) t->clear();
}

TEST_F(Constants, FindIgnoresCaseAndNewestWins) {
    // The next line dereferences the result, so a null has to end the test here.
    ASSERT_NE(Code_Constant_Find("C_RED"), nullptr);
    EXPECT_EQ(Code_Constant_Find("C_RED")->val, 255);
    EXPECT_EQ(Code_Constant_Find("Vk_Left")->val, 37);
    // One character too few and one too many both fail: the whole name is compared, not a prefix.
    EXPECT_EQ(Code_Constant_Find("vk_lef"), nullptr);
    EXPECT_EQ(Code_Constant_Find("vk_leftx"), nullptr);
    // From here two entries differ only in case. Find takes the newer one for either spelling,
    // while Resolve tells them apart.
    Code_Constant_AddString("VK_LEFT", "newer");
    EXPECT_STREQ(Code_Constant_Find("vk_left")->str, "newer");
    // Resolve compares exactly: the older entry still answers vk_left.
    EXPECT_EQ(Compiled("vk_left"), "=37");
    EXPECT_EQ(Compiled("VK_LEFT"), "='newer'");
}

TEST_F(Constants, IdentifierRule) {
    // A name needs at least one character, starts with a letter or an underscore and goes on with
    // letters, digits or underscores. Blanks are refused here even at the front; the trimming seen
    // in UserConstants is done by AddUser.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"", false}, {"a", true}, {"_x9", true}, {"A_b_C", true}, {"9a", false},
                 {"a b", false}, {"a-b", false}, {" a", false}, {"é", false}};
    for (const Case& c : cases) EXPECT_EQ(Code_Constant_IsIdentifier(c.text), c.ok) << c.text;
}

TEST_F(Constants, UserConstants) {
    // Blanks and tabs around the name are dropped, and the value is an expression whose result is
    // stored.
    EXPECT_TRUE(Code_Constant_AddUser("  spaced\t", "1 + 2"));
    EXPECT_EQ(Compiled("spaced"), "=3");
    EXPECT_TRUE(Code_Constant_AddUser("greeting", "'he' + \"llo\""));
    EXPECT_EQ(Compiled("greeting"), "='hello'");
    EXPECT_TRUE(Code_Constant_AddUser("c_red", "7"));
    EXPECT_EQ(Compiled("c_red"), "=7");
    // The product is 14 because c_red now means the newer entry, 7; the built-in 255 would give
    // 510.
    EXPECT_TRUE(Code_Constant_AddUser("twice", "c_red * 2"));  // earlier constants are known
    EXPECT_EQ(Compiled("twice"), "=14");
    EXPECT_TRUE(messages.empty());

    // The count is taken before the failures to show that a refused constant leaves no entry
    // behind.
    int32_t count = Code_Constant_Count();
    EXPECT_FALSE(Code_Constant_AddUser(" 1abc ", "1"));
    EXPECT_FALSE(Code_Constant_AddUser("bad", "1 +"));
    EXPECT_FALSE(Code_Constant_AddUser("", "1"));
    EXPECT_EQ(Code_Constant_Count(), count);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Constant name 1abc  is not valid.");
    EXPECT_EQ(messages[1], "Value for constant bad  is not valid.");
    EXPECT_EQ(messages[2], "Constant name   is not valid.");
}

TEST_F(Constants, PrepareStopsAtTheFirstBadConstant) {
    std::string console;
    Console_SetCapture(&console);
    // Constants are added in list order, so "one + one" can use the entry made just before it. The
    // third value fails: "one" and "two" stay in the table and "four" is never added.
    EXPECT_FALSE(Code_Constant_Prepare({"one", "two", "oops", "four"}, {"1", "one + one", "(", "4"}));
    Console_SetCapture(nullptr);
    EXPECT_NE(console.find("Code_Constant_Prepare() \n"), std::string::npos);
    EXPECT_EQ(Compiled("two"), "=2");
    EXPECT_EQ(Compiled("four"), "var");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Value for constant oops  is not valid.");

    // Two empty lists count as success.
    EXPECT_TRUE(Code_Constant_Prepare({}, {}));
}

TEST_F(Constants, FreeReleasesEveryEntry) {
    // The compiler keeps its token lists from one text to the next: a compile first, so that
    // they are there before the count is taken.
    ScriptValue warm{};
    Code_Constant_Evaluate("1", &warm);
    ScriptValue_Free(&warm);
    Code_Constant_Free();
    // The baseline is taken with the table empty, so an equal count at the end means that the
    // built-ins, the plain string and the evaluated string have all given back their blocks.
    int64_t blocks = MemoryManager::BlockCount();
    Code_Constant_AddBuiltIns();
    Code_Constant_AddString("s", "text");
    Code_Constant_AddUser("u", "'a' + 'b'");
    EXPECT_GT(MemoryManager::BlockCount(), blocks);
    Code_Constant_Free();
    EXPECT_EQ(Code_Constant_Count(), 0);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks);
    ScriptValue v{};
    EXPECT_FALSE(Code_Constant_Resolve("c_red", &v));
}
