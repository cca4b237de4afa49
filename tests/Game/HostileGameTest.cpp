// Games that push the player hard: very many instances, and code that allocates without
// bound. Packed by the writer and played on both executors.
#include "tests/Game/GameSupport.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Platform/MemoryManager.h"
#include "writer/Assembler.h"
#include "writer/Layouts.h"
#include "writer/SoundChunks.h"


using game::Ev;
using game::Game;
using game::PlayBoth;
using game::Played;

namespace {
using Lines = std::vector<std::string>;

class HostileGameTest : public ::testing::Test {
protected:
    game::TempDir dir;
};

// The command-line options of one executor: the VM, or the tree executor.
std::vector<std::string> Exec(const char* exec) {
    return *exec ? std::vector<std::string>{exec} : std::vector<std::string>{};
}

int32_t ObjectAt(Game& g, const std::string& name, int32_t depth, std::vector<tavw::ObjectEventDesc> events = {}) {
    tavw::ObjectDesc o;
    o.name = name;
    o.depth = depth;
    o.events = std::move(events);
    return g.w.Section<tavw::ObjectSection>().Add(o);
}

using MemoryManager::HeapBytes;
using MemoryManager::ResidentBytes;

// Sets the memory ceiling a given room above what the player holds when game code calls
// ceiling_from_here() (the player's start-up, whose libraries the ceiling does not see, is
// behind it), and takes how far the heap and the resident pages have grown from there when
// the first error is shown, with the store at its fullest.
class CeilingWatch {
public:
    explicit CeilingWatch(int64_t room) {
        room_ = room;
        current_ = this;
    }
    ~CeilingWatch() { current_ = nullptr; }
    // Registers the built-in and the dialog responder (from the player's start).
    void Start() {
        Code_Function_Add("ceiling_from_here", FromHere, 0);
        Dialogs_SetResponder([this](const DialogRequest& q) {
            if (shown++ == 0) {
                heapGrown = HeapBytes() - heap_;
                residentGrown = ResidentBytes() - resident_;
            }
            texts.push_back(q.text);
            return 0;
        });
    }
    int shown = 0;
    std::vector<std::string> texts;
    int64_t heapGrown = -1, residentGrown = -1;

private:
    static void FromHere(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
        ScriptValue_SetReal(result, 0);
        if (!current_) return;
        malloc_trim(0);
        MemoryManager::SetCeiling(MemoryManager::InUse() + current_->room_);
        current_->heap_ = HeapBytes();
        current_->resident_ = ResidentBytes();
    }
    static inline CeilingWatch* current_ = nullptr;
    int64_t room_ = 0, heap_ = 0, resident_ = 0;
};

}  // namespace

// A room of 40,000 placed instances and as many made by instance_create (each moved to a
// depth of its own) starts, runs its first step and ends quickly; the active list stays in
// depth order and, among equal depths, in creation order.
TEST_F(HostileGameTest, ManyInstancesStartInDepthOrder) {
    Game g;
    int32_t deep = ObjectAt(g, "deep", 5);
    int32_t high = ObjectAt(g, "high", -5);
    int32_t made = ObjectAt(g, "made", 0);
    // Walks the active list: depths never fall, and ids rise among equals. The VM's `with`
    // over more than two instances goes from the end of the list, so either direction counts.
    const std::string check =
        "global.pd = -1000000; global.pid = -1; global.up = 0; global.nd = 1000000; global.nid = 2000000000;"
        "global.down = 0;"
        "with (all) { if (depth < global.pd || (depth == global.pd && id < global.pid)) global.up += 1;"
        "  if (depth > global.nd || (depth == global.nd && id > global.nid)) global.down += 1;"
        "  global.pd = depth; global.pid = id; global.nd = depth; global.nid = id; }"
        "show_debug_message(instance_count); show_debug_message(global.up == 0 || global.down == 0);";
    ObjectAt(g, "ctl", 0,
             {Ev(3, 0,
                 check +
                     "for (i = 0; i < 40000; i += 1) { o = instance_create(0, 0, " + std::to_string(made) +
                     "); o.depth = 100 - (i mod 200); }" + check + "game_end()")});
    std::vector<Game::Placed> placed;
    for (int i = 0; i < 40000; ++i) placed.push_back({i % 640, i % 480, i % 3 ? deep : high, ""});
    placed.push_back({0, 0, 3, ""});
    g.Room("r", placed);
    const auto start = std::chrono::steady_clock::now();
    Played p = PlayBoth(g.Write(dir.path));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.out, (Lines{"40001", "1", "80001", "1"})) << p.trace;
    // Both runs; a walk of the list per insert (or per removal from an object's list) took
    // minutes here.
    EXPECT_LT(seconds, 60.0);
}

