// Bodies of instances, fixture records and their binding, joint records and the overlap test.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Services.h"
#include "Files/Physics/Physics.h"

namespace {
// Builds Box2D bodies and joints for game instances and keeps out input that Box2D would assert
// on. Shape points and settings gather in a CPhysicsFixture record; BindFixture checks the record,
// then adds its shape to the instance's body, or first creates that body and wraps it in a
// CPhysicsObject. Creating a joint gives a CPhysicsJoint record, and its id goes back to the
// caller. Two lists own the records while Box2D owns the real fixtures and joints, so a joint and
// its record have to go together. Lengths passed in are physics units, not pixels.
constexpr double kPi = 3.1415927410125732;

// Owns the records: a pointer leaves this list only together with its delete, so a pointer kept
// elsewhere dangles after that.
std::vector<CPhysicsFixture*> g_fixtures;
// Raised before use, so the first id is 1. Deleting records does not lower it, which keeps an old
// id from naming a newer record.
int32_t g_fixtureCounter = 0;
// Owns the records but not the b2Joint each one points to; that belongs to the Box2D world.
std::vector<CPhysicsJoint*> g_joints;
int32_t g_jointCounter = 0;

// kPi is the float value of pi widened to double, so angles survive the round trip: 90 degrees
// becomes the float 1.5707964 and comes back as 90.
float ToDegrees(float radians) { return static_cast<float>(static_cast<double>(radians) * 180.0 / kPi); }
float ToRadians(double degrees) { return static_cast<float>(degrees * kPi / 180.0); }

// Accepts null, so callers can pass a joint's bodies or a body pointer without testing first.
void Wake(b2Body* b) {
    if (b) b->SetAwake(true);
}

// Twice the signed area of the convex hull of the points once near-duplicates are merged the
// way Box2D merges them; 0 when fewer than three distinct, non-collinear points remain.
float HullArea(const b2Vec2* in, int32_t n) {
    // Fixed buffer, so n must not exceed kPhysicsMaxPoints; PolygonUsable limits the count before
    // it calls here.
    b2Vec2 ps[kPhysicsMaxPoints];
    int32_t count = 0;
    // With Box2D's default slop of 0.005 this is 0.0025, so two points 0.002 apart count as one.
    // The test below compares squares, hence weld * weld.
    const float weld = 0.5f * b2_linearSlop;
    for (int32_t i = 0; i < n; ++i) {
        bool unique = true;
        for (int32_t j = 0; j < count; ++j)
            if (b2DistanceSquared(in[i], ps[j]) < weld * weld) unique = false;
        // The first point of a close group is kept and the later ones are dropped.
        if (unique) ps[count++] = in[i];
    }
    if (count < 3) return 0.0f;
    // Gift wrap from the rightmost point.
    int32_t i0 = 0;
    // The rightmost point, and the lowest y among equals, is certain to be a hull corner. The walk
    // below can therefore end by coming back to it.
    for (int32_t i = 1; i < count; ++i)
        if (ps[i].x > ps[i0].x || (ps[i].x == ps[i0].x && ps[i].y < ps[i0].y)) i0 = i;
    b2Vec2 hull[kPhysicsMaxPoints];
    int32_t m = 0, ih = i0;
    for (;;) {
        // Rounding could keep the walk from meeting its start again. This stops it before hull
        // overflows, and the 0 makes the caller refuse the polygon.
        if (m >= kPhysicsMaxPoints) return 0.0f;
        hull[m++] = ps[ih];
        int32_t ie = 0;
        for (int32_t j = 1; j < count; ++j) {
            // The candidate must differ from the current corner, or r would be a zero vector and
            // every cross product 0.
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[ih];
            const b2Vec2 v = ps[j] - ps[ih];
            const float c = b2Cross(r, v);
            // A negative cross product means point j lies to the right of the edge being tried, so
            // j is the better corner. On a tie the farther point wins, which drops points in the
            // middle of an edge: from (2,0) with candidate (1,0), point (0,0) gives c = 0 and 4 >
            // 1, so it replaces (1,0).
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared())) ie = j;
        }
        ih = ie;
        if (ie == i0) break;
    }
    if (m < 3) return 0.0f;
    float area = 0.0f;
    // Adds up a fan of triangles around hull[0]. The walk runs counter-clockwise, so the terms are
    // positive; a unit square gives 1 + 1 = 2.
    for (int32_t i = 1; i + 1 < m; ++i) area += b2Cross(hull[i] - hull[0], hull[i + 1] - hull[0]);
    return area;
}

