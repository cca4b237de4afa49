// The twelve ready-made effects, built from two particle systems and 36 particle types of
// their own. The effects remember which creation gave them each system and type: when game
// code destroys one and the slot is taken again by something of the game's own, the next
// effect makes a new one instead of re-setting or emptying what now belongs to the game.
#include "Files/Base/Common.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"

namespace {

constexpr int32_t kTypes = 36;
// The index finds the slot and the serial tells whether its present holder is the one the effects
// created.
struct Owned {
    int32_t index = -1;
    uint32_t serial = 0;
};
Owned g_below, g_above;
Owned g_types[kTypes];

// Slots of g_types: the explosion's outer and centre types for each size, then three for each
// of ring, ellipse, firework, smoke, smoke-up, star, spark, flare and cloud, then rain and
// snow; the last slot is made with the others and kept spare.
enum : int32_t {
    // Explosion slots go in pairs, 2 * size for the outer type and one more for the centre, so the
    // large one has 4 and 5. Ring, ellipse, smoke, star, spark, flare and cloud add the size
    // itself: a large cloud is 32.
    kExplosion = 0, kRing = 6, kEllipse = 9, kFirework = 12, kSmoke = 15, kSmokeUp = 18, kStar = 21,
    kSpark = 24, kFlare = 27, kCloud = 30, kRain = 33, kSnow = 34
};

bool OwnsSystem(const Owned& o) {
    const CParticleSystem* ps = PartSystem_Get(o.index);
    return ps && ps->serial == o.serial;
}

bool OwnsType(const Owned& o) {
    return PartType_Exists(o.index) && PartType_Get(o.index)->serial == o.serial;
}

// A system that is still owned is left alone, so a depth changed since its creation stays. The
// serial must be read from the new system, or the next call would not recognise it.
void EnsureSystem(Owned* o, float depth) {
    if (OwnsSystem(*o)) return;
    o->index = PartSystem_Create();
    o->serial = PartSystem_Get(o->index)->serial;
    PartSystem_SetDepth(o->index, depth);
}

void EnsureSystems() {
    // Greater depths are drawn first, so 100000 puts this system behind ordinary instances and
    // -100000 puts the other in front.
    EnsureSystem(&g_below, 100000);
    EnsureSystem(&g_above, -100000);
    // Each type is checked by itself, so losing one replaces only that one.
    for (Owned& t : g_types) {
        if (OwnsType(t)) continue;
        t.index = PartType_Create();
        t.serial = PartType_Get(t.index)->serial;
    }
}

// A life of n steps at this effect scale, rounded halves to even.
int32_t Life(double n, double e) { return Real_ToInt(n / e); }

// What a recipe needs to know. The size indexes the three-entry tables and must be 0 to 2. The
// scale e slows an effect for faster rooms: speeds and growth are multiplied by it and lives
// divided. At 0.5 a speed of 4 over 20 steps becomes 2 over 40, the same 80 pixels.
struct Call {
    int32_t system;
    float x, y;
    int32_t size;  // 0 small, 1 medium, 2 large
    uint32_t colour;
    double e;
};

// The type of a kind for this call's size, cleared for its recipe.
int32_t Fresh(int32_t slot) {
    int32_t t = g_types[slot].index;
    // Clearing comes before the setters, so nothing set by an earlier call remains. Living
    // particles look their type up when drawn, so they follow the new recipe too.
    PartType_Clear(t);
    return t;
}

void OrientationRandom(int32_t t) { PartType_SetOrientation(t, 0, 360, 0, 0, false); }
void DirectionAll(int32_t t) { PartType_SetDirection(t, 0, 360, 0, 0); }
void LifeFixed(int32_t t, int32_t l) { PartType_SetLife(t, l, l); }

// Two layers: twenty particles in the caller's colour fly out in all directions, and one black
// particle stays at the centre and grows twice as fast.
void Explosion(const Call& c) {
    static const float kSize[3] = {0.1f, 0.3f, 0.4f}, kGrow[3] = {0.05f, 0.1f, 0.2f}, kSpeed[3] = {2, 4, 7},
                       kSlow[3] = {-0.1f, -0.18f, -0.2f}, kCentreGrow[3] = {0.1f, 0.2f, 0.4f};
    static const int32_t kLifeMin[3] = {10, 12, 15}, kLifeMax[3] = {15, 17, 20};
    const int z = c.size;
    const float e = float(c.e);
    int32_t outer = Fresh(kExplosion + 2 * z);
    PartType_SetShape(outer, 10);
    PartType_SetSize(outer, kSize[z], kSize[z], kGrow[z] * e, 0);
    OrientationRandom(outer);
    DirectionAll(outer);
    PartType_SetSpeed(outer, kSpeed[z] * e, kSpeed[z] * e, kSlow[z] * e, 0);
    PartType_SetAlpha2(outer, 0.6f, 0);
    PartType_SetLife(outer, Life(kLifeMin[z], c.e), Life(kLifeMax[z], c.e));
    int32_t centre = Fresh(kExplosion + 2 * z + 1);
    PartType_SetShape(centre, 10);
    PartType_SetSize(centre, kSize[z], kSize[z], kCentreGrow[z] * e, 0);
    OrientationRandom(centre);
    PartType_SetAlpha2(centre, 0.8f, 0);
    // The centre gets the longest life an outer particle can have, so it does not vanish before
    // them.
    LifeFixed(centre, Life(kLifeMax[z], c.e));
    Particles_CreateColor(c.system, c.x, c.y, outer, c.colour, 20);
    Particles_CreateColor(c.system, c.x, c.y, centre, 0, 1);
}

// A single particle that starts at size 0, grows and fades out. A small ring at scale 1 reaches at
// most 12 * 0.15 = 1.8, about 115 pixels across. The ellipse grows faster and is drawn at half
// height.
void RingOrEllipse(const Call& c, bool ellipse) {
    static const float kRingGrow[3] = {0.15f, 0.25f, 0.4f}, kEllipseGrow[3] = {0.2f, 0.35f, 0.6f};
    static const int32_t kLifeMin[3] = {10, 13, 18}, kLifeMax[3] = {12, 15, 20};
    const int z = c.size;
    int32_t t = Fresh((ellipse ? kEllipse : kRing) + z);
    PartType_SetShape(t, 6);
    PartType_SetAlpha2(t, 1, 0);
    PartType_SetSize(t, 0, 0, (ellipse ? kEllipseGrow : kRingGrow)[z] * float(c.e), 0);
    if (ellipse) PartType_SetScale(t, 1, 0.5f);
    PartType_SetLife(t, Life(kLifeMin[z], c.e), Life(kLifeMax[z], c.e));
    Particles_CreateColor(c.system, c.x, c.y, t, c.colour, 1);
}

void Firework(const Call& c) {
    static const int32_t kCount[3] = {75, 150, 250}, kLifeMin[3] = {15, 20, 30}, kLifeMax[3] = {25, 30, 40};
    static const float kSpeedMax[3] = {3, 6, 8}, kGravity[3] = {0.1f, 0.15f, 0.17f};
    const int z = c.size;
    const float e = float(c.e);
    int32_t t = Fresh(kFirework);
    PartType_SetShape(t, 8);
    PartType_SetSize(t, 0.1f, 0.2f, 0, 0);
    // The wide speed range fills the burst; equal speeds would give a hollow ring.
    PartType_SetSpeed(t, 0.5f * e, kSpeedMax[z] * e, 0, 0);
    DirectionAll(t);
    PartType_SetAlpha2(t, 1, 0.4f);
    PartType_SetLife(t, Life(kLifeMin[z], c.e), Life(kLifeMax[z], c.e));
    // Direction 270 is down, so the sparks sink as they fade.
    PartType_SetGravity(t, kGravity[z] * e, 270);
    Particles_CreateColor(c.system, c.x, c.y, t, c.colour, kCount[z]);
}

// Scatters separate puffs over a square around the point. Only rising smoke gets a speed, with
// direction 90, straight up.
void Smoke(const Call& c, bool up) {
    static const int32_t kCount[3] = {6, 11, 16}, kRadius[3] = {5, 15, 30}, kLife[3] = {25, 30, 50};
    static const float kMin[3] = {0.2f, 0.4f, 0.4f}, kMax[3] = {0.4f, 0.7f, 1}, kSpeedMin[3] = {3, 5, 6},
                       kSpeedMax[3] = {4, 6, 7};
    const int z = c.size;
    const float e = float(c.e);
    int32_t t = Fresh((up ? kSmokeUp : kSmoke) + z);
    PartType_SetShape(t, 10);
    PartType_SetSize(t, kMin[z], kMax[z], -0.01f * e, 0);
    PartType_SetAlpha2(t, 0.4f, 0);
    LifeFixed(t, Life(kLife[z], c.e));
    if (up) {
        PartType_SetSpeed(t, kSpeedMin[z] * e, kSpeedMax[z] * e, 0, 0);
        PartType_SetDirection(t, 90, 90, 0, 0);
    }
    const int32_t r = kRadius[z];
    for (int32_t k = 0; k < kCount[z]; ++k) {
        // A random number below 2r is added to the left edge, so small puffs, with r = 5, start
        // from 5 left of the point to just under 5 right of it.
        float px = c.x - float(r) + float(Random_Below(2 * r));
        float py = c.y - float(r) + float(Random_Below(2 * r));
        Particles_CreateColor(c.system, px, py, t, c.colour, 1);
    }
}

// Shared by star, spark and flare, which differ in slot and shape. The shrink is matched to the
// life so that the size runs out at the end: 0.75 - 25 * 0.03 = 0 for medium and 1.2 - 30 * 0.04 =
// 0 for large. Change the two tables together.
void Star(const Call& c, int32_t slot, int32_t shape) {
    static const float kSize[3] = {0.4f, 0.75f, 1.2f}, kShrink[3] = {-0.02f, -0.03f, -0.04f};
    static const int32_t kLife[3] = {20, 25, 30};
    const int z = c.size;
    int32_t t = Fresh(slot + z);
    PartType_SetShape(t, shape);
    // The small star has always been set with a maximum below its minimum, which gives 0.4.
    float max = shape == 4 && z == 0 ? 0.3f : kSize[z];
    PartType_SetSize(t, kSize[z], max, kShrink[z] * float(c.e), 0);
    OrientationRandom(t);
    LifeFixed(t, Life(kLife[z], c.e));
    Particles_CreateColor(c.system, c.x, c.y, t, c.colour, 1);
}

void Cloud(const Call& c) {
    static const float kSize[3] = {2, 4, 8};
    int32_t t = Fresh(kCloud + c.size);
    PartType_SetShape(t, 10);
    PartType_SetSize(t, kSize[c.size], kSize[c.size], 0, 0);
    PartType_SetScale(t, 1, 0.5f);
    // Opacity rises from 0 to 0.3 and falls back to 0, so a cloud neither pops up nor cuts off.
    PartType_SetAlpha3(t, 0, 0.3f, 0);
    LifeFixed(t, Life(100, c.e));
    Particles_CreateColor(c.system, c.x, c.y, t, c.colour, 1);
}

// Ignores the call's position: drops start along the top of the current room. One call adds only a
// few, so steady weather needs a call every step.
void Weather(const Call& c, bool snow) {
    static const int32_t kRainCount[3] = {2, 5, 9}, kSnowCount[3] = {1, 3, 7};
    const CRoom* room = Room_Current();
    // Without a current room both are 0, and the lives computed from the height come out as 0.
    const double w = room ? room->width : 0, h = room ? room->height : 0;
    const float e = float(c.e);
    int32_t t = Fresh(snow ? kSnow : kRain);
    if (snow) {
        PartType_SetShape(t, 13);
        PartType_SetSize(t, 0.1f, 0.25f, 0, 0);
        PartType_SetAlpha1(t, 0.6f);
        OrientationRandom(t);
        PartType_SetSpeed(t, 2.5f * e, 3 * e, 0, 0);
        PartType_SetDirection(t, 240, 300, 0, 20);
        // Long enough to cross the room: at height 480 and scale 1 a flake lives 240 steps and, at
        // 2.5 or more a step, travels at least 600 pixels.
        LifeFixed(t, Real_ToInt(0.5 * h / c.e));
    } else {
        PartType_SetShape(t, 3);
        PartType_SetSize(t, 0.2f, 0.3f, 0, 0);
        // The last argument makes the angle relative to the direction of movement, so the streak
        // lies along its fall.
        PartType_SetOrientation(t, 0, 0, 0, 0, true);
        PartType_SetSpeed(t, 7 * e, 7 * e, 0, 0);
        PartType_SetDirection(t, 260, 260, 0, 0);
        PartType_SetAlpha1(t, 0.4f);
        // At height 480 and scale 1 this is 96 steps of 7 pixels, 672 in all.
        LifeFixed(t, Real_ToInt(0.2 * h / c.e));
    }
    const int32_t n = (snow ? kSnowCount : kRainCount)[c.size];
    for (int32_t k = 0; k < n; ++k) {
        // The range is a fifth wider than the room. Rain falls towards the left, so its spare part
        // lies on the right; snow drifts both ways and is moved 60 to the left. In a room 640 wide
        // rain starts from 0 to 768 and snow from -60 to 708.
        double px = double(Random_Real()) * 1.2 * w - (snow ? 60 : 0);
        // Gives a start between 30 and about 10 pixels above the top edge, so drops enter from
        // outside.
        float py = float(Random_Below(20) - 30);
        Particles_CreateColor(c.system, float(px), py, t, c.colour, 1);
    }
}

}  // namespace