// Game code that grows a store without bound (arrays, maps, texts, paths, models, rooms,
// instances, sprites, backgrounds and their duplicates, particles and surfaces, whose device
// memory counts, objects, particle systems, types, emitters and modifiers, sounds with their
// buffers and audio emitters) meets the memory manager's ceiling: the growth that would pass
// it is refused with the run-time error "Out of memory." (fatal), which is reported once; the
// code that asked is abandoned there, with nothing after it run, and the game ends after the
// step. For the stores of many small records (and the sounds, whose buffers the sound library
// holds) the heap the game has grown by then stays near the ceiling's room: a record left out
// of the count would let the heap run far past it before the refusal.
TEST_F(HostileGameTest, StoresPastTheMemoryCeilingAreOutOfMemory) {
    struct Store {
        const char* code;
        bool heapHeld;       // the heap grown is checked as well
        bool audio = false;  // the game uses the positional audio system
    };
    const Store kStores[] = {
        {"i = 0; while (true) { a[i, 31999] = i; i += 1; }", false},
        {"var m; m = ds_map_create(); for (i = 0; true; i += 1) ds_map_add(m, i, \"some text\");", false},
        {"var t; t = \"text\"; while (true) t += t;", false},
        {"var p; p = path_add(); while (true) path_add_point(p, 1, 2, 100);", false},
        {"var m; m = d3d_model_create(); while (true) d3d_model_vertex(m, 1, 2, 3);", false},
        {"while (true) room_add();", false},
        {"while (true) sprite_create_from_screen(0, 0, 256, 256, false, false, 0, 0);", false},
        {"while (true) surface_create(1024, 1024);", false},
        {"var s; s = sprite_create_from_screen(0, 0, 256, 256, false, false, 0, 0); while (true) sprite_duplicate(s);",
         false},
        {"while (true) background_create_color(256, 256, 255);", false},
        {"var b; b = background_create_color(256, 256, 255); while (true) background_duplicate(b);", false},
        {"var t; t = part_type_create(); part_type_life(t, 1000000, 1000000); while (true) "
         "part_particles_create(part_system_create(), 0, 0, t, 100000);",
         false},
        {"while (true) instance_create(0, 0, 1);", true},
        {"var dest; dest = room_add(); while (true) room_instance_add(dest, 0, 0, 1);", false},
        {"while (true) path_add();", true},
        {"var p; p = path_add(); while (true) path_duplicate(p);", true},
        {"while (true) object_add();", true},
        {"while (true) d3d_model_create();", true},
        {"while (true) part_system_create();", true},
        {"while (true) part_type_create();", true},
        {"var s; s = part_system_create(); while (true) part_emitter_create(s);", true},
        {"var s; s = part_system_create(); while (true) part_attractor_create(s);", true},
        {"var s; s = part_system_create(); while (true) part_changer_create(s);", true},
        {"while (true) sound_add(\"tone.wav\", 0, true);", true},
        {"while (true) audio_emitter_create();", true, true},
        // Few names, many variables: each new instance is given 16.
        {"var k; while (true) with (instance_create(0, 0, 1)) for (k = 0; k < 16; k += 1) "
         "variable_local_set(\"a\" + string(k), k);",
         true},
        // Long names, so that the lists' buckets stay short while the names fill the room. Names
        // stay for the whole process: the later row starts with the name table grown.
        {"var pad; pad = string_repeat(\"x\", 1000); for (i = 0; true; i += 1) "
         "variable_local_set(\"v\" + string(i) + pad, i);",
         true},
        {"var pad; pad = string_repeat(\"x\", 1000); for (i = 0; true; i += 1) "
         "variable_global_set(\"g\" + string(i) + pad, i);",
         true},
    };
    constexpr int64_t kRoom = 48 * 1024 * 1024;
    const std::vector<uint8_t> tone = tavw::Wave_Tone(440, 1.0);
    std::ofstream(dir.path + "/tone.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()), std::streamsize(tone.size()));
    for (const Store& store : kStores) {
        SCOPED_TRACE(store.code);
        Game g;
        g.Object("filler", {Ev(0, 0, std::string("ceiling_from_here(); show_debug_message(\"before\");") +
                                         store.code + "show_debug_message(\"after\");")});
        g.Object("made", {});
        g.Room("r", {{0, 0, 0, ""}});
        g.Options().useAudio = store.audio;
        const std::string file = g.Write(dir.path);
        for (const char* exec : {"", "-oldexec"}) {
            CeilingWatch watch(kRoom);
            Played p = game::Play(file, Exec(exec), nullptr, 50, [&] { watch.Start(); });
            const std::vector<std::string>& shown = watch.texts;
            const int64_t heapGrown = watch.heapGrown;
            MemoryManager::SetCeiling(0);
            EXPECT_TRUE(p.ended) << exec;
            // The sprites' own traces come between (and after, from the sprite being made).
            const Lines error = {"ERROR!!! :: FATAL ERROR in", "action number 1", "of Create Event",
                                 "for object filler:", "", "", "Out of memory."};
            ASSERT_FALSE(p.out.empty()) << exec;
            EXPECT_EQ(p.out.front(), "before") << exec;
            EXPECT_NE(std::search(p.out.begin(), p.out.end(), error.begin(), error.end()), p.out.end())
                << exec << p.trace;
            EXPECT_EQ(std::count(p.out.begin(), p.out.end(), "Out of memory."), 1) << exec;
            EXPECT_EQ(std::count(p.out.begin(), p.out.end(), "after"), 0) << exec;
            ASSERT_EQ(shown.size(), 1u) << exec;
            EXPECT_NE(shown[0].find("Out of memory."), std::string::npos) << shown[0];
            // The blocks count at what the heap takes for them, so that held stores stay near the
            // room; one record left out of the count takes three times or more.
            if (store.heapHeld) {
                EXPECT_GE(heapGrown, 0) << exec;
                EXPECT_LT(heapGrown, kRoom * 12 / 10) << exec;
            }
        }
    }
    // The player's own ceiling: half the machine's memory.
    EXPECT_EQ(MemoryManager::Ceiling(), int64_t(sysconf(_SC_PHYS_PAGES)) / 2 * int64_t(sysconf(_SC_PAGE_SIZE)));
}

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr int64_t kCeilingRoom = 64 * 1024 * 1024;  // the heap alone is measured, and it is slow to fill
#else
constexpr int64_t kCeilingRoom = 192 * 1024 * 1024;
#endif

// Plays store (game code in which ROOM stands for the room in bytes) on one executor with the
// ceiling the room above what the player holds: it must end as the one refusal, with the heap
// (and, on a build without the sanitizers, whose shadow and redzones the ceiling does not see,
// the resident memory) grown by no more than a tenth over the room.
void ExpectHeldNearTheRoom(std::string store, const char* exec, const std::string& folder) {
    for (size_t at; (at = store.find("ROOM")) != std::string::npos;) store.replace(at, 4, std::to_string(kCeilingRoom));
    SCOPED_TRACE(store + " " + exec);
    Game g;
    g.Object("filler", {Ev(0, 0, "ceiling_from_here();" + store + "show_debug_message(\"after\");")});
    g.Room("r", {{0, 0, 0, ""}});
    const std::string file = g.Write(folder);
    CeilingWatch watch(kCeilingRoom);
    Played p = game::Play(file, Exec(exec), nullptr, 50, [&] { watch.Start(); });
    MemoryManager::SetCeiling(0);
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(std::count(p.out.begin(), p.out.end(), "Out of memory."), 1) << p.trace;
    EXPECT_EQ(std::count(p.out.begin(), p.out.end(), "after"), 0);
    EXPECT_EQ(watch.shown, 1);
    std::printf("%s %s heap %.3f resident %.3f\n", store.c_str(), exec, double(watch.heapGrown) / kCeilingRoom,
                double(watch.residentGrown) / kCeilingRoom);
    EXPECT_GE(watch.heapGrown, 0);
    EXPECT_LT(watch.heapGrown, kCeilingRoom * 11 / 10);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(watch.residentGrown, kCeilingRoom * 11 / 10);
#endif
}
}  // namespace

