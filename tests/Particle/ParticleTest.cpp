// Particle types, systems, emitters, modifiers, effects and the built-ins, driven directly and
// through the registry; every table row is a case whose fault would show in a game.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Function.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Sprite/Color.h"

namespace {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

// Runs a built-in the way a script reaches it: looked up by name in the registry, called with
// reals and answered through the result value. The first call registers the particle functions,
// later ones skip that. A name not found fails the test and gives -999, and a wrong number of
// arguments is reported against the registered count.
double Call(const char* name, std::vector<double> args = {}) {
    static bool registered = false;
    if (!registered) {
        InitParticleFunctions();
        registered = true;
    }
    int32_t index = -1, argc = 0;
    const char* found = nullptr;
    BuiltinRoutine routine = nullptr;
    if (!Code_Function_Find(name, &index) || !Code_Function_GetInfo(index, &found, &routine, &argc)) {
        ADD_FAILURE() << "no built-in " << name;
        return -999;
    }
    EXPECT_EQ(argc, int32_t(args.size())) << name;
    // One spare element keeps data() a real pointer when there are no arguments.
    std::vector<ScriptValue> v(args.size() + 1, ScriptValue{});
    for (size_t i = 0; i < args.size(); ++i) ScriptValue_SetReal(&v[i], args[i]);
    ScriptValue r{};
    routine(&r, nullptr, nullptr, int(args.size()), v.data());
    return r.val;
}

// Types, systems, the current room and fps are global, so the tables are emptied on both sides of
// a test. Tests rely on that: the first type or system made gets index 0, and the fixed seed makes
// random draws repeat.
class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Particle_ResetAll();
        Random_SetSeed(12345);
    }
    void TearDown() override {
        // A room set by a test is a local of its body and is already gone here, so the pointer has
        // to be dropped before anything can read it.
        Room_SetCurrent(nullptr);
        fps = 0;
        Particle_ResetAll();
    }
    // A system with one particle of type t at (x, y).
    int32_t One(int32_t t, float x = 0, float y = 0) {
        int32_t s = PartSystem_Create();
        Particles_Create(s, x, y, t, 1);
        return s;
    }
    // Particles lie in the order they were made, oldest first. The index is not checked, so it
    // must be below the count, and the pointer should be fetched again after an update that may
    // remove the particle.
    CParticle* P(int32_t s, int32_t i = 0) { return PartSystem_Get(s)->particles[size_t(i)]; }
    void Steps(int32_t s, int n) {
        for (int k = 0; k < n; ++k) PartSystem_Update(s);
    }
};

TEST_F(ParticleTest, NewTypeIsAStillWhitePixelLivingExactlyAHundredSteps) {
    int32_t t = PartType_Create();
    const CParticleType* r = PartType_Get(t);
    EXPECT_EQ(r->shape, 0);
    EXPECT_EQ(r->sprite, -1);
    int32_t s = One(t, 10, 20);
    const CParticle* p = P(s);
    EXPECT_EQ(p->colour, 0xFFFFFFu);
    EXPECT_EQ(p->alpha, 1.0f);
    EXPECT_EQ(p->size, 1.0f);
    EXPECT_EQ(p->life, 100);
    Steps(s, 99);
    ASSERT_EQ(Particles_Count(s), 1);
    EXPECT_EQ(P(s)->x, 10.0f);
    EXPECT_EQ(P(s)->y, 20.0f);
    Steps(s, 1);
    EXPECT_EQ(Particles_Count(s), 0);
}

