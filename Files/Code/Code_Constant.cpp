/*
 * Keeps a table of named values and answers the compiler when it meets a bare name in source text.
 * Code_Constant_AddBuiltIns fills the table and installs Code_Constant_Resolve as the compiler's
 * resolver, so it has to run before any value text that names a constant is compiled.
 * Code_Constant_Prepare then sends each user constant through a name check, a compile and a run on
 * a temporary instance before the result is appended. Resolution asks the resource lookups first
 * and the table last. The table and the lookup array are shared by all functions here without a
 * lock.
 */
#include "Files/Code/Code_Constant.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Lex.h"
#include "Files/Code/Code_NameHash.h"
#include "Files/Background/Background_Main.h"
#include "Files/Font/Font_Main.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {
// Entry i of names and entry i of values are one constant, so both vectors must grow and shrink
// together. The numbers held in newest are positions in them and go stale as soon as entries are
// removed.
struct ConstantTable {
    std::vector<char*> names;         // memory-manager texts
    std::vector<ScriptValue> values;  // strings owned
    // Exact name -> newest entry, so that resolving every identifier stays cheap.
    NameIndex newest;
};
// Made on the first call and never deleted, so it works whatever the order of static
// initialisation, and no destructor runs on it at exit. Code_Constant_Free empties it instead.
ConstantTable& Table() {
    static auto* t = new ConstantTable();
    return *t;
}

// Indexed by CodeResourceKind. A null slot sends the question to DefaultLookup.
ResourceNameLookup g_lookups[RES_KIND_COUNT] = {};
int32_t g_evaluations = 0;

// Sounds, paths, time lines and scripts have no branch here: until a lookup is installed for them,
// their names come back as unknown (-1).
int32_t DefaultLookup(int32_t kind, const char* name) {
    if (kind == RES_OBJECT) return Object_FindByName(name);
    if (kind == RES_ROOM) return Room_FindByName(name);
    if (kind == RES_SPRITE) return Sprite_FindByName(name);
    if (kind == RES_BACKGROUND) return Background_FindByName(name);
    if (kind == RES_FONT) return Font_FindByName(name);
    return -1;
}

struct Builtin {
    const char* name;
    double value;
};

