// The physics world of a room: its step (paths, sub-steps, copy-back, collision events), the
// contacts it records, the collision categories, debug drawing and the checking layer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Game.h"

namespace {
// The float nearest to pi, written out as a double; UpdateInstances divides by it to turn Box2D's
// radians into degrees.
constexpr double kPi = 3.1415927410125732;

// While this is false, Physics_AssertHandler drops failed checks without a report. Physics_Check
// still returns its result, so callers refuse bad values either way.
bool g_assertInstalled = false;
std::string g_assertContext;

// Box2D keeps the instance address as an integer in the body's user data. The const_cast only gets
// at the accessor; the body is not changed. A null body or one with no instance gives null.
CInstance* BodyInstance(const b2Body* body) {
    return body ? reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

// The instance behind a recorded id, as long as it still has a body in this world.
CInstance* LiveInstance(int32_t id, const CPhysicsWorld* world) {
    // The world comparison also turns away an instance whose physics object now belongs to a
    // different world than the one that recorded the contact.
    CInstance* inst = Instance_Find(id);
    if (!inst || !inst->physics_object || inst->physics_object->world != world) return nullptr;
    return inst;
}

uint32_t ScriptColour(const b2Color& c) {
    auto channel = [](float v) {
        // Scaling by 256 and clamping gives equal steps: 0.5 becomes 128, while 1.0 becomes 256
        // and is held at 255.
        double d = static_cast<double>(v) * 256.0;
        // Written as a negated test so that NaN also ends up as 0; converting NaN to an integer is
        // undefined.
        if (!(d > 0.0)) return 0;
        return d >= 255.0 ? 255 : static_cast<int32_t>(d);
    };
    return GR_Make_Color_RGB(channel(c.r), channel(c.g), channel(c.b));
}
}  // namespace

// ---- The checking layer ---------------------------------------------------------------------

void Physics_InstallAssertHandler() {
    g_assertInstalled = true;
    g_assertContext.clear();
}

void Physics_ResetAssertHandler() {
    g_assertInstalled = false;
    g_assertContext.clear();
}

void Physics_AssertHandler(bool holds, const char* text) {
    if (holds || !g_assertInstalled) return;
    // A null text becomes an empty string here, since passing null to %s is undefined. The message
    // is then cut to 1023 bytes.
    std::string message = String_Format("%s %s", text ? text : "", g_assertContext.c_str());
    if (message.size() > 1023) message.resize(1023);
    Code_Error_ReportRuntime(message.c_str(), false);
}

// Reports and hands the condition back, so a caller can test and branch in one expression, as
// Physics_CreateWorld does.
bool Physics_Check(bool holds, const char* text) {
    Physics_AssertHandler(holds, text);
    return holds;
}

// The 3.0e38 bound sits a little under the largest float, so a double that is finite but would
// overflow when narrowed is refused too. The first bad value ends the search, giving at most one
// report per call.
bool Physics_Finite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v) || std::fabs(v) > 3.0e38) return Physics_Check(false, "physics value is not finite");
    return true;
}

// ---- Contact records ------------------------------------------------------------------------

void CPhysicsCollision::AddManifold(const b2Manifold& m, const b2WorldManifold& w) {
    // Manifolds past the limit are dropped with a warning. count therefore never passes the array
    // size, and the loops that run up to it stay in bounds.
    if (count >= kPhysicsMaxManifolds) {
        g_pConsole->Output("WARNING: Too many manifolds in collision\n");
        return;
    }
    // The two arrays run in parallel: LocatePoint finds a slot through manifolds, and the point
    // and normal getters read world at that same slot.
    manifolds[count] = m;
    world[count] = w;
    ++count;
}

void CTrovikContactListener::BeginContact(b2Contact* contact) {
    // Box2D never calls PostSolve for sensors, so their contacts are taken when they begin. Solid
    // pairs are left to PostSolve; recording them here as well would store their manifolds twice.
    if (!contact->GetFixtureA()->IsSensor() && !contact->GetFixtureB()->IsSensor()) return;
    world->RecordContact(contact);
}