TEST_F(ParticleTest, LifeAlphaAndColourFollowTheType) {
    int32_t t = PartType_Create();
    PartType_SetLife(t, 50, 10);  // a maximum below the minimum gives the minimum
    EXPECT_EQ(P(One(t))->life, 50);

    PartType_SetLife(t, 100, 100);
    PartType_SetAlpha2(t, 1, 0);
    PartType_SetColor3(t, kRed, kGreen, kBlue);
    int32_t s = One(t);
    EXPECT_EQ(P(s)->colour, kRed);
    // Half of a life of 100 puts both ramps at their middle: alpha from 1 to 0 gives 0.5 and the
    // three colours give exactly the second.
    Steps(s, 50);
    EXPECT_FLOAT_EQ(P(s)->alpha, 0.5f);
    EXPECT_EQ(P(s)->colour, kGreen);
    // An update would remove the particle at age 100, so the end of the ramp is reached by setting
    // the age and calling the colour step alone.
    P(s)->age = 100;
    Particle_UpdateColor(P(s));
    EXPECT_EQ(P(s)->colour, kBlue);

    // Destroying keeps the slot for the next creation, with the defaults back.
    PartType_SetBlend(t, true);
    PartType_Destroy(t);
    EXPECT_FALSE(PartType_Exists(t));
    EXPECT_EQ(PartType_Create(), t);
    EXPECT_EQ(PartType_Get(t)->additive, 0);
    EXPECT_EQ(PartType_Get(t)->lifeMin, 100);
    EXPECT_EQ(PartType_Get(t)->colourMode, 0);
}

// A burst of -4 means one particle with a chance of 1 in 4. The test records what 200 bursts made,
// then replays the same seed and draws by hand what the emitter must have drawn, so a draw more,
// fewer or in another place shifts the sequence and shows as a mismatch.
TEST_F(ParticleTest, NegativeBurstMakesOneParticleExactlyWhenTheGeneratorSaysSo) {
    int32_t t = PartType_Create();
    int32_t s = PartSystem_Create();
    int32_t e = PartEmitter_Create(s);
    Random_SetSeed(777);
    std::vector<int32_t> got;
    for (int k = 0; k < 200; ++k) {
        int32_t before = Particles_Count(s);
        PartEmitter_Burst(s, e, t, -4);
        got.push_back(Particles_Count(s) - before);
    }
    // Replay: one chance draw per call; a hit then draws fx, fy and the particle's seed.
    Random_SetSeed(777);
    int hits = 0;
    for (int k = 0; k < 200; ++k) {
        bool hit = Random_Below(4) == 0;
        if (hit) {
            ++hits;
            Random_Next();
            Random_Next();
            Random_Next();
        }
        ASSERT_EQ(got[size_t(k)], hit ? 1 : 0) << "call " << k;
    }
    EXPECT_GT(hits, 20);
    EXPECT_LT(hits, 90);
}

TEST_F(ParticleTest, StreamsAndSpawnsKeepTheUpdateOrder) {
    // A stream particle of life 1 is seen once at age 0, then gone.
    int32_t brief = PartType_Create();
    PartType_SetLife(brief, 1, 1);
    int32_t s = PartSystem_Create();
    int32_t e = PartEmitter_Create(s);
    PartEmitter_Stream(s, e, brief, 1);
    PartSystem_Update(s);
    ASSERT_EQ(Particles_Count(s), 1);
    EXPECT_EQ(P(s)->age, 0);
    PartEmitter_Stream(s, e, brief, 0);
    PartSystem_Update(s);
    EXPECT_EQ(Particles_Count(s), 0);

    // A stream of 3 adds 3 per update; they first move in the next update.
    int32_t mover = PartType_Create();
    PartType_SetSpeed(mover, 2, 2, 0, 0);
    int32_t s2 = PartSystem_Create();
    int32_t e2 = PartEmitter_Create(s2);
    // A region of one point makes the start exact: after the second update the first three have
    // moved from 5 to 7, and the three just emitted, up to index 5, are still at 5.
    PartEmitter_SetRegion(s2, e2, 5, 5, 5, 5, 0, 0);
    PartEmitter_Stream(s2, e2, mover, 3);
    PartSystem_Update(s2);
    ASSERT_EQ(Particles_Count(s2), 3);
    EXPECT_EQ(P(s2)->x, 5.0f);
    PartSystem_Update(s2);
    EXPECT_EQ(Particles_Count(s2), 6);
    EXPECT_EQ(P(s2)->x, 7.0f);
    EXPECT_EQ(P(s2, 5)->x, 5.0f);

    // Death spawns are aged in the pass that made them.
    int32_t child = PartType_Create();
    int32_t parent = PartType_Create();
    PartType_SetLife(parent, 1, 1);
    PartType_SetDeath(parent, 2, child);
    int32_t s3 = One(parent);
    // The parent dies in its first update and leaves two children at the end of the list, where
    // the same pass still reaches them; that is why their age is 1 and not 0.
    PartSystem_Update(s3);
    ASSERT_EQ(Particles_Count(s3), 2);
    EXPECT_EQ(P(s3)->type, child);
    EXPECT_EQ(P(s3)->age, 1);
}