// The ceiling holds what the stores really cost, not the bytes they asked for: stores of many
// small texts and records, and textures, whose driver holds more than their pixels.
TEST_F(HostileGameTest, StoresAtTheCeilingHoldWhatTheyCost) {
    const char* const kStores[] = {
        "i = 0; while (true) { a[i div 32000, i mod 32000] = \"abcdefgh\"; i += 1; }",
        "var l; l = ds_list_create(); while (true) ds_list_add(l, \"abcdefgh\");",
        "var q; q = ds_priority_create(); for (i = 0; true; i += 1) ds_priority_add(q, \"abcdefgh\", i);",
        "while (true) object_add();",
        "while (true) sprite_create_from_screen(0, 0, 64, 64, false, false, 0, 0);",
        "while (true) surface_create(1, 1);",
    };
    for (const char* store : kStores)
        for (const char* exec : {"", "-oldexec"}) ExpectHeldNearTheRoom(store, exec, dir.path);
}

// The string built-ins that build a new text count it before they write it: one whose result
// does not fit is refused with nothing of it made, and the text of one that did fit is gone with
// its value. Each row and executor is a test of its own, so that what one run left behind in
// the process cannot hide what the next one makes.
namespace {
struct StringRow {
    const char* name;
    const char* code;
};
// Each text a row works on is the argument as it was made: assigned to a variable, it would
// be copied, and the copy alone could meet the ceiling.
const StringRow kStringRows[] = {
    {"repeat", "var s; s = string_repeat(\"ab\", ROOM);"},
    {"replace_all", "var s; s = string_replace_all(string_repeat(\"ab\", ROOM div 4), \"a\", \"xyz\");"},
    {"replace", "var s; s = string_replace(string_repeat(\"ab\", ROOM div 3), \"b\", \"c\");"},
    {"copy", "var s; s = string_copy(string_repeat(chr(233), ROOM div 3), 1, ROOM div 3);"},
    {"delete", "var s; s = string_delete(string_repeat(\"ab\", ROOM div 3), 2, 1);"},
    {"insert", "var s; s = string_insert(\"x\", string_repeat(\"ab\", ROOM div 3), 2);"},
    {"filter", "var s; s = string_lettersdigits(string_repeat(\"a1\", ROOM div 3));"},
    // A text that fitted and was dropped leaves nothing held outside the count.
    {"dropped", "var s, l; s = string_repeat(\"ab\", ROOM div 8); s = 0; l = ds_list_create(); "
                "while (true) ds_list_add(l, string_repeat(\"x\", 1000000));"},
};
void PrintTo(const StringRow& row, std::ostream* os) { *os << row.name; }
class StringCeilingTest : public ::testing::TestWithParam<std::tuple<StringRow, const char*>> {
protected:
    game::TempDir dir;
};
}  // namespace

