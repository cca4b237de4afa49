// The game family of built-in functions: motion and placement, collision and instance
// queries, instances and their activation, rooms and the game.
#pragma once
#include <cstdint>

// Registers the family with the function registry. The room_goto, room_goto_next and
// game_end entries belong to the running game's own registration, which calls this.
void InitGameBuiltinFunctions();