TEST_F(ParticleTest, EmitterShapesPlaceParticlesInsideTheirRegion) {
    int32_t t = PartType_Create();
    int32_t s = PartSystem_Create();
    int32_t e = PartEmitter_Create(s);
    struct Case {
        const char* what;
        float xmin, xmax, ymin, ymax;
        int32_t shape, distr;
    };
    // Shape 0 is the rectangle, 1 the ellipse, 2 the diamond and 3 the line; distribution 1 is
    // gaussian and 2 inverse gaussian. The line runs from (0, 0) to (100, 50), which gives y = x /
    // 2.
    const Case cases[] = {
        {"line", 0, 100, 0, 50, 3, 0},
        {"line, inverse gaussian", 0, 100, 0, 50, 3, 2},
        {"reversed rectangle", 100, 0, 0, 10, 0, 0},
        {"ellipse, gaussian", 0, 100, 0, 100, 1, 1},
        {"diamond, inverse gaussian", 0, 100, 0, 100, 2, 2},
    };
    for (const Case& c : cases) {
        Particles_Clear(s);
        PartEmitter_SetRegion(s, e, c.xmin, c.xmax, c.ymin, c.ymax, c.shape, c.distr);
        PartEmitter_Burst(s, e, t, 200);
        ASSERT_EQ(Particles_Count(s), 200) << c.what;
        float lo = std::min(c.xmin, c.xmax), hi = std::max(c.xmin, c.xmax);
        for (const CParticle* p : PartSystem_Get(s)->particles) {
            ASSERT_TRUE(p->x >= lo && p->x <= hi) << c.what << " x " << p->x;
            if (c.shape == 3) ASSERT_NEAR(p->y, p->x / 2, 1e-3) << c.what;
            // Positions are scaled to -1 to 1 around the centre (50, 50) of the 100 x 100 cases:
            // inside the ellipse the squares sum to at most 1, inside the diamond the absolute
            // values do. The small excess allows for float rounding.
            double nx = (p->x - 50) / 50, ny = (p->y - 50) / 50;
            if (c.shape == 1) ASSERT_LE(nx * nx + ny * ny, 1.0001) << c.what;
            if (c.shape == 2) ASSERT_LE(std::fabs(nx) + std::fabs(ny), 1.0001) << c.what;
        }
    }
}

TEST_F(ParticleTest, AttractorsPullOnlyWithinTheirDistance) {
    int32_t t = PartType_Create();
    struct Case {
        const char* what;
        float x;
        int32_t kind;
        bool additive;
        float speed, x1;  // stored speed and x after one update
    };
    // The attractor sits at the origin with force 2 and reach 100. At distance 50 the linear pull
    // is 2 * (1 - 50/100) = 1, the constant one 2 and the quadratic one 2 * 0.5 * 0.5 = 0.5. An
    // additive pull goes into the particle's speed; otherwise it moves the particle and leaves the
    // stored speed at 0.
    const Case cases[] = {
        {"150 away", 150, 1, true, 0, 150},
        {"50 away, linear", 50, 1, true, 1, 49},
        {"50 away, constant", 50, 0, true, 2, 48},
        {"50 away, quadratic", 50, 2, true, 0.5f, 49.5f},
        {"50 away, not additive", 50, 1, false, 0, 49},
    };
    for (const Case& c : cases) {
        int32_t s = One(t, c.x, 0);
        int32_t a = PartAttractor_Create(s);
        PartAttractor_SetForce(s, a, 2, 100, c.kind, c.additive);
        PartSystem_Update(s);
        EXPECT_NEAR(P(s)->speed, c.speed, 1e-5) << c.what;
        EXPECT_NEAR(P(s)->x, c.x1, 1e-4) << c.what;
        if (c.speed > 0) EXPECT_NEAR(P(s)->direction, 180, 1e-4) << c.what;
        PartSystem_Destroy(s);
    }
}