// Box2D calls this as it solves each sub-step, so a pair that stays in touch over several
// sub-steps gathers several manifolds in one record.
void CTrovikContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { world->RecordContact(contact); }

// Hash lookup with linear probing. It returns the slot holding the pair's record index, or the
// empty slot (-1) where that index belongs. The search ends only at a match or an empty slot, so
// the table must never fill up. The pointer is good only until pairIndex is reassigned.
int32_t* CPhysicsWorld::FindSlot(const b2Fixture* a, const b2Fixture* b) {
    // Ordering the two addresses makes (a, b) and (b, a) hash to the same start.
    if (a > b) std::swap(a, b);
    const uint64_t key = reinterpret_cast<uintptr_t>(a) * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(b);
    // The mask works only for power-of-two sizes: Init starts at 32 and RecordContact doubles it.
    const size_t mask = pairIndex.size() - 1;
    for (size_t i = static_cast<size_t>(key ^ (key >> 29)) & mask;; i = (i + 1) & mask) {
        int32_t& slot = pairIndex[i];
        if (slot < 0) return &slot;
        const CPhysicsCollision& r = records[static_cast<size_t>(slot)];
        // Records keep the fixtures in the contact's own order, not the sorted one, so both orders
        // are compared.
        if ((r.fixA == a && r.fixB == b) || (r.fixA == b && r.fixB == a)) return &slot;
    }
}

// Empties the index but not the records, so recordCount has to be set to 0 along with it, as Step
// does.
void CPhysicsWorld::ClearPairIndex() { std::fill(pairIndex.begin(), pairIndex.end(), -1); }

void CPhysicsWorld::RecordContact(b2Contact* contact) {
    const b2Fixture* fa = contact->GetFixtureA();
    const b2Fixture* fb = contact->GetFixtureB();
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    int32_t* slot = FindSlot(fa, fb);
    // The pair already has a record from this step, so the manifold joins it and the pair still
    // gets one round of events.
    if (*slot >= 0) {
        records[static_cast<size_t>(*slot)].AddManifold(*contact->GetManifold(), wm);
        return;
    }
    if (recordCount >= static_cast<int32_t>(records.size())) records.resize(records.size() + 10);
    // Keep the index at most half full.
    if (static_cast<size_t>(recordCount + 1) * 2 > pairIndex.size()) {
        // With 32 slots, the 17th record needs 34, so the table grows to 64 and the first 16
        // records are entered again, because their places depend on the mask.
        pairIndex.assign(pairIndex.size() * 2, -1);
        for (int32_t i = 0; i < recordCount; ++i) {
            const CPhysicsCollision& r = records[static_cast<size_t>(i)];
            *FindSlot(r.fixA, r.fixB) = i;
        }
        // The old pointer refers to storage that assign may have replaced, so the slot is looked
        // up again.
        slot = FindSlot(fa, fb);
    }
    *slot = recordCount;
    // Taken after the resize above, which can move the records. The entry may hold an earlier
    // step's data, so count is set to 1 outright and old manifolds beyond it are not read.
    CPhysicsCollision& r = records[static_cast<size_t>(recordCount++)];
    r.count = 1;
    r.fixA = fa;
    r.fixB = fb;
    CInstance* a = BodyInstance(fa->GetBody());
    CInstance* b = BodyInstance(fb->GetBody());
    // Ids are kept rather than pointers because an event can destroy an instance before its record
    // is read. A body with no instance gives -1, and DispatchCollisions then skips the pair.
    r.idA = a ? a->id : -1;
    r.idB = b ? b->id : -1;
    r.manifolds[0] = *contact->GetManifold();
    r.world[0] = wm;
}

bool CPhysicsWorld::PopCollision(CPhysicsCollision* out) {
    if (recordCount <= 0) return false;
    *out = records[static_cast<size_t>(--recordCount)];
    return true;
}