TEST_P(StringCeilingTest, ResultsAtTheCeilingHoldWhatTheyCost) {
    ExpectHeldNearTheRoom(std::get<0>(GetParam()).code, std::get<1>(GetParam()), dir.path);
}

INSTANTIATE_TEST_SUITE_P(HostileGameTest, StringCeilingTest,
                         ::testing::Combine(::testing::ValuesIn(kStringRows), ::testing::Values("", "-oldexec")),
                         [](const ::testing::TestParamInfo<StringCeilingTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + (*std::get<1>(info.param) ? "_tree" : "_vm");
                         });

// On a small machine what the process holds when the game starts (its code, the graphics
// driver, the display's buffers) is a good part of the ceiling, and it counts: a store filled to
// the refusal keeps the whole process within a tenth over a ceiling set before the start, not
// the blocks alone over it. (With the sanitizers the process holds their shadow beside, which
// no ceiling sees: there the one refusal is checked.)
TEST_F(HostileGameTest, TheWholeProcessStaysNearACeilingSetBeforeTheStart) {
    const char* const kStores[] = {
        "var m, k; m = ds_map_create(); k = string_repeat(\"k\", 1000); for (i = 0; true; i += 1) ds_map_add(m, k + string(i), i);",
        "i = 0; while (true) { a[i div 32000, i mod 32000] = i; i += 1; }",
        "var p; p = string_repeat(\"p\", 100); i = 0; while (true) { a[i div 32000, i mod 32000] = p; i += 1; }",
    };
    for (const char* store : kStores) {
        Game g;
        g.Object("filler", {Ev(0, 0, std::string(store) + "show_debug_message(\"after\");")});
        g.Room("r", {{0, 0, 0, ""}});
        const std::string file = g.Write(dir.path);
        for (const char* exec : {"", "-oldexec"}) {
            SCOPED_TRACE(std::string(store) + " " + exec);
            int64_t ceiling = 0, peak = 0;
            int shown = 0;
            Played p = game::Play(file, Exec(exec), nullptr, 50, [&] {
                malloc_trim(0);
                ceiling = ResidentBytes(true) + kCeilingRoom;
                MemoryManager::SetCeiling(ceiling);
                Dialogs_SetResponder([&](const DialogRequest&) {
                    if (shown++ == 0) peak = ResidentBytes(true);
                    return 0;
                });
            });
            MemoryManager::SetCeiling(0);
            EXPECT_TRUE(p.ended);
            EXPECT_EQ(std::count(p.out.begin(), p.out.end(), "Out of memory."), 1) << p.trace;
            EXPECT_EQ(std::count(p.out.begin(), p.out.end(), "after"), 0);
            EXPECT_EQ(shown, 1);
            std::printf("%s %s process %.3f of the ceiling\n", store, exec, double(peak) / double(ceiling));
#if !defined(__SANITIZE_ADDRESS__)
            EXPECT_LT(peak, ceiling * 11 / 10);
#endif
        }
    }
}