TEST_F(ParticleTest, DeflectorsDestroyersAndChangersActOnTheirRegion) {
    int32_t t = PartType_Create();
    PartType_SetSpeed(t, 5, 5, 0, 0);
    int32_t s = One(t, 95, 0);
    int32_t d = PartDeflector_Create(s);
    PartDeflector_SetRegion(s, d, 98, 110, -10, 10);
    PartDeflector_SetKind(s, d, 1);
    PartDeflector_SetFriction(s, d, 2);
    // Unhindered, the particle would go from 95 to 100, inside the region that starts at 98. Kind
    // 1 turns its horizontal motion round, so it ends at 90, and the friction of 2 leaves speed 3
    // of 5.
    PartSystem_Update(s);
    EXPECT_EQ(P(s)->x, 90.0f);
    EXPECT_EQ(P(s)->direction, 180.0f);
    EXPECT_EQ(P(s)->speed, 3.0f);

    int32_t still = PartType_Create();
    int32_t s2 = PartSystem_Create();
    Particles_Create(s2, 50, 50, still, 1);
    Particles_Create(s2, 2, 2, still, 1);
    int32_t k = PartDestroyer_Create(s2);
    // Shape 1 is an ellipse, so (2, 2) lies in the bounding box but outside the region: on both
    // axes it is 0.96 from the centre, and the squares sum to 1.84.
    PartDestroyer_SetRegion(s2, k, 0, 100, 0, 100, 1);
    PartSystem_Update(s2);
    ASSERT_EQ(Particles_Count(s2), 1);
    EXPECT_EQ(P(s2)->x, 2.0f);

    // Kind 2 takes the new type's motion but keeps colour and age.
    int32_t fast = PartType_Create();
    PartType_SetSpeed(fast, 4, 4, 0, 0);
    PartType_SetDirection(fast, 90, 90, 0, 0);
    PartType_SetColor1(fast, kRed);
    int32_t s3 = One(still, 50, 50);
    int32_t c = PartChanger_Create(s3);
    EXPECT_TRUE(PartChanger_Exists(s3, c));
    PartChanger_SetRegion(s3, c, 0, 100, 0, 100, 0);
    PartChanger_SetTypes(s3, c, still, fast);
    PartChanger_SetKind(s3, c, 2);
    PartSystem_Update(s3);
    EXPECT_EQ(P(s3)->type, fast);
    EXPECT_EQ(P(s3)->speed, 4.0f);
    EXPECT_EQ(P(s3)->direction, 90.0f);
    EXPECT_EQ(P(s3)->colour, 0xFFFFFFu);
    EXPECT_EQ(P(s3)->age, 1);
    PartChanger_Destroy(s3, c);
    EXPECT_FALSE(PartChanger_Exists(s3, c));

    // A "type to" that names no slot leaves particles the update and drawing can still handle.
    int32_t c2 = PartChanger_Create(s3);
    PartChanger_SetRegion(s3, c2, 0, 100, 0, 100, 0);
    PartChanger_SetTypes(s3, c2, fast, 5000);
    PartSystem_Update(s3);
    EXPECT_EQ(P(s3)->type, 5000);
    Steps(s3, 3);
    PartSystem_Draw(s3);
}

// A zero vector has no angle, so the update must keep the stored 45 degrees. The check for NaN
// covers a division by the zero length, which would spread to the position.
TEST_F(ParticleTest, ZeroMotionKeepsTheDirectionWithSpeedZero) {
    // At rest in a system with an attractor slot (out of reach), the motion vector is zero.
    int32_t t = PartType_Create();
    PartType_SetDirection(t, 45, 45, 0, 0);
    int32_t s = One(t);
    PartAttractor_Create(s);
    PartSystem_Update(s);
    EXPECT_EQ(P(s)->speed, 0.0f);
    EXPECT_EQ(P(s)->direction, 45.0f);
    EXPECT_FALSE(std::isnan(P(s)->x));
}