void CPhysicsWorld::DispatchCollisions() {
    // Each record is copied out before its events run: an event may add bodies or destroy
    // instances, and the next records are read by id only.
    while (PopCollision(&popped)) {
        // While current is set, the collision point and normal getters answer from this record;
        // outside dispatch they find nothing.
        current = &popped;
        CInstance* a = popped.idA >= 0 ? LiveInstance(popped.idA, this) : nullptr;
        CInstance* b = popped.idB >= 0 ? LiveInstance(popped.idB, this) : nullptr;
        if (a && b) {
            // Both object indices are read before the first event, which may destroy or change
            // either instance. The second event still needs objectA as it was.
            const int32_t objectA = a->object_index, objectB = b->object_index;
            Event_Perform(a, b, EVENT_COLLISION, objectB);
            // The first event may have removed either instance or its body, so both are looked up
            // again before the roles are swapped.
            a = LiveInstance(popped.idA, this);
            b = LiveInstance(popped.idB, this);
            if (a && b && room_change_request == -1) Event_Perform(b, a, EVENT_COLLISION, objectA);
        }
        current = nullptr;
        // A room change is pending, -1 meaning none. The remaining records are dropped so that no
        // more collision events run in the room being left.
        if (room_change_request != -1) {
            recordCount = 0;
            break;
        }
    }
}

namespace {
// The manifold slot holding point n of the record, and the point's index inside it.
bool LocatePoint(const CPhysicsCollision* r, const CInstance* inst, int32_t n, int32_t* slot, int32_t* point) {
    // Point numbers run through all manifolds of the record. An instance that is on neither side
    // of the pair is refused, as is a negative n.
    if (!r || !inst || n < 0 || (inst->id != r->idA && inst->id != r->idB)) return false;
    for (int32_t i = 0; i < r->count; ++i) {
        // With 2, 1 and 2 points, n = 3 drops to 1 and then to 0, which lands in slot 2 at point
        // 0. If n is past the last point, the outputs stay unwritten.
        const int32_t k = r->manifolds[i].pointCount;
        if (n < k) {
            *slot = i;
            *point = n;
            return true;
        }
        n -= k;
    }
    return false;
}
}  // namespace

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* inst) const {
    if (!current || !inst || (inst->id != current->idA && inst->id != current->idB)) return 0;
    // Box2D gives sensor contacts no manifold points, so a sensor pair counts 0 even while its
    // event runs.
    int32_t total = 0;
    for (int32_t i = 0; i < current->count; ++i) total += current->manifolds[i].pointCount;
    return total;
}

bool CPhysicsWorld::GetCollisionPoint(const CInstance* inst, int32_t n, float* x, float* y) const {
    int32_t slot, point;
    if (!LocatePoint(current, inst, n, &slot, &point)) return false;
    // Box2D's contact points are in world units; the inverse scale brings them back to room
    // coordinates.
    const float inv = InverseScale();
    *x = current->world[slot].points[point].x * inv;
    *y = current->world[slot].points[point].y * inv;
    return true;
}

bool CPhysicsWorld::GetCollisionNormal(const CInstance* inst, int32_t n, float* x, float* y) const {
    int32_t slot, point;
    // The normal is a direction of unit length, so it isn't scaled. It points from the record's
    // fixture A to fixture B whichever instance asks.
    if (!LocatePoint(current, inst, n, &slot, &point)) return false;
    *x = current->world[slot].normal.x;
    *y = current->world[slot].normal.y;
    return true;
}

// ---- Collision categories -----------------------------------------------------------------

