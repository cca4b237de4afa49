// Particle types, particle systems with their emitters and modifiers, the step update, particle
// drawing and the ready-made effects. Every operation given a bad index or a free slot does
// nothing and answers its neutral value.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/MemoryManager.h"

// Live particles of one system (created ones plus those spawned during an update) never pass
// this number: spawns, bursts and creations beyond it are dropped, so a type that feeds itself
// cannot make an update endless or exhaust memory.
constexpr int32_t kMaxParticlesPerSystem = 100000;

// Game code makes types and systems without bound: both are held to the memory ceiling.
struct CParticleType : MemoryManager::Managed {
    bool inUse = false;
    int32_t sprite = -1;
    bool animate = true, stretch = false, randomImage = false;
    int32_t shape = 0;
    float sizeMin = 1, sizeMax = 1, sizeIncr = 0, sizeWiggle = 0;
    float xScale = 1, yScale = 1;
    int32_t lifeMin = 100, lifeMax = 100;
    int32_t deathType = 0, deathNumber = 0;
    int32_t stepType = 0, stepNumber = 0;
    float speedMin = 0, speedMax = 0, speedIncr = 0, speedWiggle = 0;
    float dirMin = 0, dirMax = 0, dirIncr = 0, dirWiggle = 0;
    float gravAmount = 0, gravDir = 270;
    float angMin = 0, angMax = 0, angIncr = 0, angWiggle = 0;
    bool angRelative = false;
    int32_t colourMode = 0;
    uint32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
    float alpha1 = 1, alpha2 = 1, alpha3 = 1;
    int32_t additive = 0;
    uint32_t serial = 0;  // which creation holds the slot (effects recognise their own types)
    // Worked out once rather than per particle: the gravity vector, and the cosine and sine of
    // the 24 angles the direction wiggle can take (made for the wiggle in wiggleFor).
    double gravX = 0, gravY = 0;
    float wiggleFor = 0;
    double wiggleCos[24] = {}, wiggleSin[24] = {};
};

struct CParticle {
    bool alive;
    int32_t type, age, life;
    float x, y, xprev, yprev;
    float speed, direction, orientation;
    uint32_t colour;
    float alpha, size;
    int32_t startImage, seed;
};

struct CParticleEmitter {
    bool inUse;
    int32_t number;
    float xmin, xmax, ymin, ymax;
    int32_t distribution, shape, type;
};
struct CParticleAttractor {
    bool inUse;
    float x, y, force, distance;
    int32_t kind;
    bool additive;
};
struct CParticleDestroyer {
    bool inUse;
    float xmin, xmax, ymin, ymax;
    int32_t shape;
};
struct CParticleDeflector {
    bool inUse;
    float xmin, xmax, ymin, ymax;
    int32_t kind;
    float friction;
};
struct CParticleChanger {
    bool inUse;
    float xmin, xmax, ymin, ymax;
    int32_t shape, typeFrom, typeTo, kind;
};

// Records of one system's particles come from here in blocks, so creating and removing
// particles does not allocate once the system has reached its size. The blocks and lists are
// the memory manager's, held to its ceiling: Take answers null when a new block is refused.
class ParticlePool {
public:
    CParticle* Take();
    // The free list has room for every record made, so giving one back never allocates.
    void Give(CParticle* p) { free_.push_back(p); }
    void Reset();     // every record free again, blocks kept
    void Release();   // blocks freed
private:
    struct BlockFree {
        void operator()(CParticle* b) const { MEM_FREE(b); }
    };
    static constexpr int32_t kBlock = 1024;
    MemoryManager::Vector<std::unique_ptr<CParticle, BlockFree>> blocks_;
    MemoryManager::Vector<CParticle*> free_;
    int32_t usedInLast_ = kBlock;
};