TEST_F(ParticleTest, SelfFeedingTypesAndHugeBurstsStopAtTheCap) {
    int32_t t = PartType_Create();
    PartType_SetStep(t, 1, t);
    int32_t s = One(t);
    // New particles are visited in the same pass and add another in turn, so a single update grows
    // the system from one particle to the cap.
    PartSystem_Update(s);
    EXPECT_EQ(Particles_Count(s), kMaxParticlesPerSystem);

    int32_t chain = PartType_Create();
    PartType_SetLife(chain, 1, 1);
    PartType_SetDeath(chain, 1, chain);
    int32_t s2 = One(chain);
    // Each link dies in the pass that made it and makes the next, so this pass would have no
    // natural end; it has to stop and leave nothing alive.
    PartSystem_Update(s2);
    EXPECT_EQ(Particles_Count(s2), 0);

    int32_t s3 = PartSystem_Create();
    int32_t e = PartEmitter_Create(s3);
    PartEmitter_Burst(s3, e, t, 1000000000);
    EXPECT_EQ(Particles_Count(s3), kMaxParticlesPerSystem);
    Particles_Create(s3, 0, 0, t, 1000000000);
    EXPECT_EQ(Particles_Count(s3), kMaxParticlesPerSystem);
    Call("part_particles_create", {double(s3), 0, 0, double(t), 1e20});
    EXPECT_EQ(Particles_Count(s3), kMaxParticlesPerSystem);
}

TEST_F(ParticleTest, TheSameSeedPlacesEveryParticleAlike) {
    // Both runs start from empty tables and the same seed, with random speed, direction, colour,
    // life and chance spawning switched on, so a draw taken from anywhere but the generator would
    // separate the two lists.
    auto run = [&] {
        Particle_ResetAll();
        Random_SetSeed(99);
        int32_t t = PartType_Create();
        PartType_SetSpeed(t, 1, 3, 0, 0.5f);
        PartType_SetDirection(t, 0, 360, 1, 10);
        PartType_SetColorHsv(t, 0, 255, 100, 200, 50, 255);
        PartType_SetLife(t, 5, 30);
        PartType_SetStep(t, -10, t);
        int32_t s = PartSystem_Create();
        int32_t e = PartEmitter_Create(s);
        PartEmitter_SetRegion(s, e, 0, 100, 0, 100, 1, 1);
        PartEmitter_Stream(s, e, t, 5);
        Steps(s, 20);
        std::vector<float> out;
        for (const CParticle* p : PartSystem_Get(s)->particles) {
            out.push_back(p->x);
            out.push_back(p->y);
            out.push_back(float(p->colour));
        }
        return out;
    };
    std::vector<float> a = run(), b = run();
    EXPECT_GT(a.size(), 30u);
    EXPECT_EQ(a, b);
}

TEST_F(ParticleTest, EffectScaleFollowsRoomSpeedAndMeasuredFrames) {
    CRoom room;
    Room_SetCurrent(&room);
    struct Case {
        int32_t speed, fps;
        double e;
        int32_t outerMin, outerMax;  // a large explosion's outer lives
    };
    // In these cases the scale is 30 divided by the measured frames, held at 1: 60 gives 0.5, 45
    // gives 2/3 and 20 gives 1 rather than 1.5. Lives are divided by it, so 15 to 20 steps become
    // 30 to 40, and at 45 frames 15 / (2/3) = 22.5 is stored as 22.
    const Case cases[] = {{30, 30, 1, 15, 20}, {60, 60, 0.5, 30, 40}, {60, 45, 30.0 / 45, 22, 30}, {60, 20, 1, 15, 20}};
    for (const Case& c : cases) {
        room.speed = c.speed;
        fps = c.fps;
        EXPECT_DOUBLE_EQ(Effect_Scale(), c.e) << c.speed << " " << c.fps;
        Effect_Create(true, 0, 0, 0, 2, 0);
        const CParticleType* outer = PartType_Get(4);  // the large explosion's outer type
        EXPECT_EQ(outer->lifeMin, c.outerMin) << c.speed << " " << c.fps;
        EXPECT_EQ(outer->lifeMax, c.outerMax) << c.speed << " " << c.fps;
    }
}