int32_t CPhysicsWorld::GetCollisionCategory(int32_t object) {
    // The whole table is searched for the object before a free slot is taken, so an object never
    // holds two slots.
    for (int32_t k = 0; k < kPhysicsCategories; ++k)
        if (categories[k].object == object) return k;
    for (int32_t k = 0; k < kPhysicsCategories; ++k)
        if (categories[k].object == -1) {
            // Slot k owns the single bit 1 << k, so slot 3 gets 8. The mask starts empty and is
            // filled in by CategoryForObject.
            categories[k] = {object, 1 << k, 0};
            return k;
        }
    const char* name = Object_GetName(object);
    Code_Error_ReportRuntime(String_Format("Unable to assign a collision category for object %s.\nConsider using "
                                           "parenting to reduce collision overheads where possible.",
                                           name ? name : "")
                                 .c_str(),
                             false);
    return -1;
}

int32_t CPhysicsWorld::FindCategoryObject(int32_t object, int32_t partnerCount) const {
    // Climbs the parent chain while each parent has as many collision partners as the object, so
    // children can share an ancestor's slot instead of using up their own. With 2 partners on the
    // object, 2 on its parent and 3 on its grandparent, the parent is returned.
    const ObjectPair* pairs = ObjectLists_Pairs();
    const int32_t pairCount = ObjectLists_PairCount();
    int32_t r = object;
    // A parent chain never needs more steps than there are objects; a loop stops there.
    for (int32_t walked = 0, limit = Object_GetCount(); walked < limit; ++walked) {
        CObject* o = Object_Lookup(r);
        if (!o || o->parent_index < 0 || !Object_Exists(o->parent_index)) break;
        const int32_t parent = o->parent_index;
        int32_t n = 0;
        for (int32_t i = 0; i < pairCount; ++i) {
            const ObjectPair& p = pairs[i];
            if ((p.first == parent && p.second != -1) || (p.second == parent && p.first != -1)) ++n;
        }
        if (n != partnerCount) break;
        r = parent;
    }
    return r;
}

int32_t CPhysicsWorld::CategoryForObject(int32_t object) {
    const ObjectPair* pairs = ObjectLists_Pairs();
    const int32_t pairCount = ObjectLists_PairCount();
    std::vector<int32_t> partners;
    for (int32_t i = 0; i < pairCount; ++i) {
        const ObjectPair& p = pairs[i];
        if (p.first == object && p.second != -1) partners.push_back(p.second);
        else if (p.second == object && p.first != -1) partners.push_back(p.first);
    }
    // An object with no collision partners uses up no slot; UpdateCollisionFilters leaves the
    // fixtures of such bodies alone.
    if (partners.empty()) return -1;
    const int32_t slot = GetCollisionCategory(FindCategoryObject(object, static_cast<int32_t>(partners.size())));
    if (slot < 0) return -1;
    for (int32_t q : partners)
        for (int32_t k = 0; k < kPhysicsCategories; ++k)
            if (categories[k].object == q) {
                // Both masks are set because Box2D's category test needs each side to accept the
                // other. For slots 0 and 3, slot 0's mask gains 8 and slot 3's gains 1.
                categories[slot].mask |= categories[k].bits;
                categories[k].mask |= categories[slot].bits;
            }
    return slot;
}

void CPhysicsWorld::UpdateCollisionFilters() {
    // Masks grow as more objects get categories, so fixtures that already exist need the new
    // values copied onto them.
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        CInstance* inst = BodyInstance(b);
        if (!inst || !inst->physics_object || inst->physics_object->category < 0) continue;
        const PhysicsCategory& c = categories[inst->physics_object->category];
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            b2Filter filter;
            filter.categoryBits = static_cast<uint16>(c.bits & 0xFFFF);
            filter.maskBits = static_cast<uint16>(c.mask & 0xFFFF);
            // The group index is carried over, since Box2D lets a shared non-zero group override
            // the category and mask test.
            filter.groupIndex = f->GetFilterData().groupIndex;
            f->SetFilterData(filter);
        }
    }
}

// ---- World and step -------------------------------------------------------------------------

CPhysicsWorld::CPhysicsWorld(float s, int32_t speed) : updateSpeed(speed), scale(s) {
    world = new b2World(b2Vec2(0.0f, 10.0f));
    world->SetAllowSleeping(true);
    Init();
}