// In registration order; colours are 0x00BBGGRR.
constexpr Builtin kBuiltins[] = {
    {"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5}, {"local", -7},
    {"true", 1}, {"false", 0},
    // The single-precision pi widened to double.
    {"pi", static_cast<double>(3.14159265358979323846f)},
    {"pr_pointlist", 1}, {"pr_linelist", 2}, {"pr_linestrip", 3}, {"pr_trianglelist", 4},
    {"pr_trianglestrip", 5}, {"pr_trianglefan", 6},
    {"c_aqua", 16776960}, {"c_black", 0}, {"c_blue", 16711680}, {"c_dkgray", 4210752},
    {"c_fuchsia", 16711935}, {"c_gray", 8421504}, {"c_green", 32768}, {"c_lime", 65280},
    {"c_ltgray", 12632256}, {"c_maroon", 128}, {"c_navy", 8388608}, {"c_olive", 32896},
    {"c_purple", 8388736}, {"c_red", 255}, {"c_silver", 12632256}, {"c_teal", 8421376},
    {"c_white", 16777215}, {"c_yellow", 65535}, {"c_orange", 4235519},
    {"bm_normal", 0}, {"bm_add", 1}, {"bm_max", 2}, {"bm_subtract", 3}, {"bm_zero", 1}, {"bm_one", 2},
    {"bm_src_color", 3}, {"bm_inv_src_color", 4}, {"bm_src_alpha", 5}, {"bm_inv_src_alpha", 6},
    {"bm_dest_alpha", 7}, {"bm_inv_dest_alpha", 8}, {"bm_dest_color", 9}, {"bm_inv_dest_color", 10},
    {"bm_src_alpha_sat", 11},
    {"se_none", 0}, {"se_chorus", 1}, {"se_echo", 2}, {"se_flanger", 4}, {"se_gargle", 8},
    {"se_reverb", 16}, {"se_compressor", 32}, {"se_equalizer", 64},
    {"fa_left", 0}, {"fa_center", 1}, {"fa_right", 2}, {"fa_top", 0}, {"fa_middle", 1}, {"fa_bottom", 2},
    {"mb_any", -1}, {"mb_none", 0}, {"mb_left", 1}, {"mb_right", 2}, {"mb_middle", 3},
    {"vk_nokey", 0}, {"vk_anykey", 1}, {"vk_enter", 13}, {"vk_return", 13}, {"vk_shift", 16},
    {"vk_control", 17}, {"vk_alt", 18}, {"vk_escape", 27}, {"vk_space", 32}, {"vk_backspace", 8},
    {"vk_tab", 9}, {"vk_pause", 19}, {"vk_printscreen", 44}, {"vk_left", 37}, {"vk_right", 39},
    {"vk_up", 38}, {"vk_down", 40}, {"vk_home", 36}, {"vk_end", 35}, {"vk_delete", 46},
    {"vk_insert", 45}, {"vk_pageup", 33}, {"vk_pagedown", 34},
    {"vk_f1", 112}, {"vk_f2", 113}, {"vk_f3", 114}, {"vk_f4", 115}, {"vk_f5", 116}, {"vk_f6", 117},
    {"vk_f7", 118}, {"vk_f8", 119}, {"vk_f9", 120}, {"vk_f10", 121}, {"vk_f11", 122}, {"vk_f12", 123},
    {"vk_numpad0", 96}, {"vk_numpad1", 97}, {"vk_numpad2", 98}, {"vk_numpad3", 99}, {"vk_numpad4", 100},
    {"vk_numpad5", 101}, {"vk_numpad6", 102}, {"vk_numpad7", 103}, {"vk_numpad8", 104}, {"vk_numpad9", 105},
    {"vk_divide", 111}, {"vk_multiply", 106}, {"vk_subtract", 109}, {"vk_add", 107}, {"vk_decimal", 110},
    {"vk_lshift", 160}, {"vk_lcontrol", 162}, {"vk_lalt", 164}, {"vk_rshift", 161}, {"vk_rcontrol", 163},
    {"vk_ralt", 165},
    {"ev_create", 0}, {"ev_destroy", 1}, {"ev_step", 3}, {"ev_alarm", 2}, {"ev_keyboard", 5},
    {"ev_mouse", 6}, {"ev_collision", 4}, {"ev_other", 7}, {"ev_draw", 8}, {"ev_keypress", 9},
    {"ev_keyrelease", 10},
    {"ev_left_button", 0}, {"ev_right_button", 1}, {"ev_middle_button", 2}, {"ev_no_button", 3},
    {"ev_left_press", 4}, {"ev_right_press", 5}, {"ev_middle_press", 6}, {"ev_left_release", 7},
    {"ev_right_release", 8}, {"ev_middle_release", 9}, {"ev_mouse_enter", 10}, {"ev_mouse_leave", 11},
    {"ev_global_press", 12}, {"ev_global_release", 13},
    {"ev_joystick1_left", 16}, {"ev_joystick1_right", 17}, {"ev_joystick1_up", 18}, {"ev_joystick1_down", 19},
    {"ev_joystick1_button1", 21}, {"ev_joystick1_button2", 22}, {"ev_joystick1_button3", 23},
    {"ev_joystick1_button4", 24}, {"ev_joystick1_button5", 25}, {"ev_joystick1_button6", 26},
    {"ev_joystick1_button7", 27}, {"ev_joystick1_button8", 28},
    {"ev_joystick2_left", 31}, {"ev_joystick2_right", 32}, {"ev_joystick2_up", 33}, {"ev_joystick2_down", 34},
    {"ev_joystick2_button1", 36}, {"ev_joystick2_button2", 37}, {"ev_joystick2_button3", 38},
    {"ev_joystick2_button4", 39}, {"ev_joystick2_button5", 40}, {"ev_joystick2_button6", 41},
    {"ev_joystick2_button7", 42}, {"ev_joystick2_button8", 43},
    {"ev_global_left_button", 50}, {"ev_global_right_button", 51}, {"ev_global_middle_button", 52},
    {"ev_global_left_press", 53}, {"ev_global_right_press", 54}, {"ev_global_middle_press", 55},
    {"ev_global_left_release", 56}, {"ev_global_right_release", 57}, {"ev_global_middle_release", 58},
    {"ev_mouse_wheel_up", 60}, {"ev_mouse_wheel_down", 61},
    {"ev_outside", 0}, {"ev_boundary", 1}, {"ev_game_start", 2}, {"ev_game_end", 3}, {"ev_room_start", 4},
    {"ev_room_end", 5}, {"ev_no_more_lives", 6}, {"ev_animation_end", 7}, {"ev_end_of_path", 8},
    {"ev_no_more_health", 9},
    {"ev_user0", 10}, {"ev_user1", 11}, {"ev_user2", 12}, {"ev_user3", 13}, {"ev_user4", 14},
    {"ev_user5", 15}, {"ev_user6", 16}, {"ev_user7", 17}, {"ev_user8", 18}, {"ev_user9", 19},
    {"ev_user10", 20}, {"ev_user11", 21}, {"ev_user12", 22}, {"ev_user13", 23}, {"ev_user14", 24},
    {"ev_user15", 25}, {"ev_close_button", 30},
    {"ev_step_normal", 0}, {"ev_step_begin", 1}, {"ev_step_end", 2},
    {"ty_real", 0}, {"ty_string", 1}, {"dll_cdecl", 0}, {"dll_stdcall", 1},
    {"fa_readonly", 1}, {"fa_hidden", 2}, {"fa_sysfile", 4}, {"fa_volumeid", 8}, {"fa_directory", 16},
    {"fa_archive", 32},
    {"cr_default", 0}, {"cr_none", -1}, {"cr_arrow", -2}, {"cr_cross", -3}, {"cr_beam", -4},
    {"cr_size_nesw", -6}, {"cr_size_ns", -7}, {"cr_size_nwse", -8}, {"cr_size_we", -9},
    {"cr_uparrow", -10}, {"cr_hourglass", -11}, {"cr_drag", -12}, {"cr_nodrop", -13}, {"cr_hsplit", -14},
    {"cr_vsplit", -15}, {"cr_multidrag", -16}, {"cr_sqlwait", -17}, {"cr_no", -18}, {"cr_appstart", -19},
    {"cr_help", -20}, {"cr_handpoint", -21}, {"cr_size_all", -22},
    {"pt_shape_pixel", 0}, {"pt_shape_disk", 1}, {"pt_shape_square", 2}, {"pt_shape_line", 3},
    {"pt_shape_star", 4}, {"pt_shape_circle", 5}, {"pt_shape_ring", 6}, {"pt_shape_sphere", 7},
    {"pt_shape_flare", 8}, {"pt_shape_spark", 9}, {"pt_shape_explosion", 10}, {"pt_shape_cloud", 11},
    {"pt_shape_smoke", 12}, {"pt_shape_snow", 13},
    {"ps_distr_linear", 0}, {"ps_distr_gaussian", 1}, {"ps_distr_invgaussian", 2},
    {"ps_shape_rectangle", 0}, {"ps_shape_ellipse", 1}, {"ps_shape_diamond", 2}, {"ps_shape_line", 3},
    {"ps_force_constant", 0}, {"ps_force_linear", 1}, {"ps_force_quadratic", 2},
    {"ps_deflect_vertical", 0}, {"ps_deflect_horizontal", 1},
    {"ps_change_all", 0}, {"ps_change_shape", 1}, {"ps_change_motion", 2},
    {"ef_explosion", 0}, {"ef_ring", 1}, {"ef_ellipse", 2}, {"ef_firework", 3}, {"ef_smoke", 4},
    {"ef_smokeup", 5}, {"ef_star", 6}, {"ef_spark", 7}, {"ef_flare", 8}, {"ef_cloud", 9}, {"ef_rain", 10},
    {"ef_snow", 11},
    {"display_landscape", 0}, {"display_portrait", 1},
    {"phy_joint_anchor_1_x", 0}, {"phy_joint_anchor_1_y", 1}, {"phy_joint_anchor_2_x", 2},
    {"phy_joint_anchor_2_y", 3}, {"phy_joint_reaction_force_x", 4}, {"phy_joint_reaction_force_y", 5},
    {"phy_joint_reaction_torque", 6}, {"phy_joint_angle", 8}, {"phy_joint_motor_speed", 7},
    {"phy_joint_motor_torque", 9}, {"phy_joint_max_motor_torque", 10}, {"phy_joint_translation", 11},
    {"phy_joint_speed", 12}, {"phy_joint_motor_force", 13}, {"phy_joint_max_motor_force", 14},
    {"phy_joint_length_1", 15}, {"phy_joint_length_2", 16},
    {"phy_debug_render_shapes", 1}, {"phy_debug_render_joints", 2}, {"phy_debug_render_coms", 4},
    {"phy_debug_render_aabb", 8}, {"phy_debug_render_obb", 16}, {"phy_debug_render_core_shapes", 32},
    {"phy_debug_render_collision_pairs", 64},
    {"audio_falloff_none", 0}, {"audio_falloff_inverse_distance", 1},
    {"audio_falloff_inverse_distance_clamped", 2}, {"audio_falloff_linear_distance", 3},
    {"audio_falloff_linear_distance_clamped", 4}, {"audio_falloff_exponent_distance", 5},
    {"audio_falloff_exponent_distance_clamped", 6},
};
// Stops the build when an entry is added or dropped without the count being changed too. Two
// entries worth checking by number: c_orange, 4235519, is 0x40A0FF, so blue 64, green 160, red
// 255; pi, as a widened float, is about 3.14159274, not the closest double to pi.
static_assert(sizeof kBuiltins / sizeof kBuiltins[0] == 320, "the built-in constant list");

// Several names may share a value, as os_win32 and os_windows do. Lookups go from name to value,
// so this causes no conflict.
constexpr Builtin kPlatform[] = {
    {"os_win32", 0}, {"os_windows", 0}, {"os_macosx", 1}, {"os_psp", 2}, {"os_ios", 3},
    {"os_android", 4}, {"os_symbian", 5}, {"os_linux", 6},
    {"device_ios_unknown", -1}, {"device_ios_iphone", 0}, {"device_ios_iphone_retina", 1},
    {"device_ios_ipad", 2}, {"device_ios_ipad_retina", 3},
    {"browser_not_a_browser", -1}, {"browser_unknown", 0}, {"browser_ie", 1}, {"browser_firefox", 2},
    {"browser_chrome", 3}, {"browser_safari", 4}, {"browser_safari_mobile", 5}, {"browser_opera", 6},
    {"of_challenge_win", 0}, {"of_challenge_lose", 1}, {"of_challenge_tie", 2},
    {"leaderboard_type_number", 0}, {"leaderboard_type_time_mins_secs", 1},
};
static_assert(sizeof kPlatform / sizeof kPlatform[0] == 26, "the platform constant list");

// Folds A to Z only and ignores the locale; bytes above 127 pass unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool EqualIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (Lower(*a) != Lower(*b)) return false;
    // The loop stops at the end of the shorter text, so the texts are equal only if both stand at
    // their terminator. "Pi" against "PIX" stops at 0 and 'X' and gives false.
    return *a == *b;
}
}  // namespace