// The order matters: the count is checked before the points are read into fixed buffers, and
// non-finite values are refused before they can upset the comparisons in HullArea.
bool PolygonUsable(const b2Vec2* points, int32_t n) {
    if (!Physics_Check(n >= 3 && n <= b2_maxPolygonVertices, "polygon needs 3 to 8 vertices")) return false;
    for (int32_t i = 0; i < n; ++i)
        if (!Physics_Finite({points[i].x, points[i].y})) return false;
    // b2PolygonShape::Set asserts on a degenerate polygon, so one is refused here first. Three
    // points on a line give an area of 0 and fail.
    return Physics_Check(HullArea(points, n) > 4.0f * b2_epsilon, "polygon vertices are collinear or too close");
}

// Sums a fan of triangles around vertex 0 without halving, so a 1 by 1 box gives 2. Box2D stores
// vertices counter-clockwise, which makes the sum positive.
float PolygonArea(const b2PolygonShape& p) {
    float area = 0.0f;
    for (int32_t i = 1; i + 1 < p.m_count; ++i)
        area += b2Cross(p.m_vertices[i] - p.m_vertices[0], p.m_vertices[i + 1] - p.m_vertices[0]);
    return area;
}

// Frees the record and leaves the b2Joint alone; the caller must see to that joint, and must not
// use r afterwards.
void DropRecord(CPhysicsJoint* r) {
    g_joints.erase(std::remove(g_joints.begin(), g_joints.end(), r), g_joints.end());
    delete r;
}
}  // namespace

// ---- Bodies ------------------------------------------------------------------------------

CPhysicsObject::~CPhysicsObject() {
    // An object whose world or body pointer is null can be deleted without calling into the world.
    if (world && body) world->DestroyBody(this);
}

float CPhysicsObject::AngleDegrees() const { return ToDegrees(body->GetAngle()); }
float CPhysicsObject::AngularVelocityDegrees() const { return ToDegrees(body->GetAngularVelocity()); }

float CPhysicsObject::Inertia() const {
    const b2Vec2 c = body->GetLocalCenter();
    return body->GetInertia() + body->GetMass() * (c.x * c.x + c.y * c.y);
}

// SetTransform does not wake a sleeping body, so Wake has to follow or the body would stay asleep
// at the new place. A non-finite coordinate leaves the body where it was.
void CPhysicsObject::SetPosition(float x, float y) {
    if (!Physics_Finite({x, y})) return;
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    Wake(body);
}

