// The pieces the saved-game, variable and built-in tests share: two loaded objects, a game
// state in the module's own storage, runtime rooms made by hand, and a fresh global store.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_GameState.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Stream.h"
#include "Files/Variable/Variable_Main.h"
#include "support/ObjectRoomFixture.h"

namespace gamefix {

inline std::vector<int32_t> Ids(const InstanceList& list) {
    std::vector<int32_t> out;
    for (CInstance* i = list.head; i; i = i->next) out.push_back(i->id);
    return out;
}

inline void FreeRooms() {
    Room_SetCurrent(nullptr);
    for (CRoom*& r : *GameState().runtime_rooms) {
        delete r;
        r = nullptr;
    }
    GameState().runtime_rooms->clear();
}

// An argument of a built-in called by name: a real or a text.
struct Arg {
    double real = 0;
    std::string text;
    bool isText = false;
    Arg(double r) : real(r) {}
    Arg(std::string_view t) : text(t), isText(true) {}
};

// Calls the built-in of that name as game code does (the result preset to real 0) and puts its
// result in *result (which the caller frees). False, with a test failure, when the name is not
// registered or the argument count differs from the registered one.
inline bool CallBuiltin(const char* name, const std::vector<Arg>& args, CInstance* self, CInstance* other,
                        ScriptValue* result) {
    int32_t index = -1;
    const char* n = nullptr;
    BuiltinRoutine routine = nullptr;
    int32_t argc = 0;
    if (!Code_Function_Find(name, &index) || !Code_Function_GetInfo(index, &n, &routine, &argc) || !routine) {
        ADD_FAILURE() << "no built-in " << name;
        return false;
    }
    EXPECT_EQ(argc, static_cast<int32_t>(args.size())) << name;
    ScriptValue values[16] = {};
    for (size_t k = 0; k < args.size() && k < 16; ++k) {
        if (args[k].isText) ScriptValue_SetString(&values[k], args[k].text.c_str());
        else ScriptValue_SetReal(&values[k], args[k].real);
    }
    ScriptValue_SetReal(result, 0);
    routine(result, self, other, static_cast<int>(args.size()), values);
    for (auto& v : values) ScriptValue_Free(&v);
    return true;
}

class Game : public fixture::Tables {
protected:
    void SetUp() override {
        fixture::Tables::SetUp();
        // The game's own globals and room table, as the running game binds them.
        Run_BindGameState();
        FreeRooms();
        Run_InitGlobals();
        *GameState().current_room_index = -1;
        Variable_Global_Init();
        g_GameFile.gameId = 4242;
        // objA answers the no-more-lives and no-more-health events.
        tavw::ObjectDesc a = fixture::Obj("objA", -1, {fixture::Ev(7, 6), fixture::Ev(7, 9)});
        a.depth = 5;
        tavw::ObjectDesc b = fixture::Obj("objB", 0);  // a child of objA
        b.depth = -5;
        ASSERT_TRUE(fixture::LoadObjects({a, b}));
        ASSERT_TRUE(Object_Prepare(false));
    }
    void TearDown() override {
        for (int32_t n = 0; n < kMaxArguments; ++n) Code_SetArgument(n, 0, 0.0, nullptr);
        FreeRooms();
        *GameState().current_room_index = -1;
        Run_InitGlobals();
        GameState_Reset();
        fixture::Tables::TearDown();
    }
    // Makes runtime room n (a fresh room of 640 x 480) and makes it current when asked.
    CRoom* MakeRoom(int32_t n, bool current) {
        auto& rooms = *GameState().runtime_rooms;
        if (rooms.size() <= static_cast<size_t>(n)) rooms.resize(static_cast<size_t>(n) + 1, nullptr);
        auto* r = new CRoom();
        rooms[static_cast<size_t>(n)] = r;
        if (current) {
            Room_SetCurrent(r);
            *GameState().current_room_index = n;
        }
        return r;
    }
};

// A game with one current 640 x 480 room, a 16 x 16 block sprite for the instances made in it,
// and the one built-in family a test registers (`init`).
class GameRoom : public Game {
protected:
    explicit GameRoom(void (*init)()) : init_(init) {}
    void SetUp() override {
        // The family first: the objects' event code compiles its calls against this registry.
        Code_Function_Free();
        init_();
        Game::SetUp();
        std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
        block = Sprite_AddFromPixels(pixels.data(), 16, 16, 1, false, false, 0, 0);
        ASSERT_GE(block, 0);
        room = MakeRoom(0, true);
        Instance_InstallVariableAccess();
    }
    void TearDown() override {
        Sprite_FreeAll();
        Code_Function_Free();
        Game::TearDown();
    }
    CInstance* Make(float x, float y, int32_t object, bool solid = false) {
        CInstance* i = room->CreateInstance(x, y, object);
        i->SetSpriteIndex(block);
        i->solid = solid ? 1 : 0;
        return i;
    }
    int32_t block = -1;
    CRoom* room = nullptr;

private:
    void (*init_)();
};

}  // namespace gamefix
