// The game commands and spatial queries that the game built-ins, the action library and the
// built-in variables share: creating, destroying and changing instances, room requests, place
// tests, moving into contact or out of collisions, bouncing, and finding instances.
//
// The object argument o: -3 every instance of the current room's active list; above 99999 the
// instance with that id; otherwise the instances of object o and its descendants. Instances
// marked for destruction are never found, counted or tested.
#pragma once
#include <cstdint>

class CInstance;

constexpr int32_t kNoone = -4;

// Asks for the current room again (a missing room is a fatal error).
void RequestRoomRestart();

CInstance* InstanceCreate(int32_t object, float x, float y);
void InstanceDestroy(CInstance* i);
void InstanceChange(CInstance* i, int32_t object, bool performEvents);
void InstanceSetSprite(CInstance* i, int32_t sprite);

void MoveSnap(CInstance* i, double hsnap, double vsnap);
void MoveTowardsPoint(CInstance* i, double x, double y, double speed);
void MoveContact(CInstance* i, double direction, double maxDistance, bool all);
bool MoveOutside(CInstance* i, double direction, double maxDistance, bool all);
void MoveBounce(CInstance* i, bool advanced, bool all);

bool PlaceEmpty(CInstance* i, double x, double y);
bool PlaceFree(CInstance* i, double x, double y);
bool PlaceMeeting(CInstance* i, int32_t object, double x, double y);
bool PositionMeeting(double x, double y, int32_t object);
void PositionDestroy(double x, double y);
void PositionChange(double x, double y, int32_t object, bool performEvents);

CInstance* CollisionPointFind(CInstance* self, double x, double y, int32_t object, bool precise, bool notMe);
CInstance* CollisionRectangleFind(CInstance* self, double x1, double y1, double x2, double y2, int32_t object, bool precise, bool notMe);
CInstance* CollisionEllipseFind(CInstance* self, double x1, double y1, double x2, double y2, int32_t object, bool precise, bool notMe);
CInstance* CollisionLineFind(CInstance* self, double x1, double y1, double x2, double y2, int32_t object, bool precise, bool notMe);
CInstance* InstancePosition(double x, double y, int32_t object);
CInstance* InstancePlace(CInstance* i, double x, double y, int32_t object);
CInstance* InstanceNearest(double x, double y, int32_t object);
CInstance* InstanceFurthest(double x, double y, int32_t object);
int32_t InstanceNumber(int32_t object);
float InstanceBoxDistance(CInstance* i, CInstance* self);