namespace {
// Leaves the game code a little room above what the player holds at the call.
constexpr int64_t kSlack = 64 * 1024;
void TightenCeiling(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    MemoryManager::SetCeiling(MemoryManager::InUse() + kSlack);
    ScriptValue_SetReal(result, 0);
}
}  // namespace

// One built-in of each family called with the ceiling just above what is in use, on arguments
// made before it (texts of 40,000 bytes, whose copy for the call fits in the room left and a
// second copy does not): none writes through a block the ceiling refused or crashes. Those
// whose result needs more than the room give the one "Out of memory.", nothing after them
// runs, and the game ends after the step.
TEST_F(HostileGameTest, EveryFamilyAtTheCeilingEndsAsARefusal) {
    struct Call {
        const char* code;
        bool refused;  // the call itself needs more than the room
    };
    const Call kCalls[] = {
        {"res = base64_encode(global.t);", true},
        {"res = base64_decode(global.b);", true},
        {"res = filename_name(global.name);", true},
        {"res = filename_path(global.folder);", true},
        {"res = filename_dir(global.folder);", true},
        {"res = filename_ext(global.ext);", true},
        {"res = filename_drive(global.folder);", false},
        {"res = filename_change_ext(global.name, \".x\");", true},
        {"res = string_upper(global.t);", true},
        {"res = string_repeat(global.t, 2);", true},
        {"res = string_replace_all(global.t, \"a\", \"bb\");", true},
        {"res = string_copy(global.t, 2, 39000);", true},
        {"res = md5_string_utf8(global.t);", false},
        {"res = sha1_string_utf8(global.t);", false},
        {"res = ds_list_create(); ds_list_add(res, global.t);", true},
        {"res = ds_map_create(); ds_map_add(res, global.t, global.t);", true},
        {"res = ds_priority_create(); ds_priority_add(res, global.t, 1);", true},
        {"res = ds_stack_create(); ds_stack_push(res, global.t);", true},
        {"res = ds_queue_create(); ds_queue_enqueue(res, global.t);", true},
        {"res = ds_grid_create(1000, 1000);", true},
        {"res = ds_list_write(global.list);", true},
        {"res = ds_map_create(); ds_map_read(res, global.mapText);", true},
        {"res = json_encode(global.map);", true},
        {"res = json_decode(global.json);", true},
        {"variable_global_set(global.t, 1);", true},
        {"a[6, 8000] = 1;", true},
        {"execute_string(global.code);", true},
        {"window_set_caption(global.t);", true},
        {"res = sprite_create_from_screen(0, 0, 256, 256, false, false, 0, 0);", true},
        {"res = surface_create(512, 512);", true},
        {"res = background_create_color(512, 512, c_red);", true},
        {"res = d3d_model_create(); repeat (20000) d3d_model_vertex(res, 1, 2, 3);", true},
        {"res = path_add(); repeat (20000) path_add_point(res, 1, 2, 100);", true},
        {"repeat (20000) room_add();", true},
        {"repeat (20000) object_add();", true},
        {"repeat (20000) instance_create(0, 0, 1);", true},
        {"repeat (2000) part_system_create();", true},
        {"res = string(global.t) + global.t;", true},
        {"res = global.t + global.t;", true},
        {"res = 2 * global.t;", true},
        {"ini_open(\"a.ini\"); ini_write_string(\"s\", \"k\", global.t); ini_close();", false},
        {"var f; f = file_text_open_write(\"a.txt\"); file_text_write_string(f, global.t); file_text_close(f);", false},
        {"res = ds_grid_create(2, 2); ds_grid_set(res, 0, 0, global.t); res = ds_grid_write(res);", false},
        {"res = font_add_sprite(sprite_create_from_screen(0, 0, 64, 64, false, false, 0, 0), 32, true, 0);", false},
    };
    const std::string prepare =
        "global.t = string_repeat(\"abcdefgh\", 5000); global.b = base64_encode(global.t);"
        "global.name = \"a/\" + global.t; global.folder = global.t + \"/x\"; global.ext = \"a.\" + global.t;"
        "global.list = ds_list_create(); ds_list_add(global.list, global.t);"
        "var m; m = ds_map_create(); ds_map_add(m, \"k\", global.t); global.mapText = ds_map_write(m);"
        "global.map = m; global.json = json_encode(m);"
        "global.code = \"x = 1; //\" + global.t;";
    for (const Call& call : kCalls) {
        SCOPED_TRACE(call.code);
        Game g;
        g.Object("caller", {Ev(0, 0, prepare + "show_debug_message(\"before\"); tighten_ceiling();" + call.code +
                                         "show_debug_message(\"after\");"),
                            Ev(3, 0, "game_end();")});
        g.Object("made", {});
        g.Room("r", {{0, 0, 0, ""}});
        const std::string file = g.Write(dir.path);
        for (const char* exec : {"", "-oldexec"}) {
            Played p = game::Play(file, Exec(exec), nullptr, 50, [] {
                Code_Function_Add("tighten_ceiling", TightenCeiling, 0);
            });
            MemoryManager::SetCeiling(0);
            EXPECT_TRUE(p.ended) << exec;
            ASSERT_FALSE(p.out.empty()) << exec << p.trace;
            EXPECT_EQ(p.out.front(), "before") << exec << p.trace;
            const auto refusals = std::count(p.out.begin(), p.out.end(), "Out of memory.");
            if (call.refused) {
                EXPECT_EQ(refusals, 1) << exec << p.trace;
                EXPECT_EQ(std::count(p.out.begin(), p.out.end(), "after"), 0) << exec << p.trace;
            } else {
                EXPECT_LE(refusals, 1) << exec << p.trace;
            }
        }
    }
}