void CPhysicsObject::SetRotation(double degrees) {
    const float a = ToRadians(degrees);
    // The check is made on the narrowed float, so a number of degrees too large for a float is
    // refused as well.
    if (!Physics_Finite({a})) return;
    body->SetTransform(body->GetPosition(), a);
    Wake(body);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
    if (!Physics_Finite({vx, vy})) return;
    const float len2 = vx * vx + vy * vy;
    // Box2D ignores velocity on a static body, so a nonzero one first turns the body kinematic:
    // (3, 0) gives 9 > 0. A zero velocity leaves it static. Nothing here turns it back when the
    // velocity later returns to 0.
    if (len2 > 0.0f && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
    if (body->GetType() != b2_staticBody) body->SetLinearVelocity(b2Vec2(vx, vy));
    Wake(body);
}

void CPhysicsObject::SetAngularVelocity(double degrees) {
    const float w = ToRadians(degrees);
    if (!Physics_Finite({w})) return;
    // Unlike a linear velocity, a spin does not change the body's type, so a static body stays
    // static and ignores it.
    if (body->GetType() != b2_staticBody) body->SetAngularVelocity(w);
    Wake(body);
}

// Takes the point before the force, while Box2D wants the force first. Bodies that are not dynamic
// have no mass to push and are left alone. The last argument wakes the body.
void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy) {
    if (!Physics_Finite({px, py, fx, fy}) || body->GetType() != b2_dynamicBody) return;
    body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy) {
    if (!Physics_Finite({px, py, ix, iy}) || body->GetType() != b2_dynamicBody) return;
    body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyLocalForce(float lx, float ly, float fx, float fy) {
    if (!Physics_Finite({lx, ly, fx, fy}) || body->GetType() != b2_dynamicBody) return;
    // The force is only rotated by the body's angle, while the point is rotated and then moved by
    // its position. For a body at (10, 0) turned 90 degrees, local point (1, 0) becomes (10, 1)
    // and local force (0, 5) becomes (-5, 0).
    body->ApplyForce(body->GetWorldVector(b2Vec2(fx, fy)), body->GetWorldPoint(b2Vec2(lx, ly)), true);
}

// Same conversion as ApplyLocalForce, but an impulse changes the velocity at once instead of over
// the next step.
void CPhysicsObject::ApplyLocalImpulse(float lx, float ly, float ix, float iy) {
    if (!Physics_Finite({lx, ly, ix, iy}) || body->GetType() != b2_dynamicBody) return;
    body->ApplyLinearImpulse(body->GetWorldVector(b2Vec2(ix, iy)), body->GetWorldPoint(b2Vec2(lx, ly)), true);
}

void CPhysicsObject::ApplyTorque(float t) {
    if (!Physics_Finite({t}) || body->GetType() != b2_dynamicBody) return;
    body->ApplyTorque(t, true);
}

void CPhysicsObject::SetMassData(float mass, float cx, float cy, float inertia) {
    if (!Physics_Finite({mass, cx, cy, inertia})) return;
    // The check applies just where Box2D would use the inertia. It does not use it on a body that
    // is not dynamic or has fixed rotation, and an inertia of 0 or less gives a body that torque
    // cannot turn.
    if (body->GetType() == b2_dynamicBody && inertia > 0.0f && !body->IsFixedRotation()) {
        // Box2D takes a mass of 0 or less as 1 and needs inertia left about the centre.
        const float m = mass > 0.0f ? mass : 1.0f;
        // The inertia is given about the body's origin, and Box2D subtracts mass times squared
        // distance to get it about the centre. With mass 2 and centre (3, 0) it must exceed 18;
        // with mass 0, taken as 1, it must exceed 9.
        if (!Physics_Check(inertia - m * (cx * cx + cy * cy) > 0.0f, "mass data inertia must exceed mass x centre^2"))
            return;
    }
    b2MassData md;
    md.mass = mass;
    md.center.Set(cx, cy);
    md.I = inertia;
    body->SetMassData(&md);
}

void CPhysicsObject::SetFixedRotation(bool on) {
    // Box2D stops the spin when the flag changes; the variable keeps it.
    const float w = body->GetAngularVelocity();
    // When the flag really changes, Box2D also recomputes the mass from the fixtures, so values
    // given earlier through SetMassData are replaced.
    body->SetFixedRotation(on);
    if (body->GetType() != b2_staticBody) body->SetAngularVelocity(w);
}

// s converts physics units to what the draw calls take, so it is the inverse of the world scale.
// Shapes other than circles and polygons are not drawn.
void CPhysicsObject::DrawDebug(float s) const {
    if (!body) return;
    const b2Vec2 o = body->GetPosition();
    const b2Rot q(body->GetAngle());
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            // The circle is drawn around the body's position because SetCircleShape leaves its
            // centre at the origin of the body.
            const float r = shape->m_radius;
            GR_Draw_Ellipse((o.x - r) * s, (o.y - r) * s, (o.x + r) * s, (o.y + r) * s, true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* p = static_cast<const b2PolygonShape*>(shape);
            for (int32_t i = 0; i < p->m_count; ++i) {
                const b2Vec2 a = o + b2Mul(q, p->m_vertices[i]);
                // The remainder closes the outline: with 4 vertices, i = 3 joins vertex 3 to
                // vertex 0.
                const b2Vec2 b = o + b2Mul(q, p->m_vertices[(i + 1) % p->m_count]);
                GR_Draw_Line(a.x * s, a.y * s, b.x * s, b.y * s);
            }
        }
    }
    for (const b2JointEdge* e = body->GetJointList(); e; e = e->next) {
        b2Joint* j = e->joint;
        const b2Vec2 a = j->GetAnchorA();
        const float ax = a.x * s, ay = a.y * s;
        switch (j->GetType()) {
            case e_revoluteJoint:
                // The offset of 2 is added after scaling, so the cross keeps its size at any world
                // scale.
                GR_Draw_Line(ax - 2, ay - 2, ax + 2, ay + 2);
                GR_Draw_Line(ax - 2, ay + 2, ax + 2, ay - 2);
                break;
            case e_prismaticJoint: GR_Draw_Line(ax, ay, o.x * s, o.y * s); break;
            case e_distanceJoint: {
                const b2Vec2 b = j->GetAnchorB();
                GR_Draw_Line(ax, ay, b.x * s, b.y * s);
                break;
            }
            case e_pulleyJoint: {
                const auto* p = static_cast<const b2PulleyJoint*>(j);
                // A pulley is listed on both of its bodies, so each one draws just its own rope
                // and the line between the two ground anchors. Both ropes appear once both bodies
                // are drawn.
                const bool isA = j->GetBodyA() == body;
                const b2Vec2 anchor = isA ? j->GetAnchorA() : j->GetAnchorB();
                const b2Vec2 ground = isA ? p->GetGroundAnchorA() : p->GetGroundAnchorB();
                GR_Draw_Line(anchor.x * s, anchor.y * s, ground.x * s, ground.y * s);
                const b2Vec2 ga = p->GetGroundAnchorA(), gb = p->GetGroundAnchorB();
                GR_Draw_Line(ga.x * s, ga.y * s, gb.x * s, gb.y * s);
                break;
            }
            default: break;
        }
    }
}