double Effect_Scale() {
    const CRoom* room = Room_Current();
    const double speed = room ? room->speed : 30;
    // Near the target rate the room speed decides, so small changes in fps do not alter the
    // effects. Speed 60 at 60 fps gives 30 / 60 = 0.5; at 40 fps the ratio is 1.5 and the measured
    // rate gives 30 / 40 = 0.75. The condition before it also keeps fps from being zero here.
    if (speed > 30 && fps > 30) return speed / fps < 1.2 ? 30.0 / speed : 30.0 / fps;
    return 1.0;
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour) {
    // Runs before the kind is checked, so even an unknown kind creates the systems and types.
    EnsureSystems();
    if (kind < 0 || kind > 11) return;
    // Sizes other than 0 and 2, negative ones included, become medium, which keeps the table
    // indexes in range.
    Call c{(below ? g_below : g_above).index, x, y, size == 0 ? 0 : size == 2 ? 2 : 1, colour, Effect_Scale()};
    switch (kind) {
        case 0: Explosion(c); break;
        case 1: RingOrEllipse(c, false); break;
        case 2: RingOrEllipse(c, true); break;
        case 3: Firework(c); break;
        case 4: Smoke(c, false); break;
        case 5: Smoke(c, true); break;
        case 6: Star(c, kStar, 4); break;
        case 7: Star(c, kSpark, 9); break;
        case 8: Star(c, kFlare, 8); break;
        case 9: Cloud(c); break;
        case 10: Weather(c, false); break;
        case 11: Weather(c, true); break;
    }
}

// Removes the particles but keeps the systems and types for the next effect, and creates nothing
// if there are none.
void Effect_Clear() {
    if (OwnsSystem(g_below)) Particles_Clear(g_below.index);
    if (OwnsSystem(g_above)) Particles_Clear(g_above.index);
}

// -1 until the first effect has been made, and again once the system is no longer the effects'
// own.
int32_t Effect_BelowSystem() { return OwnsSystem(g_below) ? g_below.index : -1; }
int32_t Effect_AboveSystem() { return OwnsSystem(g_above) ? g_above.index : -1; }

// Only forgets the slots and destroys nothing. Systems or types still alive would stay behind, as
// the next effect makes new ones.
void Effect_Reset() {
    g_below = g_above = Owned{};
    for (Owned& t : g_types) t = Owned{};
}
