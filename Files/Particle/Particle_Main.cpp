// Particle types and systems: creating particles from their type, the emitters and modifiers
// of a system and the step update. Random numbers are drawn in one fixed order, so a run
// started from the same seed places every particle alike.
#include "Files/Particle/Particle_Main.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Files/Base/Common.h"
#include "Files/Sprite/Color.h"

namespace {

// Keeps the particle types and particle systems in two tables reached by index, and advances the
// systems step by step. Particles come from direct calls, from emitters or from other particles;
// AddParticles takes a record from the system's pool and Particle_Init fills it from the ranges of
// its type. PartSystem_Update then ages, moves, deflects, changes, destroys and recolours the
// particles, and lets the streaming emitters fire last. Destroyed types, systems and members leave
// their slot in place for reuse, so an index can later name something else. The random generator
// is shared, so adding, dropping or moving a draw alters what follows.
constexpr double kPi = 3.1415927410125732;
// kPi is the single-precision value of pi widened to double. A more exact constant would shift
// computed positions in their last digits.
constexpr double kDegToRad = kPi / 180.0;

// Every slot below the mark is in use, so a run of creations does not walk the table.
MemoryManager::Vector<std::unique_ptr<CParticleType>> g_types;
// The tables hold pointers to records, so a record stays at its address when the table grows.
MemoryManager::Vector<std::unique_ptr<CParticleSystem>> g_systems;
// Creating moves a mark to just past the slot taken; destroying lowers it to the freed slot if
// that lies further down.
size_t g_typesFreeFrom = 0, g_systemsFreeFrom = 0;
// Shared by types and systems and raised before use, so the first serial is 1. It tells apart two
// owners of the same index.
uint32_t g_serial = 0;

// Equal or reversed bounds give min without drawing, so a fixed property does not advance the
// generator. Adding a draw here would change existing sequences.
float Between(float min, float max) {
    // With min 2, max 6 and a draw of 0.25 the result is 3.
    if (max - min > 0) return min + Random_Real() * (max - min);
    return min;
}

// Whole numbers between two bounds, worked out in double so that far-apart bounds do not
// overflow.
double BetweenWhole(int32_t min, int32_t max) {
    double d = double(max) - double(min);
    // The result keeps its fraction and the callers truncate it: bounds 10 and 20 with a draw of
    // 0.57 give 15.7, used as 15. As in Between, equal or reversed bounds draw nothing.
    if (d > 0) return double(min) + double(Random_Real()) * d;
    return double(min);
}

// A triangle wave for w from 0 to 4: 0 gives -1, 1 gives 0, 2 gives 1, 3 gives 0 and 4 gives -1
// again. It does not wrap, so callers reduce their phase first.
float Tri(double w) { return float((w > 2 ? 4 - w : w) - 1); }

// How many of n wanted particles fit in a system.
int32_t Room(const CParticleSystem* ps, int32_t n) {
    int32_t left = kMaxParticlesPerSystem - int32_t(ps->particles.size());
    if (left < 0) left = 0;
    return n < left ? n : left;
}

// "One particle with chance 1 in -n" for negative n; n itself otherwise.
int32_t Chance(int32_t n) {
    if (n >= 0) return n;
    // The smallest 32-bit integer has no positive counterpart, so negating it would overflow; the
    // largest one stands in.
    int32_t d = n == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -n;
    // For n = -4 the draw is below 4 and yields one particle when it is 0. Zero and positive
    // numbers return above without a draw.
    return Random_Below(d) == 0 ? 1 : 0;
}

// Null stands for an index out of range as well as a dropped member. The pointer leads into the
// list itself, so do not hold it across NewMember, which may grow that list.
template <typename T>
T* Member(ParticleMembers<T>& v, int32_t i) {
    if (i < 0 || i >= int32_t(v.size()) || !v.records[size_t(i)].inUse) return nullptr;
    return &v.records[size_t(i)];
}

// The first free slot, set to the cleared record; -1 past the memory ceiling (reported).
template <typename T>
int32_t NewMember(ParticleMembers<T>& v, const T& cleared) {
    size_t i = v.freeFrom;
    while (i < v.size() && v.records[i].inUse) ++i;
    // The list grows only when no free slot was found. A failed growth returns before the mark or
    // a record is touched.
    if (i == v.size() && !MemoryManager::Guarded([&] { v.records.push_back(cleared); })) return -1;
    // A reused slot still carries its former owner's values, so the whole record is overwritten.
    v.records[i] = cleared;
    v.records[i].inUse = true;
    v.freeFrom = i + 1;
    return int32_t(i);
}

// The pointer to a list of CParticleSystem lets one template serve emitters and the four modifier
// kinds. A missing system and a missing member both come back as null.
template <typename T>
T* MemberOf(int32_t s, int32_t i, ParticleMembers<T> CParticleSystem::*list) {
    CParticleSystem* ps = PartSystem_Get(s);
    return ps ? Member(ps->*list, i) : nullptr;
}

// The record stays where it is and only its flag is cleared. Erasing it would shift the indices
// that scripts hold for later members.
template <typename T>
void DropMember(int32_t s, int32_t i, ParticleMembers<T> CParticleSystem::*list) {
    if (T* m = MemberOf(s, i, list)) {
        m->inUse = false;
        ParticleMembers<T>& v = PartSystem_Get(s)->*list;
        // With the mark at 5, dropping member 2 sets it to 2, and the next creation takes slot 2.
        // Dropping member 4 after that leaves the mark alone.
        if (size_t(i) < v.freeFrom) v.freeFrom = size_t(i);
    }
}

// The first free slot of a table of types or systems, marked in use; -1 past the memory
// ceiling (reported).
template <typename T>
int32_t NewSlot(MemoryManager::Vector<std::unique_ptr<T>>& table, size_t* freeFrom) {
    size_t i = *freeFrom;
    while (i < table.size() && table[i]->inUse) ++i;
    if (i == table.size()) {
        std::unique_ptr<T> made(new T());
        if (!made || !MemoryManager::Guarded([&] { table.push_back(std::move(made)); })) return -1;
    }
    // The flag has to be set before the caller clears the record, because PartType_Clear and
    // PartSystem_Clear ignore a slot that is not in use. A reused record still holds old contents
    // at this point.
    table[i]->inUse = true;
    *freeFrom = i + 1;
    return int32_t(i);
}

// Adds up to n particles at one point and gives no sign when it adds fewer: the cap, the memory
// ceiling or a missing type can each cut the number. A null colour leaves the one Particle_Init
// chose.
void AddParticles(CParticleSystem* ps, float x, float y, int32_t type, int32_t n, const uint32_t* colour) {
    if (!PartType_Exists(type) || n <= 0) return;
    n = Room(ps, n);
    if (n <= 0) return;
    auto& list = ps->particles;
    // Past the memory ceiling (reported there) no particle is added.
    if (list.capacity() < list.size() + size_t(n) && !MemoryManager::Guarded([&] {
            // At least doubles the capacity, so emitters that add one particle at a time do not
            // reallocate for each: a full list of 100 grows to 200, not 101. It also means
            // push_back below finds its room ready.
            list.reserve(std::max(list.size() + size_t(n), 2 * list.capacity()));
        }))
        return;
    for (int32_t k = 0; k < n; ++k) {
        // Pooled records may hold an earlier particle's values, hence the reset before
        // Particle_Init. If the pool runs dry, the particles already added stay.
        CParticle* p = ps->pool.Take();
        if (!p) return;
        *p = CParticle{};
        Particle_Init(x, y, type, p);
        // Set after Particle_Init, whose colour draws therefore still take place. In colour modes
        // 1 and 2 the next Particle_UpdateColor replaces it, since those modes recompute the
        // colour with age.
        if (colour) p->colour = *colour;
        ps->particles.push_back(p);
    }
}

// Drops the dead particles, keeping the order of the live ones.
void RemoveDead(CParticleSystem* ps) {
    // Compacts in place: w cannot pass the read position, so no unread entry is overwritten. Live
    // A, dead B, live C becomes A, C with the length cut to 2, and B's record goes back to the
    // pool.
    size_t w = 0;
    for (CParticle* p : ps->particles) {
        if (p->alive) ps->particles[w++] = p;
        else ps->pool.Give(p);
    }
    ps->particles.resize(w);
}

// The strict comparison turns off a region whose bounds are still all zero, and it keeps the
// divisions by width and height in InShape away from zero.
bool TakesPart(float xmin, float xmax, float ymin, float ymax) { return xmin < xmax && ymin < ymax; }

bool InRect(const CParticle* p, float xmin, float xmax, float ymin, float ymax) {
    return xmin <= p->x && p->x <= xmax && ymin <= p->y && p->y <= ymax;
}

// Inside a region of the given shape (0 rectangle, 1 ellipse, 2 diamond); other shapes hold
// nothing.
bool InShape(const CParticle* p, float xmin, float xmax, float ymin, float ymax, int32_t shape) {
    if (!InRect(p, xmin, xmax, ymin, ymax)) return false;
    if (shape == 0) return true;
    // Maps the box to -1 to 1 on both axes: with xmin 10 and xmax 30, x = 25 gives (25 - 20) * 2 /
    // 20 = 0.5. Callers test TakesPart first, since a zero width would divide by zero.
    double nx = (double(p->x) - (double(xmin) + xmax) / 2) * 2 / (double(xmax) - xmin);
    double ny = (double(p->y) - (double(ymin) + ymax) / 2) * 2 / (double(ymax) - ymin);
    // The point nx = ny = 0.7 shows the difference: 0.49 + 0.49 is within 1, so the ellipse holds
    // it, but 0.7 + 0.7 is not, so the diamond does not.
    if (shape == 1) return nx * nx + ny * ny <= 1;
    if (shape == 2) return std::fabs(nx) + std::fabs(ny) <= 1;
    return false;
}

// Turns a velocity back into speed and direction in degrees. Screen y grows downwards while angles
// turn counterclockwise, so vy is negated: (0, -3) becomes direction 90 and speed 3.
void VectorToMotion(CParticle* p, double vx, double vy) {
    double len = std::sqrt(vx * vx + vy * vy);
    if (len == 0) {
        // No direction to take: the particle keeps its own and stands still.
        p->speed = 0;
        return;
    }
    double a = std::atan2(-vy, vx) / kDegToRad;
    if (a < 0) a += 360;
    p->direction = float(a);
    p->speed = float(len);
}

// Offspring appear where the parent is now. The parent pointer survives growth of the particle
// list, because that list holds pointers and the records stay in the pool's blocks.
void Spawn(CParticleSystem* ps, const CParticle* p, int32_t number, int32_t type) {
    int32_t n = Chance(number);
    if (n > 0) AddParticles(ps, p->x, p->y, type, n, nullptr);
}

void AgeAndSpawn(CParticleSystem* ps) {
    // The size is read again at every position: particles spawned here are aged in this same
    // pass. The cap on a system's particles bounds the pass.
    for (size_t i = 0; i < ps->particles.size(); ++i) {
        CParticle* p = ps->particles[i];
        // Age rises before the test, so a particle with life 1 dies in its first pass.
        p->age += 1;
        const CParticleType* t = PartType_Get(p->type);
        if (p->age >= p->life) {
            // Only marked here: removing it now would shift the list under the index. Until
            // RemoveDead runs, it still counts towards the cap that Room applies to its offspring.
            p->alive = false;
            if (t) Spawn(ps, p, t->deathNumber, t->deathType);
        } else if (t) {
            // Reached only by particles that survive the pass, so the last step of a life spawns
            // by the death setting and not by the step setting.
            Spawn(ps, p, t->stepNumber, t->stepType);
        }
    }
    RemoveDead(ps);
}

// The wiggle table of a type, made again when its direction wiggle has changed.
const CParticleType* WiggleTable(CParticleType* t) {
    if (t->wiggleFor != t->dirWiggle) {
        // 24 steps of one sixth cover a full period of Tri. A wiggle of 10 degrees gives -10 at k
        // = 0, 0 at 6, 10 at 12 and 0 at 18.
        for (int k = 0; k < 24; ++k) {
            double w = double(t->dirWiggle) * Tri(double(k) / 6) * kDegToRad;
            t->wiggleCos[k] = std::cos(w);
            t->wiggleSin[k] = std::sin(w);
        }
        t->wiggleFor = t->dirWiggle;
    }
    return t;
}

// Advances each particle one step. Lasting changes go into speed and direction; wiggle and the
// pull of non-additive attractors affect this step's displacement alone.
void Move(CParticleSystem* ps) {
    const bool attract = !ps->attractors.empty();
    for (CParticle* p : ps->particles) {
        CParticleType* t = PartType_Get(p->type);
        // The place before the move is kept because Deflect mirrors the particle about it.
        p->xprev = p->x;
        p->yprev = p->y;
        if (t) {
            p->speed += t->speedIncr;
            // A negative increment brings the particle to rest instead of driving it backwards.
            if (p->speed < 0) p->speed = 0;
            p->direction += t->dirIncr;
            p->orientation += t->angIncr;
        }
        double ox = 0, oy = 0;
        // The cosine and sine of the direction the particle now moves in.
        double c, s;
        // Stays false when the velocity is not worked out below or has zero length; the cosine and
        // sine then come from the stored direction.
        bool known = false;
        // Without gravity or attractors the trip through a vector is skipped, which leaves the
        // stored speed and direction free of its rounding.
        if ((t && t->gravAmount != 0) || attract) {
            double d = double(p->direction) * kDegToRad;
            double vx = p->speed * std::cos(d), vy = -p->speed * std::sin(d);
            if (t) {
                vx += t->gravX;
                vy += t->gravY;
            }
            for (const CParticleAttractor& record : ps->attractors) {
                const CParticleAttractor* a = &record;
                if (!a->inUse) continue;
                double dx = double(a->x) - p->x, dy = double(a->y) - p->y;
                double r = std::sqrt(dx * dx + dy * dy);
                // Out of reach or without effect. The zero tests also guard the divisions by r and
                // by the distance below.
                if (r > a->distance || r == 0 || a->force == 0 || a->distance == 0) continue;
                double fx = a->force * dx / r, fy = a->force * dy / r;
                if (a->kind == 1 || a->kind == 2) {
                    // The pull fades towards the edge: with distance 100 and r = 25 the factor is
                    // 0.75 for kind 1 and 0.5625 for kind 2. Other kinds pull with full force
                    // anywhere within reach.
                    double k = (double(a->distance) - r) / a->distance;
                    if (a->kind == 2) k *= k;
                    fx *= k;
                    fy *= k;
                }
                // An additive pull joins the velocity and lasts into later steps; otherwise it
                // shifts the particle just this once.
                if (a->additive) {
                    vx += fx;
                    vy += fy;
                } else {
                    ox += fx;
                    oy += fy;
                }
            }
            VectorToMotion(p, vx, vy);
            double len = std::sqrt(vx * vx + vy * vy);
            if (len > 0) {
                c = vx / len;
                s = -vy / len;
                known = true;
            }
        }
        if (!known) {
            double r = double(p->direction) * kDegToRad;
            c = std::cos(r);
            s = std::sin(r);
        }
        double speed = p->speed;
        if (t && (t->dirWiggle != 0 || t->speedWiggle != 0)) {
            // The 64-bit type keeps age plus a multiple of the seed from overflowing.
            int64_t a = p->age, seed = p->seed;
            if (t->dirWiggle != 0) {
                // Turned by the wiggle angle: the step direction is direction + wiggle.
                const CParticleType* w = WiggleTable(t);
                // The seed shifts the phase, so particles of the same age do not sway together.
                // Age 5 and seed 7 give 26 % 24 = 2.
                const size_t k = size_t((a + 3 * seed) % 24);
                const double wc = w->wiggleCos[k], ws = w->wiggleSin[k];
                // The angle sum formulas turn the direction by the wiggle using the table, with no
                // further cosine or sine per particle. Both results are formed before c and s
                // change, as each needs the old pair.
                const double c2 = c * wc - s * ws, s2 = s * wc + c * ws;
                c = c2;
                s = s2;
            }
            // This wave repeats every 20 steps: age 5 and seed 7 give 33 % 20 = 13, then Tri(2.6)
            // = 0.4, so a speed wiggle of 2 adds 0.8.
            speed += t->speedWiggle * Tri(double((a + 4 * seed) % 20) / 5);
        }
        p->x = float(p->x + speed * c + ox);
        p->y = float(p->y - speed * s + oy);
    }
}

// Deflectors act in slot order, and a later one tests the place an earlier one has put the
// particle.
void Deflect(CParticleSystem* ps) {
    for (const CParticleDeflector& record : ps->deflectors) {
        const CParticleDeflector* d = &record;
        if (!d->inUse || !TakesPart(d->xmin, d->xmax, d->ymin, d->ymax)) continue;
        for (CParticle* p : ps->particles) {
            if (!InRect(p, d->xmin, d->xmax, d->ymin, d->ymax)) continue;
            if (d->kind == 1) {
                // Kind 1 reverses horizontal motion: direction 30 becomes 150, and 200 becomes -20
                // and then 340. The place is mirrored to match, so a move from x = 10 to 14 ends
                // at 6.
                p->direction = 180 - p->direction;
                if (p->direction < 0) p->direction += 360;
                p->x = p->xprev - (p->x - p->xprev);
            } else {
                // Other kinds reverse vertical motion: direction 90 becomes 270.
                p->direction = 360 - p->direction;
                p->y = p->yprev - (p->y - p->yprev);
            }
            // Taken off on each step that ends inside the region, before the clamp at zero.
            p->speed -= d->friction;
            if (p->speed < 0) p->speed = 0;
        }
    }
}

void ApplyChangers(CParticleSystem* ps) {
    for (const CParticleChanger& record : ps->changers) {
        const CParticleChanger* c = &record;
        if (!c->inUse || !TakesPart(c->xmin, c->xmax, c->ymin, c->ymax)) continue;
        for (CParticle* p : ps->particles) {
            if (p->type != c->typeFrom || !InShape(p, c->xmin, c->xmax, c->ymin, c->ymax, c->shape)) continue;
            // A whole new particle is drawn whichever kind applies, so the kind does not alter how
            // many random numbers are used here.
            CParticle n{};
            Particle_Init(p->x, p->y, c->typeTo, &n);
            // Later changers see the new type at once: one from 1 to 2 followed by one from 2 to 3
            // can take a particle to 3 in a single step.
            p->type = c->typeTo;
            if (c->kind == 0) {
                // A "type to" that names no type leaves nothing to copy.
                if (n.alive) *p = n;
            } else if (c->kind == 1) {
                // Position, motion, age and life are left alone, so the particle carries on its
                // old course with a new look.
                p->colour = n.colour;
                p->alpha = n.alpha;
                p->size = n.size;
                p->startImage = n.startImage;
                p->orientation = n.orientation;
            } else {
                p->speed = n.speed;
                p->direction = n.direction;
            }
        }
    }
}

// Particles destroyed here spawn nothing, because death offspring come from AgeAndSpawn. They are
// marked first and removed once at the end, so overlapping regions do not give a record back
// twice.
void ApplyDestroyers(CParticleSystem* ps) {
    for (const CParticleDestroyer& record : ps->destroyers) {
        const CParticleDestroyer* d = &record;
        if (!d->inUse || !TakesPart(d->xmin, d->xmax, d->ymin, d->ymax)) continue;
        for (CParticle* p : ps->particles)
            if (InShape(p, d->xmin, d->xmax, d->ymin, d->ymax, d->shape)) p->alive = false;
    }
    RemoveDead(ps);
}

void Appearance(CParticleSystem* ps) {
    for (CParticle* p : ps->particles) {
        const CParticleType* t = PartType_Get(p->type);
        if (!t) continue;
        p->size += t->sizeIncr;
        if (p->size < 0) p->size = 0;
        Particle_UpdateColor(p);
        // c runs from 0 at birth to 2 at the end of life, with alpha2 at the middle. Life 20 and
        // age 5 give 0.5, halfway from alpha1 to alpha2. A life below 1 takes alpha2 and avoids
        // the division.
        double c = p->life < 1 ? 1.0 : 2.0 * p->age / p->life;
        p->alpha = float(c < 1 ? (1 - c) * t->alpha1 + c * t->alpha2 : (2 - c) * t->alpha2 + (c - 1) * t->alpha3);
    }
}

}  // namespace