// Asks whether self would touch other if it stood at x, y with this angle in radians. The body
// itself is not moved, and collision categories, groups and sensor flags play no part. A missing
// body or a non-finite value counts as no overlap.
bool Physics_TestOverlap(CInstance* self, CInstance* other, float x, float y, float angle) {
    if (!self || !other || !self->physics_object || !other->physics_object) return false;
    const b2Body* a = self->physics_object->body;
    const b2Body* b = other->physics_object->body;
    if (!a || !b || !Physics_Finite({x, y, angle})) return false;
    // Only self's placement is made up; other is tested where it is now. Passing the same instance
    // twice compares the proposed place with the present one.
    const b2Transform xa(b2Vec2(x, y), b2Rot(angle));
    const b2Transform& xb = b->GetTransform();
    for (const b2Fixture* fa = a->GetFixtureList(); fa; fa = fa->GetNext())
        for (const b2Fixture* fb = b->GetFixtureList(); fb; fb = fb->GetNext())
            for (int32 ca = 0; ca < fa->GetShape()->GetChildCount(); ++ca)
                for (int32 cb = 0; cb < fb->GetShape()->GetChildCount(); ++cb)
                    if (b2TestOverlap(fa->GetShape(), ca, fb->GetShape(), cb, xa, xb)) return true;
    return false;
}

// ---- Fixture records ----------------------------------------------------------------------

CPhysicsFixture::CPhysicsFixture() {
    def.friction = 0.2f;
    def.restitution = 0.0f;
    def.density = 0.0f;
    def.isSensor = false;
    // Null marks a record without a shape. BindFixture refuses it until one of the Set...Shape
    // methods has run.
    def.shape = nullptr;
}

// def.shape points into this same record, so a record must not be copied: the copy would still use
// the original's shape. Box2D clones the shape when a fixture is created, so bodies do not depend
// on the record.
void CPhysicsFixture::SetCircleShape(float radius) {
    circle = b2CircleShape();
    circle.m_radius = radius;
    shapeKind = 1;
    def.shape = &circle;
    // Turning this off makes AddPoint refuse points and lets BuildPolygon pass the shape through
    // untouched.
    hasPoints = false;
    pointCount = 0;
}

// Takes half the width and half the height, so a box of 4 by 2 needs 2 and 1. It is stored as a
// polygon and shares its kind, 2.
void CPhysicsFixture::SetBoxShape(float hw, float hh) {
    polygon = b2PolygonShape();
    polygon.SetAsBox(hw, hh);
    shapeKind = 2;
    def.shape = &polygon;
    hasPoints = false;
    pointCount = 0;
}

// Starts an empty list of points and drops earlier ones. The polygon stays empty until
// BuildPolygon fills it at binding.
void CPhysicsFixture::SetPolygonShape() {
    polygon = b2PolygonShape();
    shapeKind = 2;
    def.shape = &polygon;
    hasPoints = true;
    pointCount = 0;
}

// False means the record is not collecting points, is full, or no longer passes CheckConvex. In
// the last case the new point has already been stored.
bool CPhysicsFixture::AddPoint(float x, float y) {
    if (!hasPoints || pointCount >= kPhysicsMaxPoints) return false;
    points[pointCount++].Set(x, y);
    return CheckConvex();
}

// Takes each edge in turn and wants the other points strictly on one side of it. For (0,0), (1,0),
// (1,1) the first edge is (1,0) and the third point gives 1*1 - 1*0 = 1, which passes; the reverse
// order gives a negative value. One or two points cannot fail.
bool CPhysicsFixture::CheckConvex() const {
    const int32_t n = pointCount;
    if (n <= 2) return true;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t i2 = (i + 1) % n;
        const float ex = points[i2].x - points[i].x, ey = points[i2].y - points[i].y;
        for (int32_t j = 0; j < n; ++j) {
            if (j == i || j == i2) continue;
            const float vx = points[j].x - points[i].x, vy = points[j].y - points[i].y;
            const float a = vy * ex, b = vx * ey;
            // Written as a negated test so that NaN fails too. A value of 0, a point in line with
            // the edge, also fails.
            if (!(a - b > 0.0f)) {
                Code_Error_ReportRuntime(
                    String_Format("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id).c_str(),
                    false);
                return false;
            }
        }
    }
    return true;
}