// Copies the settings only: scale, update speed, iterations and gravity. The new world starts with
// no bodies, joints or categories.
CPhysicsWorld* CPhysicsWorld::CopyConstruct(const CPhysicsWorld* other) {
    auto* w = new CPhysicsWorld(other->scale, other->updateSpeed);
    w->iterations = other->iterations;
    w->world->SetGravity(other->world->GetGravity());
    return w;
}

void CPhysicsWorld::Init() {
    records.assign(10, CPhysicsCollision());
    recordCount = 0;
    pairIndex.assign(32, -1);
    paused = false;
    current = nullptr;
    // Box2D stores only the pointers to the listener and the debug renderer, so this class owns
    // both and frees them in its destructor.
    contactListener = new CTrovikContactListener(this);
    world->SetContactListener(contactListener);
    world->SetDestructionListener(&destructionListener);
    for (PhysicsCategory& c : categories) c = PhysicsCategory();
    debugRender = new CPhysicsDebugRender(this);
    world->SetDebugDraw(debugRender);
}

CPhysicsWorld::~CPhysicsWorld() {
    world->SetContactListener(nullptr);
    delete contactListener;
    contactListener = nullptr;
    // Every instance bound in this world loses its body, whichever room is current and
    // whether it is active, deactivated or carried: its object must not reach the world later.
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        CInstance* inst = BodyInstance(b);
        // An object that is now bound to a different body is left alone; only the one that owns
        // this body is deleted.
        if (!inst || !inst->physics_object || inst->physics_object->body != b) continue;
        CPhysicsObject* object = inst->physics_object;
        // The bodies themselves stay in the list here, which keeps b->GetNext() valid; deleting
        // the world frees them all.
        object->body = nullptr;
        object->world = nullptr;
        delete object;
        inst->physics_object = nullptr;
    }
    // The next joint is read after the record is deleted, so the Box2D joint has to outlive that
    // call.
    for (b2Joint* j = world->GetJointList(); j; j = j->GetNext())
        if (CPhysicsJoint* r = PhysicsJoint_FindByJoint(j)) PhysicsJoint_Delete(nullptr, r->id);
    world->SetDestructionListener(nullptr);
    delete world;
    world = nullptr;
    delete debugRender;
}

void CPhysicsWorld::SetGravity(float x, float y) {
    // A refused value leaves the old gravity in place.
    if (!Physics_Finite({x, y})) return;
    world->SetGravity(b2Vec2(x, y));
    // Box2D doesn't apply gravity to sleeping bodies, so they are woken to feel the new pull. With
    // zero gravity there is nothing to respond to and they may sleep on.
    if (x == 0.0f && y == 0.0f) return;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody && !b->IsAwake()) b->SetAwake(true);
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
    if (!object || !object->body || !world) return;
    b2Body* body = object->body;
    // Gears go first: Box2D keeps a gear whose joint dies with the body and reads it later.
    for (bool again = true; again;) {
        // Deleting a gear breaks the list being walked, so the search starts over from the head
        // until a full pass finds none.
        again = false;
        for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) {
            if (j->GetType() != e_gearJoint) continue;
            auto* g = static_cast<b2GearJoint*>(j);
            b2Joint* j1 = g->GetJoint1();
            b2Joint* j2 = g->GetJoint2();
            // A gear depends on two other joints, so the bodies of those joints are tested as well
            // as its own; any of them dying would take a joint away from the gear.
            if (g->GetBodyA() == body || g->GetBodyB() == body || j1->GetBodyA() == body || j1->GetBodyB() == body ||
                j2->GetBodyA() == body || j2->GetBodyB() == body) {
                if (CPhysicsJoint* r = PhysicsJoint_FindByJoint(j)) PhysicsJoint_Delete(this, r->id);
                else world->DestroyJoint(j);
                again = true;
                break;
            }
        }
    }
    // Box2D destroys the body's fixtures and its remaining joints along with it. Clearing the
    // pointer afterwards makes a second call return early.
    world->DestroyBody(body);
    object->body = nullptr;
}

