// What the object, instance and room modules hand to the physics world (the fixture an object's
// settings describe) and ask of the sprite table.
#pragma once
#include <cstdint>
#include <vector>

class CInstance;
class CPhysicsWorld;
class CPhysicsObject;

// One fixture as the instance asks the physics world to build it on its body.
struct PhysicsFixtureDesc {
    enum Shape : int32_t { kNone = 0, kCircle = 1, kPolygon = 2 };
    int32_t shape = kNone;
    float radius = 0.0f;                  // circle, in metres
    std::vector<float> points;            // polygon, x and y pairs in metres, stored order
    float density = 0.0f;
    float restitution = 0.0f;
    int32_t group = 0;                    // low 16 bits of the object's collision group
    bool sensor = false;
    float linear_damping = 0.0f;
    float angular_damping = 0.0f;
};

// The sprite table as instances ask it: false and 0 frames for a missing sprite.
bool Runtime_SpriteExists(int32_t sprite);
int32_t Runtime_SpriteFrameCount(int32_t sprite);