// Runs at each binding and rebuilds the polygon from the stored points, so a record can be bound
// many times. Circles and boxes are complete already and return true at once.
bool CPhysicsFixture::BuildPolygon(CInstance* instance) {
    if (!hasPoints) return true;
    if (pointCount <= 2) {
        const char* name = instance && instance->object ? instance->object->name : nullptr;
        Code_Error_ReportRuntime(String_Format("Too few vertices in polygon shape fixture for %s", name ? name : "").c_str(),
                                 true);
        return false;
    }
    if (!PolygonUsable(points, pointCount)) return false;
    // Set wraps the points in their convex hull, so points that failed CheckConvex but enclose an
    // area are bound as that hull.
    polygon.Set(points, pointCount);
    return true;
}

CPhysicsFixture* PhysicsFixture_Create() {
    auto* f = new CPhysicsFixture();
    f->id = ++g_fixtureCounter;
    g_fixtures.push_back(f);
    return f;
}

// Ids start at 1, so 0 and negative ids find nothing and give null.
CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
    for (CPhysicsFixture* f : g_fixtures)
        if (f->id == id) return f;
    return nullptr;
}

// Bodies that were bound with this record keep their fixtures, since Box2D made its own copies.
bool PhysicsFixture_Delete(int32_t id) {
    CPhysicsFixture* f = PhysicsFixture_Find(id);
    if (!f) return false;
    g_fixtures.erase(std::find(g_fixtures.begin(), g_fixtures.end(), f));
    delete f;
    return true;
}

void PhysicsFixture_DeleteAll() {
    // The id counter is not reset, so ids from before this call stay unknown afterwards.
    for (CPhysicsFixture* f : g_fixtures) delete f;
    g_fixtures.clear();
}

// Validates the whole fixture before touching Box2D, so a refusal leaves the instance as it was.
// The first accepted fixture creates the body; later ones are added to it.
void CPhysicsWorld::BindFixture(CPhysicsFixture* f, CInstance* inst) {
    if (!f || !inst) return;
    // A fixture that cannot become a valid Box2D shape adds nothing to the body.
    if (!f->BuildPolygon(inst)) return;
    if (!Physics_Check(f->def.shape != nullptr, "fixture has no shape")) return;
    if (!Physics_Check(f->def.density >= 0.0f, "fixture density must not be negative")) return;
    if (!Physics_Finite({f->def.density, f->def.friction, f->def.restitution})) return;
    if (f->shapeKind == 1 && !Physics_Finite({f->circle.m_radius})) return;
    if (f->shapeKind == 2) {
        // BuildPolygon does not check boxes, so an infinite box size is caught here.
        for (int32_t i = 0; i < f->polygon.m_count; ++i)
            if (!Physics_Finite({f->polygon.m_vertices[i].x, f->polygon.m_vertices[i].y})) return;
        if (f->def.density > 0.0f && !Physics_Check(PolygonArea(f->polygon) > b2_epsilon, "polygon with density has no area"))
            return;
    }
    // The category slot follows from the object type; -1 stands for an instance without one.
    const int32_t slot = inst->object ? CategoryForObject(inst->object_index) : -1;
    if (slot < 0) {
        // Under Box2D's usual filter rule, zero bits collide with nothing unless both fixtures
        // share a positive group.
        f->def.filter.categoryBits = 0;
        f->def.filter.maskBits = 0;
    } else {
        f->def.filter.categoryBits = static_cast<uint16>(categories[slot].bits & 0xFFFF);
        f->def.filter.maskBits = static_cast<uint16>(categories[slot].mask & 0xFFFF);
    }
    // A body that exists just gains the shape. Its type, damping and awake state were settled by
    // the first fixture, so those settings of this record have no effect.
    if (inst->physics_object && inst->physics_object->body) {
        inst->physics_object->body->CreateFixture(&f->def);
        return;
    }
    b2BodyDef bd;
    // Density wins over the kinematic flag: a positive density gives a dynamic body even when
    // kinematic is set.
    bd.type = f->def.density > 0.0f ? b2_dynamicBody : (f->kinematic ? b2_kinematicBody : b2_staticBody);
    const float px = inst->x * scale, py = inst->y * scale;
    // The sign is turned because rotation runs the other way in the physics world: an image_angle
    // of 90 becomes about -1.5708.
    const float angle = static_cast<float>(-static_cast<double>(inst->image_angle) * kPi / 180.0);
    if (!Physics_Finite({px, py, angle, f->linearDamping, f->angularDamping})) return;
    if (!Physics_Check(f->linearDamping >= 0.0f && f->angularDamping >= 0.0f, "body damping must not be negative"))
        return;
    bd.position.Set(px, py);
    bd.angle = angle;
    bd.linearDamping = f->linearDamping;
    bd.angularDamping = f->angularDamping;
    bd.allowSleep = true;
    bd.awake = f->awake;
    // Leads from a body back to its instance, so the body must not outlive the instance.
    bd.userData.pointer = reinterpret_cast<uintptr_t>(inst);
    b2Body* body = world->CreateBody(&bd);
    body->CreateFixture(&f->def);
    // Having passed the test above, the old object is null or has no body, so its destructor
    // destroys nothing in the world.
    delete inst->physics_object;
    inst->physics_object = new CPhysicsObject(this, body, slot);
    UpdateCollisionFilters();
}