void CPhysicsWorld::UpdatePaths() {
    CRoom* room = Room_Current();
    if (!room) return;
    std::vector<InstanceRef> walk;
    // Path events can create or destroy instances, so the walk uses a snapshot and tests each
    // entry before use and again after its event.
    InstanceList_Snapshot(&room->active, &walk);
    for (const InstanceRef& e : walk) {
        if (!InstanceRef_Active(e)) continue;
        CInstance* i = e.inst;
        if (i->path_index < 0) continue;
        if (i->AdvancePath()) Event_Perform(i, i, EVENT_OTHER, 8);
        if (!InstanceRef_Active(e)) continue;
        CPhysicsObject* p = i->physics_object;
        // Static and kinematic bodies are moved to the path position, or UpdateInstances would
        // write their old place back. Dynamic bodies stay under the simulation's control. At scale
        // 0.1, x = 320 becomes 32.
        if (p && p->body && p->body->GetType() != b2_dynamicBody) p->SetPosition(i->x * scale, i->y * scale);
    }
}

void CPhysicsWorld::UpdateInstances() {
    const float inv = InverseScale();
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        CInstance* inst = BodyInstance(b);
        if (!inst) continue;
        const b2Vec2& p = b->GetPosition();
        inst->x = p.x * inv;
        inst->y = p.y * inv;
        // The position is written straight into the instance, so its bounding box has to be marked
        // stale by hand.
        inst->bbox_dirty = 1;
        // Degrees with the sign turned, as image angles run opposite to Box2D's here: 0.5 radians
        // becomes about -28.65.
        inst->SetImageAngle(static_cast<float>(-static_cast<double>(b->GetAngle()) * 180.0 / kPi));
    }
}

void CPhysicsWorld::Step(int32_t roomSpeed) {
    // Also guards the division by roomSpeed below.
    if (roomSpeed <= 0) return;
    UpdatePaths();
    // Paths still advance while the world is paused; simulation, copy-back and collision events do
    // not.
    if (paused) return;
    const float d = 1.0f / static_cast<float>(updateSpeed);
    // The number of fixed steps that fit in one room step, fractions included. At update speed 60
    // and room speed 40 it is 1.5: one step of 1/60 second, then a half step of 1/120, adding up
    // to 1/40. If kPhysicsMaxSubSteps is reached, the rest of the time is dropped.
    float r = static_cast<float>(updateSpeed) / static_cast<float>(roomSpeed);
    const int32_t its = std::clamp(iterations, 0, kPhysicsMaxIterations);
    // Count and index are reset together, since index entries left over would point at records
    // from an earlier step.
    recordCount = 0;
    ClearPairIndex();
    for (int32_t n = 0; r > 0.0f && n < kPhysicsMaxSubSteps; ++n) {
        world->Step(r > 1.0f ? d : r * d, its, its);
        r -= 1.0f;
    }
    world->ClearForces();
    // Positions are copied back before dispatch so that collision events see where the bodies
    // ended up. Events wait until stepping is over because Box2D locks the world during a step and
    // bodies can't be created or destroyed then.
    UpdateInstances();
    DispatchCollisions();
}

// ---- Debug drawing --------------------------------------------------------------------------

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
    const float s = world->InverseScale();
    GR_Draw_Set_Color(ScriptColour(colour));
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2& a = v[i];
        // The modulo joins the last corner to the first and closes the outline.
        const b2Vec2& b = v[(i + 1) % count];
        GR_Draw_Line(a.x * s, a.y * s, b.x * s, b.y * s);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
    const float s = world->InverseScale();
    GR_Draw_Set_Color(ScriptColour(colour));
    // A fan around corner 0, which fills the shape because Box2D polygons are convex. Four corners
    // give triangles 0-1-2 and 0-2-3.
    for (int32 i = 1; i + 1 < count; ++i)
        GR_Draw_Triangle(v[0].x * s, v[0].y * s, v[i].x * s, v[i].y * s, v[i + 1].x * s, v[i + 1].y * s, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float radius, const b2Color& colour) {
    const float s = world->InverseScale();
    GR_Draw_Set_Color(ScriptColour(colour));
    GR_Draw_Ellipse((c.x - radius) * s, (c.y - radius) * s, (c.x + radius) * s, (c.y + radius) * s, true);
}