// The emitters (or attractors, destroyers, ...) of one system, by value and held to the memory
// ceiling; a record not in use is a free slot. Every slot below freeFrom is in use, so a run of
// creations does not walk the list.
template <typename T>
struct ParticleMembers {
    MemoryManager::Vector<T> records;
    size_t freeFrom = 0;
    bool empty() const { return records.empty(); }
    size_t size() const { return records.size(); }
    auto begin() const { return records.begin(); }
    auto end() const { return records.end(); }
    void clear() {
        records.clear();
        records.shrink_to_fit();
        freeFrom = 0;
    }
};

struct CParticleSystem : MemoryManager::Managed {
    bool inUse = false;
    MemoryManager::Vector<CParticle*> particles;  // oldest first
    ParticlePool pool;
    ParticleMembers<CParticleEmitter> emitters;
    ParticleMembers<CParticleAttractor> attractors;
    ParticleMembers<CParticleDestroyer> destroyers;
    ParticleMembers<CParticleDeflector> deflectors;
    ParticleMembers<CParticleChanger> changers;
    bool oldestFirst = true;
    float depth = 0, x = 0, y = 0;
    bool autoUpdate = true, autoDraw = true;
    uint32_t serial = 0;
};

// ---- types
int32_t PartType_Create();
void PartType_Destroy(int32_t t);
bool PartType_Exists(int32_t t);
void PartType_Clear(int32_t t);
// The record of a slot, in use or not; null outside the table.
CParticleType* PartType_Get(int32_t t);
void PartType_SetShape(int32_t t, int32_t shape);
void PartType_SetSprite(int32_t t, int32_t sprite, bool animate, bool stretch, bool random);
void PartType_SetSize(int32_t t, float min, float max, float incr, float wiggle);
void PartType_SetScale(int32_t t, float xs, float ys);
void PartType_SetLife(int32_t t, int32_t min, int32_t max);
void PartType_SetStep(int32_t t, int32_t number, int32_t type);
void PartType_SetDeath(int32_t t, int32_t number, int32_t type);
void PartType_SetSpeed(int32_t t, float min, float max, float incr, float wiggle);
void PartType_SetDirection(int32_t t, float min, float max, float incr, float wiggle);
void PartType_SetOrientation(int32_t t, float min, float max, float incr, float wiggle, bool relative);
void PartType_SetGravity(int32_t t, float amount, float direction);
void PartType_SetColor1(int32_t t, uint32_t c);
void PartType_SetColor2(int32_t t, uint32_t c1, uint32_t c2);
void PartType_SetColor3(int32_t t, uint32_t c1, uint32_t c2, uint32_t c3);
void PartType_SetColorMix(int32_t t, uint32_t c1, uint32_t c2);
void PartType_SetColorRgb(int32_t t, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin, int32_t bmax);
void PartType_SetColorHsv(int32_t t, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin, int32_t vmax);
void PartType_SetAlpha1(int32_t t, float a);
void PartType_SetAlpha2(int32_t t, float a1, float a2);
void PartType_SetAlpha3(int32_t t, float a1, float a2, float a3);
void PartType_SetBlend(int32_t t, bool additive);
void Particle_Init(float x, float y, int32_t type, CParticle* p);
void Particle_UpdateColor(CParticle* p);
void PartType_FreeAll();
int32_t PartType_Count();

// ---- systems
int32_t PartSystem_Create();
void PartSystem_Destroy(int32_t s);
bool PartSystem_Exists(int32_t s);
void PartSystem_Clear(int32_t s);
// The record of a system in use; null otherwise.
CParticleSystem* PartSystem_Get(int32_t s);
// The length of the system table.
int32_t PartSystem_Count();
void PartSystem_SetDrawOrder(int32_t s, bool oldestFirst);
void PartSystem_SetDepth(int32_t s, float depth);
void PartSystem_SetPosition(int32_t s, float x, float y);
void PartSystem_SetAutoUpdate(int32_t s, bool on);
void PartSystem_SetAutoDraw(int32_t s, bool on);
void PartSystem_Update(int32_t s);
void PartSystem_AutoUpdateAll();
void Particles_Create(int32_t s, float x, float y, int32_t type, int32_t n);
void Particles_CreateColor(int32_t s, float x, float y, int32_t type, uint32_t colour, int32_t n);
void Particles_Clear(int32_t s);
int32_t Particles_Count(int32_t s);
void PartSystem_DestroyAll();
void Particle_ResetAll();
void Particle_FreeAll();

