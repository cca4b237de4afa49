// Helpers of the instance collision tests (the tests themselves are CInstance members).
#pragma once
#include <cstdint>

#include "Files/Sprite/Sprite_Collision.h"

// The ellipse inscribed in an integer rectangle (centre and radii by truncating division)
// contains the point; with a zero radius no point is inside.
bool Ellipse_ContainsPoint(const SpriteBox& rect, int32_t px, int32_t py);