// Binds through a temporary record, so the checks are those of BindFixture. Sizes in the
// description go in unscaled and must already be physics units.
void Physics_BindFixture(CPhysicsWorld* world, CInstance* instance, const PhysicsFixtureDesc& d) {
    if (!world || !instance) return;
    CPhysicsFixture* f = PhysicsFixture_Create();
    if (d.shape == PhysicsFixtureDesc::kCircle) {
        f->SetCircleShape(d.radius);
    } else if (d.shape == PhysicsFixtureDesc::kPolygon) {
        f->SetPolygonShape();
        // The points come as x, y pairs and an odd last number is ignored: 7 numbers give 3
        // points.
        for (size_t i = 0; i + 1 < d.points.size(); i += 2) f->AddPoint(d.points[i], d.points[i + 1]);
    }
    f->def.density = d.density;
    f->def.restitution = d.restitution;
    // Keeps the low 16 bits and reads them as signed, so -1 becomes 0xFFFF and then -1 again.
    f->def.filter.groupIndex = static_cast<int16>(d.group & 0xFFFF);
    f->def.isSensor = d.sensor;
    f->linearDamping = d.linear_damping;
    f->angularDamping = d.angular_damping;
    world->BindFixture(f, instance);
    // Game code never learns this record's id, so keeping it would only grow the list with
    // every instance created; its id stays taken.
    PhysicsFixture_Delete(f->id);
}

// ---- Joint records ------------------------------------------------------------------------

void PhysicsDestructionListener::SayGoodbye(b2Joint* joint) {
    // Box2D calls this for joints it destroys along with a body and frees them itself, so just the
    // record goes. A joint without a record is skipped.
    if (CPhysicsJoint* r = PhysicsJoint_FindByJoint(joint)) DropRecord(r);
}

CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& def) {
    auto* r = new CPhysicsJoint();
    // Box2D picks the concrete joint class from the type in the definition. This must not run
    // during a world step, when Box2D does not allow joints to be created.
    r->joint = world->world->CreateJoint(&def);
    r->id = ++g_jointCounter;
    r->world = world;
    g_joints.push_back(r);
    return r;
}

CPhysicsJoint* PhysicsJoint_Find(int32_t id) {
    for (CPhysicsJoint* r : g_joints)
        if (r->id == id) return r;
    return nullptr;
}

CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint) {
    for (CPhysicsJoint* r : g_joints)
        if (r->joint == joint) return r;
    return nullptr;
}

// False means that the id is unknown.
bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id) {
    CPhysicsJoint* r = PhysicsJoint_Find(id);
    if (!r) return false;
    // A joint of another world (or of one being torn down) only loses its record.
    if (world && r->world == world && world->world) {
        // A gear joint keeps pointers to the two joints it links, so it has to go before either of
        // them does.
        world->DestroyGearsOf(r->joint);
        world->world->DestroyJoint(r->joint);
    }
    // Box2D reports only joints lost with their bodies, not this explicit call, so the record is
    // dropped by hand.
    DropRecord(r);
    return true;
}

// Clears records without destroying Box2D joints. If such a joint goes later, SayGoodbye finds no
// record and does nothing.
void PhysicsJoint_DeleteAll() {
    for (CPhysicsJoint* r : g_joints) delete r;
    g_joints.clear();
}

int32_t PhysicsJoint_Count() { return static_cast<int32_t>(g_joints.size()); }

void CPhysicsWorld::DestroyGearsOf(const b2Joint* joint) {
    // Box2D gears link revolute or prismatic joints, so no gear can depend on another gear.
    if (!joint || joint->GetType() == e_gearJoint) return;
    // Destroying a joint frees the node being visited, so the search starts again from the head
    // each time. With two gears on one joint it takes three passes, the last finding none.
    for (bool again = true; again;) {
        again = false;
        for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) {
            if (j->GetType() != e_gearJoint) continue;
            auto* g = static_cast<b2GearJoint*>(j);
            if (g->GetJoint1() != joint && g->GetJoint2() != joint) continue;
            if (CPhysicsJoint* r = PhysicsJoint_FindByJoint(j)) DropRecord(r);
            world->DestroyJoint(j);
            again = true;
            break;
        }
    }
}