namespace {
std::chrono::steady_clock::time_point g_ended;
void MarkEnd(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    g_ended = std::chrono::steady_clock::now();
    ScriptValue_SetReal(result, 0);
}
}  // namespace

// A game that made 50,000 textures (surfaces, the smallest a game can make) shuts down within
// a second of game_end: each texture leaves the list of live textures at once, not by a walk
// of it, which took over a minute. A checked build, many times slower at making them, makes
// 20,000 and has a few seconds (a walk of the list would still take far longer).
TEST_F(HostileGameTest, ManyTexturesShutDownQuickly) {
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
    constexpr int kTextures = 20000;
    constexpr double kBound = 5.0;
#else
    constexpr int kTextures = 50000;
    constexpr double kBound = 1.0;
#endif
    Game g;
    g.Object("maker", {Ev(0, 0,
                          "repeat (" + std::to_string(kTextures) + ") surface_create(1, 1);"
                          "show_debug_message(surface_exists(" + std::to_string(kTextures - 1) + "));"
                          "mark_end(); game_end();")});
    g.Room("r", {{0, 0, 0, ""}});
    const std::string file = g.Write(dir.path);
    for (const char* exec : {"", "-oldexec"}) {
        Played p = game::Play(file, Exec(exec), nullptr, 50, [] { Code_Function_Add("mark_end", MarkEnd, 0); });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_ended).count();
        std::printf("%d textures %s: shut down in %.3f s\n", kTextures, exec, seconds);
        EXPECT_TRUE(p.ended) << exec;
        EXPECT_EQ(p.out, (Lines{"1"})) << exec << p.trace;
        EXPECT_LT(seconds, kBound) << exec;
    }
}