// ---- the record pool

CParticle* ParticlePool::Take() {
    if (!free_.empty()) {
        CParticle* p = free_.back();
        free_.pop_back();
        return p;
    }
    // Equality means the last block is used up, and also that there is no block yet, since Release
    // sets the same value.
    if (usedInLast_ == kBlock) {
        auto* block = static_cast<CParticle*>(MEM_ALLOC(int64_t(kBlock) * int64_t(sizeof(CParticle)), true));
        if (!block) return nullptr;
        size_t records = (blocks_.size() + 1) * size_t(kBlock);
        if (!MemoryManager::Guarded([&] {
                // Makes room on the free list for the records of all blocks, the new one included,
                // so that Reset can put them back without asking for memory.
                free_.reserve(records);
                blocks_.emplace_back(block);
            })) {
            // Until emplace_back has succeeded nothing else owns the block, so it has to be freed
            // here.
            MEM_FREE(block);
            return nullptr;
        }
        usedInLast_ = 0;
    }
    return blocks_.back().get() + usedInLast_++;
}

// Puts back only records that were handed out: full earlier blocks, and the last one up to
// usedInLast_. Listing the rest would let Take give the same record twice. The caller has to drop
// its own pointers first.
void ParticlePool::Reset() {
    free_.clear();
    for (size_t b = 0; b + 1 < blocks_.size(); ++b)
        for (int32_t k = 0; k < kBlock; ++k) free_.push_back(blocks_[b].get() + k);
    if (!blocks_.empty())
        for (int32_t k = 0; k < usedInLast_; ++k) free_.push_back(blocks_.back().get() + k);
}