// Takes copies of the name and the value, so the caller keeps and frees its own. A name that is
// already present is not replaced: the old entry stays in the table, hidden, and can be found
// again if Code_Constant_TruncateTo removes the newer one.
void Code_Constant_Add(const char* name, const ScriptValue* value) {
    ConstantTable& t = Table();
    const char* n = name ? name : "";
    char* copy = MEM_STRDUP(n);
    // The name is copied first, so this exit comes before v can own a string and nothing has to be
    // undone.
    if (!copy) return;  // past the memory ceiling (reported): the constant is not added
    ScriptValue v{};
    // With a null value the entry keeps the zero-filled ScriptValue.
    if (value) ScriptValue_Copy(&v, value);
    t.names.push_back(copy);
    // The table takes over the string v may hold, which is why v is not freed here.
    t.values.push_back(v);
    // The new entry is the last one, so its position is the size less one. After 320 built-in and
    // 26 platform constants in an empty table, the next constant gets position 346. An earlier
    // entry of the same name loses its place in the index.
    t.newest.Insert(n, static_cast<int32_t>(t.names.size()) - 1, true);
}

// A real owns no memory, so unlike the string variant there is nothing to free after the call.
void Code_Constant_AddReal(const char* name, double value) {
    ScriptValue v{};
    v.kind = VALUE_REAL;
    v.val = value;
    Code_Constant_Add(name, &v);
}