// The same refusal when another compiler laid the code out: constants as push.d with operations
// typed on variables, or as push.e/push.i. The VM abandons the code at the refusal whichever
// road the store took: the general store of an array element, or a direct call of a built-in.
TEST_F(HostileGameTest, AssembledStoresPastTheMemoryCeilingAreOutOfMemory) {
    const std::string show = "conv.s.v\ncall show_debug_message 1\npopz.v\n";
    const std::string step = "push.v local.i\npush.K 1\nadd.K.v\npop.v.v local.i\nb top\n";
    const std::string kStores[] = {
        // i = 0; while (true) { a[i, 31999] = i; i += 1; }
        "push.K 0\npop.v.K local.i\ntop:\npush.v local.i\npushint -1\n"
        "D:push.v local.i\nD:push.d 32000\nD:mul.d.v\nD:push.d 31999\nD:add.d.v\nD:conv.v.i\n"
        "W:push.v local.i\nW:conv.v.i\nW:push.i 32000\nW:mul.i.i\nW:push.i 31999\nW:add.i.i\n"
        "pop.v.v stack.a[]\n" + step,
        // m = ds_map_create(); i = 0; while (true) { ds_map_add(m, i, "some text"); i += 1; }
        "call ds_map_create 0\npop.v.v local.m\npush.K 0\npop.v.K local.i\ntop:\n"
        "push.s \"some text\"\nconv.s.v\npush.v local.i\npush.v local.m\ncall ds_map_add 3\npopz.v\n" + step,
    };
    for (const std::string& store : kStores) {
        for (tavw::Layout layout : {tavw::Layout::kDouble, tavw::Layout::kWhole}) {
            SCOPED_TRACE(store + tavw::Layout_Suffix(layout));
            std::string text, error;
            ASSERT_TRUE(tavw::Layout_Expand("call ceiling_from_here 0\npopz.v\npush.s \"before\"\n" + show + store +
                                                "push.s \"after\"\n" + show,
                                            layout, &text, &error)) << error;
            tavw::Asm a;
            ASSERT_TRUE(a.Assemble(text, &error) && a.Finish(&error)) << error;
            Game g;
            tavw::ObjectEventDesc create;
            create.codeEntry = g.w.AddCode("Object.filler.Create.0", a);
            g.Object("filler", {create});
            g.Room("r", {{0, 0, 0, ""}});
            const std::string file = g.Write(dir.path);
            CeilingWatch watch(48 * 1024 * 1024);
            Played p = game::Play(file, Exec(""), nullptr, 50, [&] { watch.Start(); });
            MemoryManager::SetCeiling(0);
            EXPECT_TRUE(p.ended);
            ASSERT_FALSE(p.out.empty());
            EXPECT_EQ(p.out.front(), "before");
            EXPECT_EQ(std::count(p.out.begin(), p.out.end(), "Out of memory."), 1) << p.trace;
            EXPECT_EQ(std::count(p.out.begin(), p.out.end(), "after"), 0);
            EXPECT_EQ(watch.shown, 1);
        }
    }
}

// Image indices no integer holds (infinite, NaN, past 64 bits) reach the step's animation
// check: it ends no animation for them (the sanitizer build checks that no conversion of such a
// value to an integer takes place), and an ordinary index still ends its animation.
TEST_F(HostileGameTest, ImageIndicesPastEveryIntegerEndNoAnimation) {
    Game g;
    game::ColourBlocksPage(g);
    tavw::PageItem block;
    block.width = block.height = block.cropWidth = block.cropHeight = block.fullWidth = block.fullHeight = 16;
    tavw::SpriteInfo two;
    two.name = "two";
    two.width = two.height = 16;
    two.frames = {g.w.Section<tavw::TexturePageItemsSection>().Add(block),
                  g.w.Section<tavw::TexturePageItemsSection>().Add(block)};
    g.w.Section<tavw::SpriteSection>().sprites.push_back(two);
    tavw::ObjectDesc spinner;
    spinner.name = "spinner";
    spinner.sprite = 0;
    spinner.events = {Ev(7, 7, "show_debug_message(\"end \" + string(k))")};
    g.w.Section<tavw::ObjectSection>().Add(spinner);
    g.Object("ctl", {Ev(3, 0, "n += 1; if (n == 3) { show_debug_message(\"done\"); game_end() }")});
    g.Room("r", {{0, 0, 0, "k = 0; image_index = 0.5"},
                 {20, 0, 0, "k = 1; image_index = power(10, 300)"},
                 {40, 0, 0, "k = 2; image_index = -power(10, 300)"},
                 {60, 0, 0, "k = 3; v = power(10, 300) * power(10, 300); image_index = v - v"},
                 {80, 0, 0, "k = 4; image_index = power(10, 19)"},
                 {100, 0, 0, "k = 5; image_index = -power(10, 19)"},
                 {0, 0, 1, "n = 0"}});
    Played p = PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.out, (Lines{"end 0", "done"})) << p.trace;
}