void ParticlePool::Release() {
    blocks_.clear();
    free_.clear();
    free_.shrink_to_fit();
    usedInLast_ = kBlock;
}

// ---- types

CParticleType* PartType_Get(int32_t t) {
    // Unlike PartSystem_Get, this also answers a slot that is no longer in use, so particles can
    // outlive their type. Live adds the check for use.
    if (t < 0 || t >= int32_t(g_types.size())) return nullptr;
    return g_types[size_t(t)].get();
}

namespace {
CParticleType* Live(int32_t t) {
    CParticleType* r = PartType_Get(t);
    return r && r->inUse ? r : nullptr;
}
}  // namespace

int32_t PartType_Create() {
    const int32_t made = NewSlot(g_types, &g_typesFreeFrom);
    if (made < 0) return -1;
    const size_t i = size_t(made);
    PartType_Clear(int32_t(i));
    // Set after the clear, because PartType_Clear carries the slot's former serial over.
    g_types[i]->serial = ++g_serial;
    return int32_t(i);
}

void PartType_Destroy(int32_t t) {
    if (!Live(t)) return;
    // Has to come before the flag is dropped, as the clear ignores types not in use.
    PartType_Clear(t);
    g_types[size_t(t)]->inUse = false;
    if (size_t(t) < g_typesFreeFrom) g_typesFreeFrom = size_t(t);
}

