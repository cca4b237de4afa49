/*
 * Checks that a saved game loads back into the same state and that a refused one leaves the
 * running game as it was. BuildGame sets up a small game, Snapshot turns the current state into
 * bytes and LoadBytes reads bytes back in, so comparing two snapshots compares two states. The
 * tests take the good snapshot first and then change the running game, because otherwise a load
 * that did nothing would look the same as one that worked. The file test takes the longer road:
 * F_GameSave writes, F_GameLoad leaves a request, and the test itself calls LoadGame as the end of
 * the frame would.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_SaveGame.h"
#include "Files/Variable/Variable_Class.h"
#include "GameFixture.h"

using namespace gamefix;

namespace {

// The stream's position after writing is the length of the save, so only the bytes written are
// copied, not whatever else the buffer may hold.
std::vector<uint8_t> Snapshot() {
    CStream st;
    SaveGame_Write(&st);
    return std::vector<uint8_t>(st.GetBuffer(), st.GetBuffer() + st.GetPosition());
}

bool LoadBytes(const std::vector<uint8_t>& bytes) {
    CStream st;
    st.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Writing leaves the position at the end, and the load reads from where the stream stands, so
    // it must go back to 0. Empty input comes through here too, from the Empty row and the cut at
    // 0.
    st.SetPosition(0);
    return LoadGame_FromStream(&st);
}

void SetGlobal(int32_t id, double v) {
    ScriptValue sv{};
    ScriptValue_SetReal(&sv, v);
    Variable_Global_SetValue(id, 0, &sv);
}
double Global(int32_t id) {
    ScriptValue sv{};
    EXPECT_TRUE(Variable_Global_GetValue(id, 0, &sv));
    // The number is copied out before the value is freed.
    double v = sv.val;
    ScriptValue_Free(&sv);
    return v;
}

class SaveGameTest : public Game {
protected:
    // A game in room 1 (current) with room 0 kept and room 2 not made; one instance of the
    // current room is deactivated.
    void BuildGame() {
        const GameStateRefs& g = GameState();
        CRoom* kept = MakeRoom(0, false);
        keptInst = kept->CreateInstance(5, 5, 0);
        keptId = keptInst->id;
        // Leaving a kept room takes its instances out of the object lists and the id table.
        keptInst->LeaveObjectLists();
        InstanceTable_Remove(keptInst);
        CRoom* cur = MakeRoom(1, true);
        // Slot 2 stays null and stands for a room that was never made. The CurrentRoomNotSaved row
        // later names this slot as the current room.
        GameState().runtime_rooms->resize(3, nullptr);
        a = cur->CreateInstance(10, 20, 0);
        b = cur->CreateInstance(30, 40, 1);
        c = cur->CreateInstance(50, 60, 0);
        a->hspeed = 2.5f;
        b->alarm[3] = 7;
        c->deactivated = 1;
        // Setting the flag moves nothing by itself; this call takes c from the active list to the
        // deactivated one.
        cur->SyncActivation();
        RoomTile t{};
        t.id = 10000001;
        t.background = 3;
        t.visible = 1;
        cur->AddTile(t);
        *g.score = 1234;
        *g.lives = 3;
        *g.health = 55.5;
        *g.cursor_sprite = 2;
        *g.step_counter = 99;
        *g.automatic_draw = false;
        *g.transition_kind = 0;
        SetGlobal(100003, 8.25);
        // Declared but never given a value, so the save has to carry the declaration on its own.
        Variable_Global_Declare(100004);
    }
    // Good only until a load succeeds: the tests note the ids beforehand and look the instances up
    // again instead of following these pointers.
    CInstance *a = nullptr, *b = nullptr, *c = nullptr, *keptInst = nullptr;
    int32_t keptId = 0;
};

TEST_F(SaveGameTest, ASavedGameLoadsBackExactly) {
    BuildGame();
    const int32_t aId = a->id, bId = b->id, cId = c->id;
    std::vector<uint8_t> saved = Snapshot();

    // Play on: change everything the snapshot holds, and add a room beyond its count.
    const GameStateRefs& g = GameState();
    *g.score = 1;
    *g.lives = 0;
    *g.health = 1;
    *g.automatic_draw = true;
    SetGlobal(100003, -1);
    Room_Current()->CreateInstance(0, 0, 1);
    a->x = 300;
    MakeRoom(5, false)->CreateInstance(1, 1, 0);
    g_NextInstanceId += 50;
    g_NextTileId += 50;

    ASSERT_TRUE(LoadBytes(saved));
    // Saving again and comparing bytes catches a saved field that the load failed to put back; the
    // checks below also cover the lists and lookups around the rooms.
    EXPECT_EQ(Snapshot(), saved);
    EXPECT_EQ(*g.score, 1234);
    EXPECT_EQ(*g.lives, 3);
    EXPECT_DOUBLE_EQ(*g.health, 55.5);
    EXPECT_EQ(*g.cursor_sprite, 2);
    EXPECT_EQ(*g.step_counter, 99);
    EXPECT_FALSE(*g.automatic_draw);
    EXPECT_EQ(Global(100003), 8.25);
    EXPECT_TRUE(Variable_Global_IsDeclared(100004));
    EXPECT_EQ(g.runtime_rooms->size(), 3u) << "rooms beyond the saved count are gone";
    EXPECT_EQ((*g.runtime_rooms)[2], nullptr);
    ASSERT_EQ(*g.current_room_index, 1);
    CRoom* cur = Room_Current();
    ASSERT_EQ(cur, (*g.runtime_rooms)[1]);
    // The vectors are compared in order, so the load must keep the order of the active list, not
    // just its members.
    EXPECT_EQ(Ids(cur->active), (std::vector<int32_t>{bId, aId}));
    EXPECT_EQ(Ids(cur->deactivated), (std::vector<int32_t>{cId}));
    ASSERT_NE(Instance_Find(aId), nullptr);
    EXPECT_FLOAT_EQ(Instance_Find(aId)->x, 10.0f);
    EXPECT_FLOAT_EQ(Instance_Find(aId)->hspeed, 2.5f);
    EXPECT_EQ(Instance_Find(bId)->alarm[3], 7);
    EXPECT_EQ(cur->tiles.count, 1);
    // The deactivated instance is found by id but is in no object list; the kept room's
    // instance is in neither.
    ASSERT_NE(Instance_Find(cId), nullptr);
    EXPECT_TRUE(Instance_Find(cId)->deactivated);
    EXPECT_EQ(Instance_Find(keptId), nullptr);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 1);         // a
    EXPECT_EQ(Object_Lookup(0)->family_instances.count, 2);  // a and its child b
    EXPECT_EQ(Object_Lookup(1)->instances.count, 1);
    // a, b and c. The deactivated c counts, the kept room's instance does not.
    EXPECT_EQ(InstanceTable()->Count(), 3);
}

TEST_F(SaveGameTest, AFileRoundTripsThroughTheSaveAreaAndARequest) {
    BuildGame();
    // The process id in the name keeps test runs at the same time out of each other's folders.
    auto dir = std::filesystem::temp_directory_path() / ("tav_save_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "bundle");
    std::filesystem::create_directories(dir / "save");
    // The callbacks below capture nothing and hand out c_str(), so the strings are static:
    // reachable without a capture and alive while the callbacks are installed. The closing slash
    // matters, since the file name is joined straight onto it.
    static std::string bundle, save;
    bundle = (dir / "bundle").string() + "/";
    save = (dir / "save").string() + "/";
    LoadSave_Folders f;
    f.gameDirectory = [] { return bundle.c_str(); };
    f.saveDirectory = [] { return save.c_str(); };
    LoadSave_SetFolders(f);

    ScriptValue r{}, arg{};
    ScriptValue_SetString(&arg, "slot1.sav");
    F_GameSave(&r, a, a, 1, &arg);
    // The result is -1 here and also for the failed save further down, so it says nothing about
    // success; the tests look for the file or the console message instead.
    EXPECT_EQ(r.val, -1);
    EXPECT_TRUE(std::filesystem::exists(dir / "save" / "slot1.sav"));
    std::vector<uint8_t> saved = Snapshot();
    *GameState().score = 0;

    // The same name in the game's folder loses to the save area's file.
    std::filesystem::copy_file(dir / "save" / "slot1.sav", dir / "bundle" / "slot1.sav");
    F_GameLoad(&r, a, a, 1, &arg);
    EXPECT_EQ(r.val, 1);
    EXPECT_EQ(room_change_request, kRoomChangeLoadGame);
    ASSERT_NE(Run_GetGameLoadFile(), nullptr);
    EXPECT_EQ(std::string(Run_GetGameLoadFile()), save + "slot1.sav");
    EXPECT_EQ(*GameState().score, 0) << "the load waits for the end of the frame";
    // Does by hand what the request asks for at the end of the frame.
    ASSERT_TRUE(LoadGame(Run_GetGameLoadFile()));
    EXPECT_EQ(Snapshot(), saved);

    // Cleared so that the check after the missing file shows that this call made no request of its
    // own.
    room_change_request = kRoomChangeNone;
    std::string out;
    Console_SetCapture(&out);
    ScriptValue_SetString(&arg, "missing.sav");
    F_GameLoad(&r, nullptr, nullptr, 1, &arg);
    EXPECT_EQ(r.val, 0);
    EXPECT_EQ(room_change_request, kRoomChangeNone);
    EXPECT_NE(out.find("game_load - unable to find file missing.sav"), std::string::npos);
    EXPECT_FALSE(LoadGame((dir / "none.sav").string().c_str()));

    // A save that cannot be written says so.
    out.clear();
    // A folder already has the name, so no file can be written under it.
    std::filesystem::create_directories(dir / "save" / "adir");
    ScriptValue_SetString(&arg, "adir");
    F_GameSave(&r, nullptr, nullptr, 1, &arg);
    EXPECT_EQ(r.val, -1);
    EXPECT_NE(out.find("game_save - unable to write file"), std::string::npos) << out;
    // A pipe of that name is neither written nor read (either would wait for a partner).
    out.clear();
    // Mode 0600 lets the owner read and write, so a refusal comes from its being a pipe and not
    // from permissions.
    ASSERT_EQ(mkfifo((dir / "save" / "pipe.sav").c_str(), 0600), 0);
    ScriptValue_SetString(&arg, "pipe.sav");
    F_GameSave(&r, nullptr, nullptr, 1, &arg);
    EXPECT_NE(out.find("game_save - unable to write file"), std::string::npos) << out;
    EXPECT_FALSE(LoadGame((dir / "save" / "pipe.sav").string().c_str()));
    Console_SetCapture(nullptr);
    ScriptValue_Free(&arg);
    // Puts the default folders back before the temporary ones are deleted, so that later tests do
    // not get callbacks pointing there.
    LoadSave_SetFolders(LoadSave_Folders{});
    std::filesystem::remove_all(dir);
}

// One way to spoil a save: name becomes the test's suffix, spoil edits the snapshot in place and
// may shorten it, and message need only be a part of the console text.
struct Damage {
    const char* name;
    void (*spoil)(std::vector<uint8_t>* bytes);
    const char* message;
};

// No bounds check: at + 4 must lie within the bytes. Rows that write at FirstRoom - 8 hit the room
// count, two words ahead of the version word: with the version at 100, present is at 96 and the
// count at 92.
void PutInt(std::vector<uint8_t>* b, size_t at, int32_t v) { std::memcpy(b->data() + at, &v, 4); }

// The first saved room's version word (room 0 of the test game is kept: count, present, 540).
size_t FirstRoom(const std::vector<uint8_t>& b) {
    // Goes by whole words and takes the first 540 it meets, so the version word must lie on a
    // multiple of 4 and nothing saved between byte 48 and it may hold that value.
    for (size_t at = 48; at + 4 <= b.size(); at += 4) {
        int32_t v;
        std::memcpy(&v, b.data() + at, 4);
        if (v == 540) return at;
    }
    // Records the failure and carries on; the 8 returned keeps FirstRoom - 8 at 0 instead of
    // wrapping round below zero.
    ADD_FAILURE() << "no room record";
    return 8;
}

// Field offsets: version 0, game id 4, then 8 words and a double, the globals tag at 44.
const Damage kDamage[] = {
    {"OtherVersion", [](std::vector<uint8_t>* b) { PutInt(b, 0, 541); }, "Cannot load game saved with other version."},
    {"OtherGame", [](std::vector<uint8_t>* b) { PutInt(b, 4, 1); }, "This is a save file for a different game!"},
    {"Empty", [](std::vector<uint8_t>* b) { b->clear(); }, "Cannot load game saved with other version."},
    {"GlobalsTag", [](std::vector<uint8_t>* b) { PutInt(b, 44, 701); }, "damaged"},
    {"RoomVersion", [](std::vector<uint8_t>* b) { PutInt(b, FirstRoom(*b), 539); }, "damaged"},
    {"NegativeRoomCount", [](std::vector<uint8_t>* b) { PutInt(b, FirstRoom(*b) - 8, -1); }, "damaged"},
    {"HugeRoomCount", [](std::vector<uint8_t>* b) { PutInt(b, FirstRoom(*b) - 8, 0x7FFFFFFF); }, "damaged"},
    {"RoomCountPastTheRooms", [](std::vector<uint8_t>* b) { PutInt(b, FirstRoom(*b) - 8, 4); }, "damaged"},
    {"TrailingCountersCut", [](std::vector<uint8_t>* b) { b->resize(b->size() - 1); }, "damaged"},
    // The game would go on without a room.
    {"CurrentRoomNotSaved", [](std::vector<uint8_t>* b) { PutInt(b, 8, 2); }, "damaged"},
    {"CurrentRoomNegative", [](std::vector<uint8_t>* b) { PutInt(b, 8, -1); }, "damaged"},
};

// Uses WithParamInterface because SaveGameTest already brings in the test base class.
class DamagedSaves : public SaveGameTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedSaves, LeaveTheRunningGameUntouched) {
    BuildGame();
    std::vector<uint8_t> bytes = Snapshot();
    GetParam().spoil(&bytes);
    *GameState().score = 7;  // the running game differs from the file
    // Taken after the score became 7 while the file still says 1234, so a load that set the score
    // before refusing would show up.
    std::vector<uint8_t> before = Snapshot();
    const int32_t objCount = Object_Lookup(0)->family_instances.count;
    const int32_t tableCount = InstanceTable()->Count();
    std::string out;
    Console_SetCapture(&out);
    bool loaded = LoadBytes(bytes);
    // The capture points at a local string, so it ends before that string goes.
    Console_SetCapture(nullptr);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Object_Lookup(0)->family_instances.count, objCount);
    EXPECT_EQ(InstanceTable()->Count(), tableCount);
    EXPECT_NE(out.find(GetParam().message), std::string::npos) << out;
    EXPECT_TRUE(Code_Error_Occurred());
}

// The names must be unique and made of letters and digits, as they become part of the test names.
INSTANTIATE_TEST_SUITE_P(Table, DamagedSaves, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// A file whose instances' activation flags disagree with the lists they are saved in: the
// list decides, so the destroyed active instance leaves the active list when it goes.
TEST_F(SaveGameTest, TheSavedListDecidesWhetherAnInstanceIsActive) {
    BuildGame();
    const int32_t aId = a->id, bId = b->id, cId = c->id;
    // The flags change without SyncActivation, so a stays in the active list and c in the
    // deactivated one while their flags say the opposite.
    a->deactivated = 1;
    a->marked_for_destruction = 1;
    c->deactivated = 0;
    std::vector<uint8_t> saved = Snapshot();
    // The live flags go back before the load, so the mark that lets RemoveDestroyed take a away
    // can only have come from the file.
    a->deactivated = 0;
    a->marked_for_destruction = 0;
    c->deactivated = 1;
    ASSERT_TRUE(LoadBytes(saved));
    CRoom* cur = Room_Current();
    ASSERT_NE(Instance_Find(aId), nullptr);
    EXPECT_FALSE(Instance_Find(aId)->deactivated);
    EXPECT_TRUE(Instance_Find(cId)->deactivated);
    cur->RemoveDestroyed();
    EXPECT_EQ(Ids(cur->active), (std::vector<int32_t>{bId}));
    EXPECT_EQ(Ids(cur->deactivated), (std::vector<int32_t>{cId}));
    EXPECT_EQ(Instance_Find(aId), nullptr);
}

TEST_F(SaveGameTest, EveryCutShortFileIsRefusedAndChangesNothing) {
    BuildGame();
    std::vector<uint8_t> full = Snapshot();
    *GameState().score = 7;
    std::vector<uint8_t> before = Snapshot();
    // Every cut in the header, then cuts at a stride that meets every offset within a word.
    for (size_t n = 0; n < full.size(); n += (n < 64 ? 1 : 13)) {
        // Past the header the cuts fall at 64, 77, 90, 103, which leave 0, 1, 2 and 3 over a
        // multiple of 4. The full length is never tried, as that load should succeed.
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        ASSERT_FALSE(LoadBytes(cut)) << "cut at " << n;
        // Stops at the first change, since every later cut would be compared with a game already
        // altered.
        ASSERT_EQ(Snapshot(), before) << "cut at " << n;
    }
    // Still only a and its child b: instances left behind by a refused load would raise the count.
    EXPECT_EQ(Object_Lookup(0)->family_instances.count, 2);
}

}  // namespace
