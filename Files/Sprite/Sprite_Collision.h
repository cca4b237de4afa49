// The precise collision tests of a sprite: a frame placed at a room position with a scale and
// an angle, tested pixel by pixel through its collision mask against a point, a rectangle, an
// ellipse, a line or another placed frame.
//
// The instance layer picks the sprite, rejects by the bounding boxes first and passes the
// instance's box, its rounded position, its scales and its angle (degrees, counter-clockwise on
// screen). A sprite without masks counts every pixel of its frame as solid; the point, rectangle,
// ellipse and line tests then answer true at once.
#pragma once
#include <cstdint>

class CSprite;

// A box in room pixels, both ends inclusive.
struct SpriteBox {
    int32_t left, top, right, bottom;
};

// The frame placed at (x, y) with scales xs, ys and angle (degrees).
struct SpritePlacement {
    int32_t frame;
    SpriteBox box;  // the instance's bounding box
    int32_t x, y;
    float xscale, yscale, angle;
};

bool SpriteCollision_Sprite(const CSprite* a, const SpritePlacement& pa, const CSprite* b, const SpritePlacement& pb);
bool SpriteCollision_Point(const CSprite* s, const SpritePlacement& p, int32_t px, int32_t py);
bool SpriteCollision_Rectangle(const CSprite* s, const SpritePlacement& p, const SpriteBox& rect);
// The ellipse inscribed in the rectangle.
bool SpriteCollision_Ellipse(const CSprite* s, const SpritePlacement& p, const SpriteBox& rect);
// The caller orders the end points so that x1 <= x2.
bool SpriteCollision_Line(const CSprite* s, const SpritePlacement& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