bool PartType_Exists(int32_t t) { return Live(t) != nullptr; }

void PartType_Clear(int32_t t) {
    CParticleType* r = Live(t);
    if (!r) return;
    CParticleType d;
    d.inUse = true;
    d.serial = r->serial;
    // Colour entries 3 to 5 survive a clear; the first three return to their defaults.
    for (int k = 3; k < 6; ++k) d.colour[k] = r->colour[k];
    *r = d;
}

// Counts slots, freed ones included, so it bounds the indices and is not the number of live types.
int32_t PartType_Count() { return int32_t(g_types.size()); }

void PartType_SetShape(int32_t t, int32_t shape) {
    if (CParticleType* r = Live(t)) {
        r->shape = shape;
        // Drops any sprite set earlier, whereas PartType_SetSprite leaves the shape as it was.
        r->sprite = -1;
    }
}
void PartType_SetSprite(int32_t t, int32_t sprite, bool animate, bool stretch, bool random) {
    if (CParticleType* r = Live(t)) {
        r->sprite = sprite;
        r->animate = animate;
        r->stretch = stretch;
        r->randomImage = random;
    }
}
void PartType_SetSize(int32_t t, float min, float max, float incr, float wiggle) {
    if (CParticleType* r = Live(t)) {
        r->sizeMin = min;
        r->sizeMax = max;
        r->sizeIncr = incr;
        r->sizeWiggle = wiggle;
    }
}
void PartType_SetScale(int32_t t, float xs, float ys) {
    if (CParticleType* r = Live(t)) {
        r->xScale = xs;
        r->yScale = ys;
    }
}
void PartType_SetLife(int32_t t, int32_t min, int32_t max) {
    if (CParticleType* r = Live(t)) {
        r->lifeMin = min;
        r->lifeMax = max;
    }
}
// The spawned type is not checked here but when particles are added, so it may be created later.
void PartType_SetStep(int32_t t, int32_t number, int32_t type) {
    if (CParticleType* r = Live(t)) {
        r->stepNumber = number;
        r->stepType = type;
    }
}
void PartType_SetDeath(int32_t t, int32_t number, int32_t type) {
    if (CParticleType* r = Live(t)) {
        r->deathNumber = number;
        r->deathType = type;
    }
}
void PartType_SetSpeed(int32_t t, float min, float max, float incr, float wiggle) {
    if (CParticleType* r = Live(t)) {
        r->speedMin = min;
        r->speedMax = max;
        r->speedIncr = incr;
        r->speedWiggle = wiggle;
    }
}
void PartType_SetDirection(int32_t t, float min, float max, float incr, float wiggle) {
    if (CParticleType* r = Live(t)) {
        r->dirMin = min;
        r->dirMax = max;
        r->dirIncr = incr;
        r->dirWiggle = wiggle;
    }
}
void PartType_SetOrientation(int32_t t, float min, float max, float incr, float wiggle, bool relative) {
    if (CParticleType* r = Live(t)) {
        r->angMin = min;
        r->angMax = max;
        r->angIncr = incr;
        r->angWiggle = wiggle;
        r->angRelative = relative;
    }
}
void PartType_SetGravity(int32_t t, float amount, float direction) {
    if (CParticleType* r = Live(t)) {
        r->gravAmount = amount;
        r->gravDir = direction;
        double g = double(direction) * kDegToRad;
        // Worked out once so Move just adds it. Amount 0.5 in direction 270 gives about (0, 0.5),
        // which is down the screen.
        r->gravX = amount * std::cos(g);
        r->gravY = -amount * std::sin(g);
    }
}