// Game code that deletes the object (or clears the event, or deletes the time line) whose code
// is running: the run goes on to its end on both executors, the deleted object performs no
// event after, and nothing reads freed memory (the sanitizers watch).
TEST_F(HostileGameTest, CodeThatDeletesWhatIsRunningRunsOn) {
    Game g;
    const std::string rest = "var k, s; s = 0; for (k = 0; k < 20; k += 1) s += k; show_debug_message(s);";
    g.Object("inCreate", {Ev(0, 0, "object_delete(0); show_debug_message(\"create \" + string(object_exists(0)));" + rest)});
    g.Object("inStep", {Ev(3, 0, "object_delete(1); show_debug_message(\"step \" + string(object_exists(1)));" + rest)});
    g.Object("inWith", {Ev(3, 0,
                           "with (all) { if (object_index == 2) { object_delete(2); show_debug_message(\"with\"); } }"
                           "show_debug_message(\"with \" + string(object_exists(2)));" + rest)});
    g.Object("ctl", {Ev(0, 0, "n = 0"), Ev(3, 0, "n += 1; if (n == 3) { show_debug_message(\"end\"); game_end() }")});
    g.Object("clears", {Ev(3, 0, "object_event_clear(4, ev_step, ev_step_normal); show_debug_message(\"cleared\");" + rest)});
    g.Object("lined", {Ev(0, 0, "timeline_index = 0; timeline_running = true")});
    g.TimeLine("selfDeleting", {{0, "timeline_delete(0); show_debug_message(\"moment \" + string(timeline_exists(0)));" + rest}});
    g.Room("r", {{0, 0, 0, ""}, {0, 0, 1, ""}, {0, 0, 2, ""}, {0, 0, 3, ""}, {0, 0, 4, ""}, {0, 0, 5, ""}});
    Played p = PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.out, (Lines{"create 0", "190", "moment 0", "190", "step 0", "190", "with", "with 0", "190", "cleared",
                            "190", "end"}))
        << p.trace;
}

// Links in the save area and the game's folder that lead out of them: game_save through one
// writes nothing outside, game_load of one finds nothing.
TEST_F(HostileGameTest, SaveAndLoadRefuseLinksLeadingOutOfTheirFolders) {
    namespace fs = std::filesystem;
    game::TempDir home, outside;
    Game g;
    g.Object("saver", {Ev(0, 0,
                          "show_debug_message(game_save(\"out.sav\")); show_debug_message(game_load(\"away.sav\"));"
                          "game_end()")});
    g.Room("r", {{0, 0, 0, ""}});
    const std::string file = g.Write(dir.path);
    const std::string save = home.path + "/TavelorinGameTest";
    fs::create_directories(save);
    fs::create_symlink(outside.path + "/created.sav", save + "/out.sav");
    std::ofstream(outside.path + "/real.sav") << "not a saved game";
    fs::create_symlink(outside.path + "/real.sav", dir.path + "/away.sav");

    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string kept = old ? old : "";
    setenv("XDG_DATA_HOME", home.path.c_str(), 1);
    Run_ResetPaths();
    Played p = PlayBoth(file);
    Run_ResetPaths();
    if (old) setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");

    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.out, (Lines{"game_save - unable to write file out.sav", "-1", "game_load - unable to find file away.sav",
                            "0"}))
        << p.trace;
    EXPECT_FALSE(fs::exists(outside.path + "/created.sav"));
}

// A create event that creates its own object again nests without end: both executors stop it
// with an error of the game at the same depth instead of overflowing the machine stack.
TEST_F(HostileGameTest, CreateEventsThatCreateWithoutEndAreStopped) {
    Game g;
    g.Object("again", {Ev(0, 0, "instance_create(0, 0, 0)")});
    g.Room("r", {{0, 0, 0, ""}});
    const std::string file = g.Write(dir.path);
    for (const char* exec : {"", "-oldexec"}) {
        // The VM ends the player after its error: here the run goes on to its end in order.
        Played p = game::Play(file, Exec(exec), nullptr, 20, [] {
            Code_Error_Reset();
            VM_Hooks().terminate = [](int) {};
        });
        VM_Hooks().terminate = nullptr;
        EXPECT_TRUE(p.ended) << exec;
        ASSERT_FALSE(p.shown.empty()) << exec << p.trace;
        EXPECT_NE(p.shown[0].find("Code nested too deeply"), std::string::npos) << exec << p.shown[0];
    }
}
