// The state of the game as a whole that saved games and the global built-in variables reach:
// score, lives, health, captions, cursor, step counter, the runtime room table and the index of
// the current room. Room entry owns this state; it binds its own storage here at start-up.
// Until something is bound, the members point at storage kept by this module.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CRoom;

// The values behind the members of GameStateRefs but the room table, at the start of a game.
struct GameStateValues {
    double score = 0;
    double lives = -1;
    double health = 100;
    int32_t show_score = 1, show_lives = 0, show_health = 0;
    std::string caption_score, caption_lives, caption_health = "Health: ";
    int32_t cursor_sprite = -1;
    int32_t transition_kind = 0;
    int32_t view_current = 0;
    int64_t step_counter = 0;
    bool automatic_draw = true;
};

struct GameStateRefs {
    double* score = nullptr;
    double* lives = nullptr;
    double* health = nullptr;
    int32_t* show_score = nullptr;
    int32_t* show_lives = nullptr;
    int32_t* show_health = nullptr;
    std::string* caption_score = nullptr;
    std::string* caption_lives = nullptr;
    std::string* caption_health = nullptr;
    int32_t* cursor_sprite = nullptr;
    int32_t* transition_kind = nullptr;
    int32_t* view_current = nullptr;
    int64_t* step_counter = nullptr;
    bool* automatic_draw = nullptr;
    // The runtime rooms by room index (null entries: rooms not made or not kept).
    std::vector<CRoom*>* runtime_rooms = nullptr;
    // Index of the current room, -1 before the first one.
    int32_t* current_room_index = nullptr;
};

// Binds the owner's storage; members left null keep pointing at this module's own storage.
void GameState_Bind(const GameStateRefs& refs);
// Every member is set.
const GameStateRefs& GameState();
// Points every member back at this module's own storage and resets that storage to the start
// values of a game (tests, and a player that runs without room entry).
void GameState_Reset();