namespace {
// The mode decides how Particle_UpdateColor reads the entries, so mode and number of values have
// to match. Entries beyond the list keep their old contents, and the array is indexed up to 5 at
// most.
void SetColours(int32_t t, int32_t mode, std::initializer_list<uint32_t> values) {
    CParticleType* r = Live(t);
    if (!r) return;
    r->colourMode = mode;
    int k = 0;
    for (uint32_t v : values) r->colour[k++] = v;
}
}  // namespace

void PartType_SetColor1(int32_t t, uint32_t c) { SetColours(t, 0, {c}); }
void PartType_SetColor2(int32_t t, uint32_t c1, uint32_t c2) { SetColours(t, 1, {c1, c2}); }
void PartType_SetColor3(int32_t t, uint32_t c1, uint32_t c2, uint32_t c3) { SetColours(t, 2, {c1, c2, c3}); }
void PartType_SetColorMix(int32_t t, uint32_t c1, uint32_t c2) { SetColours(t, 5, {c1, c2}); }
void PartType_SetColorRgb(int32_t t, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin, int32_t bmax) {
    SetColours(t, 3, {uint32_t(rmin), uint32_t(rmax), uint32_t(gmin), uint32_t(gmax), uint32_t(bmin), uint32_t(bmax)});
}
void PartType_SetColorHsv(int32_t t, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin, int32_t vmax) {
    SetColours(t, 4, {uint32_t(hmin), uint32_t(hmax), uint32_t(smin), uint32_t(smax), uint32_t(vmin), uint32_t(vmax)});
}
void PartType_SetAlpha1(int32_t t, float a) { PartType_SetAlpha3(t, a, a, a); }
// The average as middle value makes the two halves of the fade one straight line: 1 and 0 give 1,
// 0.5, 0.
void PartType_SetAlpha2(int32_t t, float a1, float a2) { PartType_SetAlpha3(t, a1, (a1 + a2) / 2, a2); }
void PartType_SetAlpha3(int32_t t, float a1, float a2, float a3) {
    if (CParticleType* r = Live(t)) {
        r->alpha1 = a1;
        r->alpha2 = a2;
        r->alpha3 = a3;
    }
}
void PartType_SetBlend(int32_t t, bool additive) {
    if (CParticleType* r = Live(t)) r->additive = additive ? 1 : 0;
}