void Code_Constant_AddString(const char* name, const char* value) {
    ScriptValue v{};
    ScriptValue_SetString(&v, value);
    Code_Constant_Add(name, &v);
    // Code_Constant_Add made its own copy, so the temporary's string is released here.
    ScriptValue_Free(&v);
}

// Each call appends the whole list again, since nothing checks for names already present. In an
// empty table the built-ins take positions 0 to 319 and the platform constants 320 to 345.
void Code_Constant_AddBuiltIns() {
    for (const Builtin& b : kBuiltins) Code_Constant_AddReal(b.name, b.value);
    InitZunoConstants();
    Code_SetIdentifierResolver(Code_Constant_Resolve);
}

void InitZunoConstants() {
    for (const Builtin& b : kPlatform) Code_Constant_AddReal(b.name, b.value);
}

// Frees every text, then assigns fresh containers, which also gives back the capacity that clear()
// would keep. The table object itself, the resource lookups and the installed resolver stay, so
// later lookups and additions still work. Pointers handed out by Code_Constant_Name,
// Code_Constant_Value and Code_Constant_Find are dead afterwards.
void Code_Constant_Free() {
    ConstantTable& t = Table();
    for (char* n : t.names) MEM_FREE(n);
    for (ScriptValue& v : t.values) ScriptValue_Free(&v);
    t.names = std::vector<char*>();
    t.values = std::vector<ScriptValue>();
    t.newest = NameIndex();
}