bool CPhysicsWorld::DeleteJoint(int32_t id) { return PhysicsJoint_Delete(this, id); }

// The property number selects the reading. Numbers without a case, and readings that the joint's
// type does not have, give 0.
double CPhysicsJoint::GetValue(int32_t property) const {
    const b2JointType type = joint->GetType();
    CPhysicsWorld* w = Physics_CurrentWorld();
    const float inv = w ? 1.0f / static_cast<float>(w->updateSpeed) : 0.0f;
    switch (property) {
        // Anchors are world positions in physics units; turning them into pixels is left to the
        // caller.
        case 0: return joint->GetAnchorA().x;
        case 1: return joint->GetAnchorA().y;
        case 2: return joint->GetAnchorB().x;
        case 3: return joint->GetAnchorB().y;
        case 4: return w ? joint->GetReactionForce(inv).x : 0.0;
        case 5: return w ? joint->GetReactionForce(inv).y : 0.0;
        case 6: return w ? joint->GetReactionTorque(inv) : 0.0;
        case 7:
            if (type == e_revoluteJoint) return static_cast<const b2RevoluteJoint*>(joint)->GetMotorSpeed();
            if (type == e_prismaticJoint) return static_cast<const b2PrismaticJoint*>(joint)->GetMotorSpeed();
            return 0.0;
        // The angle is in radians, measured from the pose the bodies had when the joint was
        // created.
        case 8: return type == e_revoluteJoint ? static_cast<const b2RevoluteJoint*>(joint)->GetJointAngle() : 0.0;
        case 9: return type == e_revoluteJoint ? static_cast<const b2RevoluteJoint*>(joint)->GetMotorTorque(1.0f) : 0.0;
        case 11:
            return type == e_prismaticJoint ? static_cast<const b2PrismaticJoint*>(joint)->GetJointTranslation() : 0.0;
        case 12: return type == e_prismaticJoint ? static_cast<const b2PrismaticJoint*>(joint)->GetJointSpeed() : 0.0;
        case 13: return type == e_prismaticJoint ? static_cast<const b2PrismaticJoint*>(joint)->GetMotorForce(1.0f) : 0.0;
        case 15: return type == e_pulleyJoint ? static_cast<const b2PulleyJoint*>(joint)->GetCurrentLengthA() : 0.0;
        case 16: return type == e_pulleyJoint ? static_cast<const b2PulleyJoint*>(joint)->GetCurrentLengthB() : 0.0;
        default: return 0.0;
    }
}

void CPhysicsJoint::SetValue(int32_t property, double value) {
    const float v = static_cast<float>(value);
    const b2JointType type = joint->GetType();
    // The casts below are unchecked, so the property and joint type must be matched here first.
    // Property 7 suits both motor types, 10 needs a revolute joint and 14 a prismatic one; other
    // pairs are ignored.
    const bool known = (property == 7 && (type == e_revoluteJoint || type == e_prismaticJoint)) ||
                       (property == 10 && type == e_revoluteJoint) || (property == 14 && type == e_prismaticJoint);
    if (!known || !Physics_Finite({v})) return;
    if (property == 7) {
        Wake(joint->GetBodyA());
        Wake(joint->GetBodyB());
        if (type == e_revoluteJoint) static_cast<b2RevoluteJoint*>(joint)->SetMotorSpeed(v);
        else static_cast<b2PrismaticJoint*>(joint)->SetMotorSpeed(v);
    } else if (property == 10) {
        static_cast<b2RevoluteJoint*>(joint)->SetMaxMotorTorque(v);
    } else {
        static_cast<b2PrismaticJoint*>(joint)->SetMaxMotorForce(v);
    }
}

void CPhysicsJoint::EnableMotor(bool on) {
    const b2JointType type = joint->GetType();
    // Just these two joint types have a motor here; for others the call does nothing and the
    // bodies are not woken.
    if (type != e_revoluteJoint && type != e_prismaticJoint) return;
    Wake(joint->GetBodyA());
    Wake(joint->GetBodyB());
    if (type == e_revoluteJoint) static_cast<b2RevoluteJoint*>(joint)->EnableMotor(on);
    else static_cast<b2PrismaticJoint*>(joint)->EnableMotor(on);
}

