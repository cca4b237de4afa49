// The game commands shared by the game built-ins, the action library, the built-in variables
// and motion planning: creating, destroying and changing instances, moving them (snapping,
// wrapping, into contact, out of collisions, bouncing), testing places, and finding instances
// by point, shape, distance or count.
//
// The object argument `o` of the queries: -3 (all) walks the current room's active list; a
// value above 99999 is one instance id; anything else is an object index and walks the
// instances of that object and its descendants. Instances marked for destruction are never
// found, counted or tested. Answers are an instance or null (noone).
#pragma once
#include <cstdint>

class CInstance;

constexpr int32_t kObjectAll = -3;
constexpr int32_t kNoone = -4;
// A move into contact or out of a collision never takes more one-pixel steps than this.
constexpr int32_t kMaxMoveSteps = 100000;

// The text followed by n in decimal, in a static buffer (for the run-time error messages).
const char* FormatMessageNumber(const char* text, int32_t n);

// ---- instance commands
CInstance* InstanceCreate(int32_t object, float x, float y);
// The same, with the speed and then the direction set before the create event runs.
CInstance* InstanceCreateMoving(int32_t object, float x, float y, double speed, double direction);
void InstanceDestroy(CInstance* instance);
void InstanceChange(CInstance* instance, int32_t object, bool performEvents);
void InstanceSetSprite(CInstance* instance, int32_t sprite);

// ---- movement
void MoveSnap(CInstance* instance, double hsnap, double vsnap);
void MoveWrapByMotion(CInstance* instance, bool horizontal, bool vertical);
void MoveTowardsPoint(CInstance* instance, double x, double y, double speed);
// `all`: stop at any instance, else only at solid ones.
void MoveContact(CInstance* instance, double direction, double maxDistance, bool all);
// Answers whether the final position is free.
bool MoveOutside(CInstance* instance, double direction, double maxDistance, bool all);
void MoveBounce(CInstance* instance, bool advanced, bool all);

// ---- place and position tests
bool PlaceEmpty(CInstance* instance, float x, float y);
bool PlaceFree(CInstance* instance, float x, float y);
bool PlaceMeeting(CInstance* instance, int32_t object, float x, float y);
bool PositionMeeting(double x, double y, int32_t object);
void PositionDestroy(double x, double y);
void PositionChange(double x, double y, int32_t object, bool performEvents);

// ---- queries
CInstance* CollisionPointFind(CInstance* self, double x, double y, int32_t object, bool precise, bool notMe);
CInstance* CollisionRectangleFind(CInstance* self, double x1, double y1, double x2, double y2, int32_t object, bool precise,
                                  bool notMe);
CInstance* CollisionEllipseFind(CInstance* self, double x1, double y1, double x2, double y2, int32_t object, bool precise,
                                bool notMe);
CInstance* CollisionLineFind(CInstance* self, double x1, double y1, double x2, double y2, int32_t object, bool precise,
                             bool notMe);
CInstance* InstancePosition(double x, double y, int32_t object);
CInstance* InstancePlace(CInstance* instance, float x, float y, int32_t object);
CInstance* InstanceNearest(double x, double y, int32_t object);
CInstance* InstanceFurthest(double x, double y, int32_t object);
int32_t InstanceNumber(int32_t object);
// The distance between the two bounding boxes; 1000000 for a missing, same or destroyed one.
float InstanceBoxDistance(CInstance* instance, CInstance* self);