int32_t Code_Constant_Count() { return static_cast<int32_t>(Table().names.size()); }

void Code_Constant_TruncateTo(int32_t count) {
    ConstantTable& t = Table();
    // A negative count, or one that is not below the size, leaves the table as it is. Testing the
    // sign first matters, because a negative number cast to size_t would be huge.
    if (count < 0 || static_cast<size_t>(count) >= t.names.size()) return;
    for (size_t i = static_cast<size_t>(count); i < t.names.size(); ++i) {
        MEM_FREE(t.names[i]);
        ScriptValue_Free(&t.values[i]);
    }
    t.names.resize(static_cast<size_t>(count));
    t.values.resize(static_cast<size_t>(count));
    // The index is rebuilt from nothing, because a removed entry may have been hiding an older one
    // of the same name. Inserting in ascending order lets the last of the remaining duplicates
    // win, as it did when they were added.
    t.newest.Clear();
    for (size_t i = 0; i < t.names.size(); ++i) t.newest.Insert(t.names[i], static_cast<int32_t>(i), true);
}

// The text belongs to the table and lives until its entry is truncated or the table is freed.
const char* Code_Constant_Name(int32_t n) {
    const ConstantTable& t = Table();
    return (n >= 0 && n < static_cast<int32_t>(t.names.size())) ? t.names[static_cast<size_t>(n)] : nullptr;
}

// Points into the vector, so the next addition may move the value. Use it or copy it before adding
// anything.
const ScriptValue* Code_Constant_Value(int32_t n) {
    const ConstantTable& t = Table();
    return (n >= 0 && n < static_cast<int32_t>(t.values.size())) ? &t.values[static_cast<size_t>(n)] : nullptr;
}

// A kind outside the enum is ignored. Installing a lookup replaces the default for that kind; the
// two are never both asked.
void Code_Constant_SetResourceLookup(int32_t kind, ResourceNameLookup lookup) {
    if (kind >= 0 && kind < RES_KIND_COUNT) g_lookups[kind] = lookup;
}

ResourceNameLookup Code_Constant_GetResourceLookup(int32_t kind) {
    return kind >= 0 && kind < RES_KIND_COUNT ? g_lookups[kind] : nullptr;
}

// Resources hide constants: if a sprite is called c_red, the name gives the sprite's index and not
// 255.
bool Code_Constant_Resolve(const char* name, ScriptValue* value) {
    if (!name || !value) return false;
    // Set before anything is found, so a false answer also leaves kind as VALUE_REAL.
    value->kind = VALUE_REAL;
    // The enum order is the priority. If a script and a room share a name, the script (7) is asked
    // before the room (8) and wins, so reordering the enum changes what game code means.
    for (int32_t kind = 0; kind < RES_KIND_COUNT; ++kind) {
        int32_t index = g_lookups[kind] ? g_lookups[kind](name) : DefaultLookup(kind, name);
        // Only -1 means unknown. Any other number, 0 included, is taken as a found index.
        if (index != -1) {
            ScriptValue_SetReal(value, index);
            return true;
        }
    }
    const ConstantTable& t = Table();
    const int32_t* found = t.newest.Find(name);
    if (!found) return false;
    // A copy, so the caller may change or free its value without touching the table.
    ScriptValue_Copy(value, &t.values[static_cast<size_t>(*found)]);
    return true;
}