namespace {
// More than a test: it wakes both bodies, because Box2D does not do so when a joint is created and
// a sleeping pair would not react to it. A missing body fails silently, the same body twice with a
// message.
bool JointBodies(CPhysicsObject* a, CPhysicsObject* b) {
    if (!a || !b || !a->body || !b->body) return false;
    if (!Physics_Check(a->body != b->body, "a joint needs two different bodies")) return false;
    Wake(a->body);
    Wake(b->body);
    return true;
}
}  // namespace

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                           bool collide) {
    if (!Physics_Finite({ax, ay, bx, by}) || !JointBodies(a, b)) return -1;
    b2DistanceJointDef d;
    // Takes the present distance between the anchors as the length to hold, so (0,0) and (3,4)
    // stay 5 apart. With stiffness 0 the joint is rigid, not a spring.
    d.Initialize(a->body, b->body, b2Vec2(ax, ay), b2Vec2(bx, by));
    d.stiffness = 0.0f;
    d.damping = 0.0f;
    d.collideConnected = collide;
    return PhysicsJoint_Create(this, d)->id;
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower,
                                           float upper, bool limit, float maxTorque, float speed, bool motor,
                                           bool collide) {
    if (!Physics_Finite({x, y, lower, upper, maxTorque, speed})) return -1;
    // JointBodies comes last, so bodies are not woken for a joint that is refused. Limits are
    // radians relative to the present pose.
    if (!Physics_Check(lower <= upper, "revolute lower angle is above the upper angle") || !JointBodies(a, b)) return -1;
    b2RevoluteJointDef d;
    d.Initialize(a->body, b->body, b2Vec2(x, y));
    d.lowerAngle = lower;
    d.upperAngle = upper;
    d.enableLimit = limit;
    d.maxMotorTorque = maxTorque;
    d.motorSpeed = speed;
    d.enableMotor = motor;
    d.collideConnected = collide;
    return PhysicsJoint_Create(this, d)->id;
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                            float axisY, float lower, float upper, bool limit, float maxForce,
                                            float speed, bool motor, bool collide) {
    if (!Physics_Finite({x, y, axisX, axisY, lower, upper, maxForce, speed})) return -1;
    if (!Physics_Check(lower <= upper, "prismatic lower translation is above the upper translation")) return -1;
    // The test is on the squared length, so the axis (0, 0) fails. Any longer one will do, because
    // Box2D normalises it.
    if (!Physics_Check(axisX * axisX + axisY * axisY > b2_epsilon, "prismatic axis has no length")) return -1;
    if (!JointBodies(a, b)) return -1;
    b2PrismaticJointDef d;
    d.Initialize(a->body, b->body, b2Vec2(x, y), b2Vec2(axisX, axisY));
    d.lowerTranslation = lower;
    d.upperTranslation = upper;
    d.enableLimit = limit;
    d.maxMotorForce = maxForce;
    d.motorSpeed = speed;
    d.enableMotor = motor;
    d.collideConnected = collide;
    return PhysicsJoint_Create(this, d)->id;
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gax, float gay, float gbx,
                                         float gby, float lax, float lay, float lbx, float lby, float ratio, float,
                                         float, bool collide) {
    if (!Physics_Finite({gax, gay, gbx, gby, lax, lay, lbx, lby, ratio})) return -1;
    if (!Physics_Check(ratio > b2_epsilon, "pulley ratio must be positive") || !JointBodies(a, b)) return -1;
    b2PulleyJointDef d;
    // Box2D expects body anchors in world coordinates, so the local ones are converted first. It
    // keeps lengthA + ratio * lengthB constant: with ratio 2, B moving by 1 moves A by 2.
    d.Initialize(a->body, b->body, b2Vec2(gax, gay), b2Vec2(gbx, gby), a->body->GetWorldPoint(b2Vec2(lax, lay)),
                 b->body->GetWorldPoint(b2Vec2(lbx, lby)), ratio);
    d.collideConnected = collide;
    return PhysicsJoint_Create(this, d)->id;
}

int32_t CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* j1, CPhysicsJoint* j2,
                                       float ratio) {
    auto gearable = [](const CPhysicsJoint* j) {
        return j && (j->joint->GetType() == e_revoluteJoint || j->joint->GetType() == e_prismaticJoint);
    };
    // Must come before the check further down, which reads j1 and j2 without testing them for
    // null.
    if (!gearable(j1) || !gearable(j2)) return -1;
    if (!Physics_Finite({ratio}) || !JointBodies(a, b)) return -1;
    // A gear across two worlds would hold pointers that DestroyGearsOf cannot find, since it
    // searches a single world.
    if (!Physics_Check(j1->world == this && j2->world == this && j1 != j2, "gear joints must be two joints of this world"))
        return -1;
    b2GearJointDef d;
    d.bodyA = a->body;
    d.bodyB = b->body;
    d.joint1 = j1->joint;
    d.joint2 = j2->joint;
    d.ratio = ratio;
    d.collideConnected = false;
    return PhysicsJoint_Create(this, d)->id;
}
