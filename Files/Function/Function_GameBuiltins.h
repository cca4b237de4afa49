// The game family of built-in functions: motion and placement, collision and instance
// queries, instances and their activation, rooms and the game.
#pragma once
#include <cstdint>

// Registers the family with the function registry (the motion-planning functions follow it).
void InitGameBuiltinFunctions();

class CInstance;
// Moves the instance to a random free place of the current room (its bounding box inside the
// room, coordinates snapped down to the grid when a snap is above 0), trying at most `tries`
// places; it stays where it is when none was free.
void Game_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap, int32_t tries);
