// What the object, instance and room modules need of the physics world, which is not built
// yet: a table of routines its module installs. An unset member acts as "no physics".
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
    CPhysicsWorld* (*worldCreate)(float pixels_to_metres, int32_t speed);
    CPhysicsWorld* (*worldCopy)(const CPhysicsWorld* source);
    void (*worldDelete)(CPhysicsWorld* world);
    void (*worldSetGravity)(CPhysicsWorld* world, float x, float y);
    float (*worldScale)(const CPhysicsWorld* world);
    // Builds the fixture on the instance's body, creating the body (and physics_object) first.
    void (*worldBindFixture)(CPhysicsWorld* world, CInstance* instance, const PhysicsFixtureDesc& fixture);
    void (*physicsObjectDelete)(CPhysicsObject* object);
};

void Runtime_SetServiceHooks(const RuntimeServiceHooks& hooks);
const RuntimeServiceHooks& Runtime_GetServiceHooks();

// The sprite table as instances ask it: false and 0 frames for a missing sprite.
bool Runtime_SpriteExists(int32_t sprite);
int32_t Runtime_SpriteFrameCount(int32_t sprite);
