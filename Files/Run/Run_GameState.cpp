/*
 * Keeps one table of pointers through which callers reach the game-wide values, wherever these are
 * stored. The table starts on fallback storage here, binding redirects single members, and a reset
 * points them all back. Only addresses are kept, so bound storage must outlive its use.
 */
#include "Files/Run/Run_GameState.h"

namespace {
struct OwnState : GameStateValues {
    std::vector<CRoom*> rooms;
    int32_t current = -1;
};

OwnState& Own() {
    // Never deleted, so pointers into it stay valid even during static destruction at exit.
    static auto* s = new OwnState();
    return *s;
}

GameStateRefs OwnRefs() {
    OwnState& s = Own();
    GameStateRefs r;
    r.score = &s.score;
    r.lives = &s.lives;
    r.health = &s.health;
    r.show_score = &s.show_score;
    r.show_lives = &s.show_lives;
    r.show_health = &s.show_health;
    r.caption_score = &s.caption_score;
    r.caption_lives = &s.caption_lives;
    r.caption_health = &s.caption_health;
    r.cursor_sprite = &s.cursor_sprite;
    r.transition_kind = &s.transition_kind;
    r.view_current = &s.view_current;
    r.step_counter = &s.step_counter;
    r.automatic_draw = &s.automatic_draw;
    r.runtime_rooms = &s.rooms;
    r.current_room_index = &s.current;
    return r;
}

GameStateRefs& Refs() {
    static GameStateRefs refs = OwnRefs();
    return refs;
}

template <typename T>
void Take(T*& into, T* from) {
    // Binding only score moves that pointer; the other fifteen keep their targets, which may be an
    // earlier owner's.
    if (from) into = from;
}
}  // namespace

void GameState_Bind(const GameStateRefs& b) {
    GameStateRefs& r = Refs();
    Take(r.score, b.score);
    Take(r.lives, b.lives);
    Take(r.health, b.health);
    Take(r.show_score, b.show_score);
    Take(r.show_lives, b.show_lives);
    Take(r.show_health, b.show_health);
    Take(r.caption_score, b.caption_score);
    Take(r.caption_lives, b.caption_lives);
    Take(r.caption_health, b.caption_health);
    Take(r.cursor_sprite, b.cursor_sprite);
    Take(r.transition_kind, b.transition_kind);
    Take(r.view_current, b.view_current);
    Take(r.step_counter, b.step_counter);
    Take(r.automatic_draw, b.automatic_draw);
    Take(r.runtime_rooms, b.runtime_rooms);
    Take(r.current_room_index, b.current_room_index);
}

const GameStateRefs& GameState() { return Refs(); }

void GameState_Reset() {
    // The caller has freed the rooms of the table it owned; only the records are reset.
    Own() = OwnState();
    // The fallback storage was reset in place, so its addresses still hold; this step drops
    // pointers to bound storage, whose values stay untouched.
    Refs() = OwnRefs();
}