// The axis Box2D passes to show rotation is ignored, so a spinning circle looks still.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float radius, const b2Vec2&, const b2Color& colour) {
    const float s = world->InverseScale();
    GR_Draw_Set_Color(ScriptColour(colour));
    GR_Draw_Ellipse((c.x - radius) * s, (c.y - radius) * s, (c.x + radius) * s, (c.y + radius) * s, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
    const float s = world->InverseScale();
    GR_Draw_Set_Color(ScriptColour(colour));
    GR_Draw_Line(p1.x * s, p1.y * s, p2.x * s, p2.y * s);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
    const float s = world->InverseScale();
    const b2Vec2 p = xf.p;
    // The arms are 0.4 world units long, so their drawn length follows the scale: 4 room units at
    // scale 0.1.
    const b2Vec2 px = p + 0.4f * xf.q.GetXAxis();
    const b2Vec2 py = p + 0.4f * xf.q.GetYAxis();
    GR_Draw_Set_Color(255);
    GR_Draw_Line(p.x * s, p.y * s, px.x * s, px.y * s);
    GR_Draw_Set_Color(255u * 65536u);
    GR_Draw_Line(p.x * s, p.y * s, py.x * s, py.y * s);
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float, const b2Color& colour) {
    const float s = world->InverseScale();
    GR_Draw_Point_Color(p.x * s, p.y * s, ScriptColour(colour));
}

void CPhysicsWorld::DrawDebug(int32_t flags) {
    // The flag values are translated one by one to Box2D's own bits; 9 asks for shapes and
    // bounding boxes. Bits with no match here, such as 16 and 32, are ignored.
    uint32 bits = 0;
    if (flags & 1) bits |= b2Draw::e_shapeBit;
    if (flags & 2) bits |= b2Draw::e_jointBit;
    if (flags & 4) bits |= b2Draw::e_centerOfMassBit;
    if (flags & 8) bits |= b2Draw::e_aabbBit;
    if (flags & 64) bits |= b2Draw::e_pairBit;
    if (!bits) return;
    debugRender->SetFlags(bits);
    world->DebugDraw();
    debugRender->SetFlags(0);
}

// ---- What the room and instance code call ----------------------------------------------------

CPhysicsWorld* Physics_CreateWorld(float scale, int32_t speed) {
    // A zero or broken scale would turn every position infinite.
    if (!Physics_Check(std::isfinite(scale) && scale > 0.0f, "physics world scale must be positive")) scale = 0.1f;
    // A refused scale has been replaced by 0.1 at this point, so the caller gets a world either
    // way.
    return new CPhysicsWorld(scale, speed);
}
CPhysicsWorld* Physics_CopyWorld(const CPhysicsWorld* source) {
    return source ? CPhysicsWorld::CopyConstruct(source) : nullptr;
}
void Physics_DeleteWorld(CPhysicsWorld* world) { delete world; }
void Physics_SetWorldGravity(CPhysicsWorld* world, float x, float y) {
    if (world) world->SetGravity(x, y);
}
// Without a world the factor is 1, which leaves coordinates unchanged.
float Physics_WorldScale(const CPhysicsWorld* world) { return world ? world->scale : 1.0f; }
void Physics_DeleteObject(CPhysicsObject* object) { delete object; }
// Null when there is no current room, and also when the room has no physics world.
CPhysicsWorld* Physics_CurrentWorld() {
    CRoom* room = Room_Current();
    return room ? room->physics_world : nullptr;
}