TEST_F(ParticleTest, EffectsOwnTheirSystemsAndTypes) {
    // Kind 12 names no effect: the two systems and the 36 types are made, but no particle.
    Call("effect_create_above", {12, 0, 0, 1, 0});
    EXPECT_EQ(Effect_BelowSystem(), 0);
    EXPECT_EQ(Effect_AboveSystem(), 1);
    EXPECT_EQ(PartType_Count(), 36);
    EXPECT_EQ(PartSystem_Get(0)->depth, 100000.0f);
    EXPECT_EQ(PartSystem_Get(1)->depth, -100000.0f);
    EXPECT_EQ(Particles_Count(0) + Particles_Count(1), 0);

    // Sizes other than 0 and 2 are medium: a medium ring lives 13 to 15 steps.
    for (double size : {1.0, 3.0, -1.0}) {
        Call("effect_create_above", {1, 10, 10, size, 0});
        const CParticle* p = P(1, Particles_Count(1) - 1);
        EXPECT_GE(p->life, 13) << size;
        EXPECT_LE(p->life, 15) << size;
        EXPECT_FLOAT_EQ(PartType_Get(p->type)->sizeIncr, 0.25f) << size;
    }

    // The game takes the slot of a destroyed effect system and one of its types: the next
    // effect makes its own again and leaves the game's alone.
    PartSystem_Destroy(1);
    PartType_Destroy(7);
    int32_t mine = PartSystem_Create();
    int32_t myType = PartType_Create();
    ASSERT_EQ(mine, 1);
    ASSERT_EQ(myType, 7);
    PartType_SetLife(myType, 3, 3);
    Particles_Create(mine, 0, 0, myType, 2);
    Call("effect_create_above", {1, 10, 10, 1, 0});
    // Slot 1 now belongs to the game, so the effects move to a new system at 2. The two particles
    // in the game's system are the marks that neither the effect nor the clearing touched it.
    EXPECT_EQ(Effect_AboveSystem(), 2);
    EXPECT_EQ(Particles_Count(2), 1);
    EXPECT_EQ(PartType_Get(myType)->lifeMin, 3);
    Effect_Clear();
    EXPECT_EQ(Particles_Count(mine), 2);
    EXPECT_EQ(Particles_Count(2), 0);
}

TEST_F(ParticleTest, BuiltinsRoundTheirArgumentsAndRefuseBadIndices) {
    EXPECT_EQ(Call("part_type_create"), 0);
    // Flags count as true from 0.5 up, so 0.5 is set and 0.49 is not.
    Call("part_type_sprite", {0, 3, 0.5, 0.49, 1});
    const CParticleType* r = PartType_Get(0);
    EXPECT_TRUE(r->animate);
    EXPECT_FALSE(r->stretch);
    EXPECT_TRUE(r->randomImage);
    EXPECT_EQ(r->sprite, 3);

    double s = Call("part_system_create");
    // Counts round halves to the even number, unlike the flags: 2.5 makes 2 particles and 3.5
    // makes 4, together 6.
    Call("part_particles_create", {s, 0, 0, 0, 2.5});
    EXPECT_EQ(Call("part_particles_count", {s}), 2);
    Call("part_particles_create", {s, 0, 0, 0, 3.5});
    EXPECT_EQ(Call("part_particles_count", {s}), 6);

    // Whole numbers far out of range give the rounding helper's answer, never a wrap.
    Call("part_type_life", {0, 1e20, 1e20});
    Call("part_particles_create", {s, 0, 0, 0, 1});
    Call("part_system_update", {s});

    Call("part_system_destroy", {s});
    EXPECT_EQ(Call("part_emitter_create", {s}), -1);
    EXPECT_EQ(Call("part_attractor_create", {s}), -1);
    // A stream on a bad system or emitter writes nowhere.
    Call("part_emitter_stream", {s, 0, 0, 5});
    Call("part_emitter_stream", {-1, 0, 0, 5});
    double s2 = Call("part_system_create");
    // The system exists but has no emitter 3; the call must neither write to one nor create it.
    Call("part_emitter_stream", {s2, 3, 0, 5});
    EXPECT_EQ(Call("part_emitter_exists", {s2, 3}), 0);
    EXPECT_EQ(Call("part_type_exists", {-1}), 0);
    EXPECT_EQ(Call("part_particles_count", {-1}), 0);
}

}  // namespace