void Particle_Init(float x, float y, int32_t type, CParticle* p) {
    // A missing type leaves the record untouched, its alive flag included; ApplyChangers relies on
    // that to notice it.
    const CParticleType* t = Live(type);
    if (!t) return;
    p->alive = true;
    p->type = type;
    p->x = p->xprev = x;
    p->y = p->yprev = y;
    // The draws come in the order speed, direction, orientation, life, colour, size, image, seed.
    // Swapping lines would change the outcome for a given random seed.
    p->speed = Between(t->speedMin, t->speedMax);
    p->direction = Between(t->dirMin, t->dirMax);
    p->orientation = Between(t->angMin, t->angMax);
    p->life = Real_Truncate(BetweenWhole(t->lifeMin, t->lifeMax));
    // Has to be zero before Particle_UpdateColor, which picks the birth colour at age 0.
    p->age = 0;
    Particle_UpdateColor(p);
    p->alpha = t->alpha1;
    p->size = Between(t->sizeMin, t->sizeMax);
    p->startImage = t->randomImage ? Random_Below(10000) : 0;
    p->seed = Random_Below(100000);
}

void Particle_UpdateColor(CParticle* p) {
    const CParticleType* t = PartType_Get(p->type);
    if (!t) return;
    const uint32_t* v = t->colour;
    if (p->age > 0 && p->life > 0) {
        if (t->colourMode == 1) {
            double f = double(p->age) / p->life;
            if (f > 1) f = 1;
            p->colour = uint32_t(Color_Merge(int32_t(v[0]), int32_t(v[1]), float(f)));
        } else if (t->colourMode == 2) {
            // Life 20 and age 5 give 0.5, halfway between the first two colours; age 15 gives 1.5,
            // halfway between the last two.
            double f = 2.0 * p->age / p->life;
            if (f < 1) p->colour = uint32_t(Color_Merge(int32_t(v[0]), int32_t(v[1]), float(f)));
            else if (f <= 2) p->colour = uint32_t(Color_Merge(int32_t(v[1]), int32_t(v[2]), float(f - 1)));
            else p->colour = v[2];
        }
        // Past birth, modes other than 1 and 2 keep the colour they have.
        return;
    }
    // The lower bound sits at k and the upper at k + 1. The cast to a byte wraps values outside 0
    // to 255, so 300 becomes 44.
    auto channel = [&](int k) { return uint8_t(Real_Truncate(BetweenWhole(int32_t(v[k]), int32_t(v[k + 1])))); };
    switch (t->colourMode) {
        case 0:
        case 1:
        case 2: p->colour = v[0]; break;
        case 3: {
            // Separate initialisers run from left to right, which fixes the order of the draws. As
            // arguments of one call their order would be unspecified.
            uint8_t r = channel(0), g = channel(2), b = channel(4);
            ColorRGB c;
            p->colour = uint32_t(Color_FromRGB(*Color_MakeRGB(&c, r, g, b)));
            break;
        }
        case 4: {
            uint8_t h = channel(0), s = channel(2), l = channel(4);
            ColorHSV c;
            p->colour = uint32_t(Color_FromHSV(*Color_MakeHSV(&c, h, s, l)));
            break;
        }
        case 5: p->colour = uint32_t(Color_Merge(int32_t(v[0]), int32_t(v[1]), Random_Real())); break;
        default: break;
    }
}

void PartType_FreeAll() {
    g_types.clear();
    g_types.shrink_to_fit();
    g_typesFreeFrom = 0;
}

// ---- systems

CParticleSystem* PartSystem_Get(int32_t s) {
    if (s < 0 || s >= int32_t(g_systems.size()) || !g_systems[size_t(s)]->inUse) return nullptr;
    return g_systems[size_t(s)].get();
}

int32_t PartSystem_Count() { return int32_t(g_systems.size()); }

int32_t PartSystem_Create() {
    const int32_t made = NewSlot(g_systems, &g_systemsFreeFrom);
    if (made < 0) return -1;
    const size_t i = size_t(made);
    PartSystem_Clear(int32_t(i));
    g_systems[i]->serial = ++g_serial;
    return int32_t(i);
}

void PartSystem_Destroy(int32_t s) {
    if (!PartSystem_Get(s)) return;
    PartSystem_Clear(s);
    g_systems[size_t(s)]->inUse = false;
    if (size_t(s) < g_systemsFreeFrom) g_systemsFreeFrom = size_t(s);
}

bool PartSystem_Exists(int32_t s) { return PartSystem_Get(s) != nullptr; }

void PartSystem_Clear(int32_t s) {
    CParticleSystem* ps = PartSystem_Get(s);
    if (!ps) return;
    // The list holds pointers into the pool's blocks, so it is emptied before the pool lets them
    // go.
    ps->particles.clear();
    ps->particles.shrink_to_fit();
    ps->pool.Release();
    ps->emitters.clear();
    ps->attractors.clear();
    ps->destroyers.clear();
    ps->deflectors.clear();
    ps->changers.clear();
    ps->oldestFirst = true;
    ps->depth = ps->x = ps->y = 0;
    ps->autoUpdate = ps->autoDraw = true;
}

void PartSystem_SetDrawOrder(int32_t s, bool oldestFirst) {
    if (CParticleSystem* ps = PartSystem_Get(s)) ps->oldestFirst = oldestFirst;
}
void PartSystem_SetDepth(int32_t s, float depth) {
    if (CParticleSystem* ps = PartSystem_Get(s)) ps->depth = depth;
}
void PartSystem_SetPosition(int32_t s, float x, float y) {
    if (CParticleSystem* ps = PartSystem_Get(s)) {
        ps->x = x;
        ps->y = y;
    }
}
void PartSystem_SetAutoUpdate(int32_t s, bool on) {
    if (CParticleSystem* ps = PartSystem_Get(s)) ps->autoUpdate = on;
}
void PartSystem_SetAutoDraw(int32_t s, bool on) {
    if (CParticleSystem* ps = PartSystem_Get(s)) ps->autoDraw = on;
}

