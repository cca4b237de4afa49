// What the object, instance and room modules need of their neighbours (sprites, backgrounds,
// the physics world): a table of routines that those modules install at start-up. An unset
// member acts as "no such resource" / "no physics".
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

struct RuntimeServiceHooks {
    bool (*spriteExists)(int32_t sprite);
    int32_t (*spriteFrameCount)(int32_t sprite);  // 0 for a missing sprite
    // Answers false when the background does not exist.
    bool (*backgroundSize)(int32_t background, int32_t* width, int32_t* height);

};

void Runtime_SetServiceHooks(const RuntimeServiceHooks& hooks);
const RuntimeServiceHooks& Runtime_GetServiceHooks();

// Convenience wrappers used throughout; each answers the neutral value when unset.
bool Runtime_SpriteExists(int32_t sprite);
int32_t Runtime_SpriteFrameCount(int32_t sprite);