// ---- emitters
int32_t PartEmitter_Create(int32_t s);
void PartEmitter_Destroy(int32_t s, int32_t e);
void PartEmitter_DestroyAll(int32_t s);
bool PartEmitter_Exists(int32_t s, int32_t e);
void PartEmitter_Clear(int32_t s, int32_t e);
void PartEmitter_SetRegion(int32_t s, int32_t e, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                           int32_t distribution);
void PartEmitter_Stream(int32_t s, int32_t e, int32_t type, int32_t number);
void PartEmitter_Burst(int32_t s, int32_t e, int32_t type, int32_t number);
float Particle_RandomInRange(float min, float max, int32_t distribution);

// ---- attractors, destroyers, deflectors, changers
int32_t PartAttractor_Create(int32_t s);
void PartAttractor_Destroy(int32_t s, int32_t i);
void PartAttractor_DestroyAll(int32_t s);
bool PartAttractor_Exists(int32_t s, int32_t i);
void PartAttractor_Clear(int32_t s, int32_t i);
void PartAttractor_SetPosition(int32_t s, int32_t i, float x, float y);
void PartAttractor_SetForce(int32_t s, int32_t i, float force, float distance, int32_t kind, bool additive);
int32_t PartDestroyer_Create(int32_t s);
void PartDestroyer_Destroy(int32_t s, int32_t i);
void PartDestroyer_DestroyAll(int32_t s);
bool PartDestroyer_Exists(int32_t s, int32_t i);
void PartDestroyer_Clear(int32_t s, int32_t i);
void PartDestroyer_SetRegion(int32_t s, int32_t i, float xmin, float xmax, float ymin, float ymax, int32_t shape);
int32_t PartDeflector_Create(int32_t s);
void PartDeflector_Destroy(int32_t s, int32_t i);
void PartDeflector_DestroyAll(int32_t s);
bool PartDeflector_Exists(int32_t s, int32_t i);
void PartDeflector_Clear(int32_t s, int32_t i);
void PartDeflector_SetRegion(int32_t s, int32_t i, float xmin, float xmax, float ymin, float ymax);
void PartDeflector_SetKind(int32_t s, int32_t i, int32_t kind);
void PartDeflector_SetFriction(int32_t s, int32_t i, float friction);
int32_t PartChanger_Create(int32_t s);
void PartChanger_Destroy(int32_t s, int32_t i);
void PartChanger_DestroyAll(int32_t s);
bool PartChanger_Exists(int32_t s, int32_t i);
void PartChanger_Clear(int32_t s, int32_t i);
void PartChanger_SetRegion(int32_t s, int32_t i, float xmin, float xmax, float ymin, float ymax, int32_t shape);
void PartChanger_SetTypes(int32_t s, int32_t i, int32_t from, int32_t to);
void PartChanger_SetKind(int32_t s, int32_t i, int32_t kind);

// ---- drawing
void Particle_CreateShapeTextures();
void Particle_FreeShapeTextures();
void PartSystem_Draw(int32_t s);
double PartSystem_MaxAutoDrawDepth();
double PartSystem_NextAutoDrawDepth(double below);
void PartSystem_AutoDrawAtDepth(double depth);

// ---- effects
double Effect_Scale();
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour);
void Effect_Clear();
// The effect systems (-1 before the first effect).
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();
// Forgets the effect systems and types (the tables were emptied).
void Effect_Reset();

void InitParticleFunctions();