// Walks all names from the end, since the index holds exact spellings only. "PI" finds pi here but
// not in Code_Constant_Resolve. Resources are not asked. The pointer is good only until the table
// next changes.
const ScriptValue* Code_Constant_Find(const char* name) {
    if (!name) return nullptr;
    const ConstantTable& t = Table();
    // Tests i before lowering it, so the body runs from size - 1 down to 0 and is skipped for an
    // empty table, although size_t cannot go negative.
    for (size_t i = t.names.size(); i-- > 0;)
        if (EqualIgnoringCase(t.names[i], name)) return &t.values[i];
    return nullptr;
}

// Checks the spelling only: "hp_2" passes, "2hp" and "a b" fail. A name that is already a constant
// or a resource also passes.
bool Code_Constant_IsIdentifier(const char* text) {
    if (!text || !*text) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(*text)) return false;
    for (const char* p = text + 1; *p; ++p)
        if (!letter(*p) && !(*p >= '0' && *p <= '9')) return false;
    return true;
}

// A failed compile leaves result untouched, but a failed run stores the string "ERROR" in it, so
// the caller must free result after a false answer too.
bool Code_Constant_Evaluate(const char* text, ScriptValue* result) {
    char name[256];
    std::snprintf(name, sizeof name, "Constant.%d", g_evaluations);
    // Counted before compiling, so a failed attempt also uses up its number and the next unit gets
    // a different name. Int_WrapAdd avoids the undefined overflow of a plain signed addition.
    g_evaluations = Int_WrapAdd(g_evaluations, 1);
    // The unit only borrows the text. That is enough here, because the unit is deleted before the
    // function returns.
    auto* code = new CCode(text ? text : "", true);
    if (!code->Compile(name)) {
        delete code;
        return false;
    }
    // The expression needs an instance to run on, and this one serves as both self and other. It
    // must outlive the run, so it is deleted only after the result has been stored.
    auto* inst = new CInstance(0.0f, 0.0f, 0, 0, false);
    bool ok = Code_ExecuteForValue(inst, inst, code, result);
    delete inst;
    delete code;
    return ok;
}

bool Code_Constant_AddUser(const char* name, const char* value) {
    char* trimmed = nullptr;
    // Allocates the trimmed name, which every exit below has to free. Only the name is trimmed;
    // the value text goes to the compiler as it is.
    String_AssignTrimmed(&trimmed, name ? name : "");
    const char* n = trimmed ? trimmed : "";
    // The name is checked before the value is evaluated, so a bad name runs no code.
    if (!Code_Constant_IsIdentifier(n)) {
        Message_Show((std::string("Constant name ") + n + "  is not valid.").c_str());
        MEM_FREE(trimmed);
        return false;
    }
    ScriptValue v{};
    if (!Code_Constant_Evaluate(value ? value : "", &v)) {
        Message_Show((std::string("Value for constant ") + n + "  is not valid.").c_str());
        // Needed on this path as well, for the "ERROR" string of a failed run.
        ScriptValue_Free(&v);
        MEM_FREE(trimmed);
        return false;
    }
    Code_Constant_Add(n, &v);
    ScriptValue_Free(&v);
    MEM_FREE(trimmed);
    return true;
}

// Each constant is in the table before the next is evaluated, so a value may use earlier names:
// tile as "16" and then wide as "tile*2" gives 32, while the reverse order has no tile to find.
// Constants added before a failure stay in the table. A name without a value text is evaluated as
// empty text, and surplus values are ignored.
bool Code_Constant_Prepare(const std::vector<std::string>& names, const std::vector<std::string>& values) {
    if (g_pConsole) g_pConsole->Output("Code_Constant_Prepare() \n");
    for (size_t n = 0; n < names.size(); ++n)
        if (!Code_Constant_AddUser(names[n].c_str(), n < values.size() ? values[n].c_str() : "")) return false;
    return true;
}