void PartSystem_Update(int32_t s) {
    CParticleSystem* ps = PartSystem_Get(s);
    if (!ps) return;
    // The order matters: Deflect needs the previous place stored by Move, and changers and
    // destroyers test the place after deflection.
    AgeAndSpawn(ps);
    Move(ps);
    if (!ps->deflectors.empty()) Deflect(ps);
    if (!ps->changers.empty()) ApplyChangers(ps);
    if (!ps->destroyers.empty()) ApplyDestroyers(ps);
    Appearance(ps);
    // Emitters fire last, so their new particles stay at their birthplace until the next update. A
    // negative number passes the test too and is taken as a chance.
    for (size_t e = 0; e < ps->emitters.size(); ++e) {
        const CParticleEmitter* em = &ps->emitters.records[e];
        if (em->inUse && em->number != 0) PartEmitter_Burst(s, int32_t(e), em->type, em->number);
    }
}

void PartSystem_AutoUpdateAll() {
    // Index order; a system created during an update waits for the next step.
    const size_t n = g_systems.size();
    for (size_t s = 0; s < n; ++s)
        if (g_systems[s]->inUse && g_systems[s]->autoUpdate) PartSystem_Update(int32_t(s));
}

void Particles_Create(int32_t s, float x, float y, int32_t type, int32_t n) {
    if (CParticleSystem* ps = PartSystem_Get(s)) AddParticles(ps, x, y, type, n, nullptr);
}

void Particles_CreateColor(int32_t s, float x, float y, int32_t type, uint32_t colour, int32_t n) {
    if (CParticleSystem* ps = PartSystem_Get(s)) AddParticles(ps, x, y, type, n, &colour);
}

void Particles_Clear(int32_t s) {
    CParticleSystem* ps = PartSystem_Get(s);
    if (!ps) return;
    ps->particles.clear();
    // Keeps the blocks for the next particles, where PartSystem_Clear releases them.
    ps->pool.Reset();
}

int32_t Particles_Count(int32_t s) {
    CParticleSystem* ps = PartSystem_Get(s);
    return ps ? int32_t(ps->particles.size()) : 0;
}

void PartSystem_DestroyAll() {
    g_systems.clear();
    g_systems.shrink_to_fit();
    g_systemsFreeFrom = 0;
    Effect_Reset();
}

void Particle_ResetAll() {
    PartType_FreeAll();
    PartSystem_DestroyAll();
}

void Particle_FreeAll() {
    PartSystem_DestroyAll();
    PartType_FreeAll();
    Particle_FreeShapeTextures();
}

// ---- emitters

int32_t PartEmitter_Create(int32_t s) {
    CParticleSystem* ps = PartSystem_Get(s);
    // The zeros leave an empty region at the origin and a stream number of 0, so a new emitter
    // creates nothing by itself.
    return ps ? NewMember(ps->emitters, CParticleEmitter{true, 0, 0, 0, 0, 0, 0, 0, 0}) : -1;
}
void PartEmitter_Destroy(int32_t s, int32_t e) { DropMember(s, e, &CParticleSystem::emitters); }
void PartEmitter_DestroyAll(int32_t s) {
    if (CParticleSystem* ps = PartSystem_Get(s)) ps->emitters.clear();
}
bool PartEmitter_Exists(int32_t s, int32_t e) { return MemberOf(s, e, &CParticleSystem::emitters) != nullptr; }
void PartEmitter_Clear(int32_t s, int32_t e) {
    if (auto* m = MemberOf(s, e, &CParticleSystem::emitters)) *m = CParticleEmitter{true, 0, 0, 0, 0, 0, 0, 0, 0};
}
void PartEmitter_SetRegion(int32_t s, int32_t e, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                           int32_t distribution) {
    if (auto* m = MemberOf(s, e, &CParticleSystem::emitters)) {
        m->xmin = xmin;
        m->xmax = xmax;
        m->ymin = ymin;
        m->ymax = ymax;
        m->shape = shape;
        m->distribution = distribution;
    }
}
void PartEmitter_Stream(int32_t s, int32_t e, int32_t type, int32_t number) {
    if (auto* m = MemberOf(s, e, &CParticleSystem::emitters)) {
        m->type = type;
        m->number = number;
    }
}

float Particle_RandomInRange(float min, float max, int32_t distribution) {
    if (max - min <= 0) return min;
    double f;
    if (distribution == 1 || distribution == 2) {
        double x;
        do {
            // Rejection sampling: x is spread evenly over -3 to 3 and kept with probability exp(-x
            // * x / 2), which gives a bell curve cut off at 3. Each try uses two draws.
            x = 6 * (double(Random_Real()) - 0.5);
        } while (!(std::exp(-x * x / 2) > Random_Real()));
        const double sixth = double(0.16666667f);
        // Distribution 1 puts x = 0 at 0.5, the middle. Distribution 2 swaps the halves, so x = 1
        // gives about 1/6 and x = -1 about 5/6, and results crowd at both ends.
        if (distribution == 1) f = (x + 3) * sixth;
        else f = x < 0 ? (x + 6) * sixth : x * sixth;
    } else {
        f = Random_Real();
    }
    return float(min + f * (double(max) - min));
}

void PartEmitter_Burst(int32_t s, int32_t e, int32_t type, int32_t number) {
    CParticleSystem* ps = PartSystem_Get(s);
    const CParticleEmitter* em = ps ? Member(ps->emitters, e) : nullptr;
    if (!em) return;
    // A bad type still draws the places, so the generator's sequence does not depend on it.
    int32_t n = Room(ps, Chance(number));
    for (int32_t k = 0; k < n; ++k) {
        float fx, fy;
        for (;;) {
            fx = Particle_RandomInRange(0, 1, em->distribution);
            fy = Particle_RandomInRange(0, 1, em->distribution);
            // Makes one coordinate even again, so the particles gather along the four edges and
            // not just in the corners. Shape 3 is left out because it replaces fy below.
            if (em->distribution == 2 && em->shape != 3) {
                if (Random_Real() < 0.5f) fx = Random_Real();
                else fy = Random_Real();
            }
            if (em->shape == 1) {
                // A circle of radius 0.5 in the unit square, stretched to an ellipse by the
                // region's size. Points outside are drawn again.
                if ((fx - 0.5) * (fx - 0.5) + (fy - 0.5) * (fy - 0.5) <= 0.25) break;
            } else if (em->shape == 2) {
                if (std::fabs(fx - 0.5) + std::fabs(fy - 0.5) <= 0.5) break;
            } else {
                // Equal fractions put the point on the line from (xmin, ymin) to (xmax, ymax).
                if (em->shape == 3) fy = fx;
                break;
            }
        }
        AddParticles(ps, em->xmin + fx * (em->xmax - em->xmin), em->ymin + fy * (em->ymax - em->ymin), type, 1, nullptr);
    }
}

// ---- attractors, destroyers, deflectors, changers

#define TAV_MEMBER_OPS(Kind, list, Record, cleared)                                                        \
    int32_t Part##Kind##_Create(int32_t s) {                                                               \
        CParticleSystem* ps = PartSystem_Get(s);                                                           \
        if (!ps) return -1;                                                                                \
        return NewMember<Record>(ps->list, cleared);                                                       \
    }                                                                                                      \
    void Part##Kind##_Destroy(int32_t s, int32_t i) { DropMember(s, i, &CParticleSystem::list); }         \
    void Part##Kind##_DestroyAll(int32_t s) {                                                              \
        if (CParticleSystem* ps = PartSystem_Get(s)) ps->list.clear();                                     \
    }                                                                                                      \
    bool Part##Kind##_Exists(int32_t s, int32_t i) { return MemberOf(s, i, &CParticleSystem::list) != nullptr; } \
    void Part##Kind##_Clear(int32_t s, int32_t i) {                                                        \
        if (Record* m = MemberOf(s, i, &CParticleSystem::list)) *m = cleared;                              \
    }

// The cleared record is wrapped in parentheses because the preprocessor would split it at the
// commas inside the braces. A new attractor has force and distance 0, so it pulls nothing until
// PartAttractor_SetForce is called.
TAV_MEMBER_OPS(Attractor, attractors, CParticleAttractor, (CParticleAttractor{true, 0, 0, 0, 0, 0, true}))
TAV_MEMBER_OPS(Destroyer, destroyers, CParticleDestroyer, (CParticleDestroyer{true, 0, 0, 0, 0, 0}))
TAV_MEMBER_OPS(Deflector, deflectors, CParticleDeflector, (CParticleDeflector{true, 0, 0, 0, 0, 0, 0}))
TAV_MEMBER_OPS(Changer, changers, CParticleChanger, (CParticleChanger{true, 0, 0, 0, 0, 0, -1, -1, 0}))
#undef TAV_MEMBER_OPS

void PartAttractor_SetPosition(int32_t s, int32_t i, float x, float y) {
    if (auto* m = MemberOf(s, i, &CParticleSystem::attractors)) {
        m->x = x;
        m->y = y;
    }
}
void PartAttractor_SetForce(int32_t s, int32_t i, float force, float distance, int32_t kind, bool additive) {
    if (auto* m = MemberOf(s, i, &CParticleSystem::attractors)) {
        m->force = force;
        m->distance = distance;
        m->kind = kind;
        m->additive = additive;
    }
}
void PartDestroyer_SetRegion(int32_t s, int32_t i, float xmin, float xmax, float ymin, float ymax, int32_t shape) {
    // Can replace the whole record because a destroyer holds nothing beyond its region; the
    // leading true keeps it in use.
    if (auto* m = MemberOf(s, i, &CParticleSystem::destroyers)) *m = CParticleDestroyer{true, xmin, xmax, ymin, ymax, shape};
}
void PartDeflector_SetRegion(int32_t s, int32_t i, float xmin, float xmax, float ymin, float ymax) {
    // Sets the bounds one by one, since replacing the record would lose the kind and friction.
    if (auto* m = MemberOf(s, i, &CParticleSystem::deflectors)) {
        m->xmin = xmin;
        m->xmax = xmax;
        m->ymin = ymin;
        m->ymax = ymax;
    }
}
void PartDeflector_SetKind(int32_t s, int32_t i, int32_t kind) {
    if (auto* m = MemberOf(s, i, &CParticleSystem::deflectors)) m->kind = kind;
}
void PartDeflector_SetFriction(int32_t s, int32_t i, float friction) {
    if (auto* m = MemberOf(s, i, &CParticleSystem::deflectors)) m->friction = friction;
}
void PartChanger_SetRegion(int32_t s, int32_t i, float xmin, float xmax, float ymin, float ymax, int32_t shape) {
    if (auto* m = MemberOf(s, i, &CParticleSystem::changers)) {
        m->xmin = xmin;
        m->xmax = xmax;
        m->ymin = ymin;
        m->ymax = ymax;
        m->shape = shape;
    }
}
void PartChanger_SetTypes(int32_t s, int32_t i, int32_t from, int32_t to) {
    // Neither type is checked here. ApplyChangers compares and looks them up at each step, so the
    // types may be created afterwards.
    if (auto* m = MemberOf(s, i, &CParticleSystem::changers)) {
        m->typeFrom = from;
        m->typeTo = to;
    }
}
void PartChanger_SetKind(int32_t s, int32_t i, int32_t kind) {
    if (auto* m = MemberOf(s, i, &CParticleSystem::changers)) m->kind = kind;
}
