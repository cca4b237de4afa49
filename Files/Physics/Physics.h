// The rigid-body world of a room: a Box2D world with its scale, sub-stepping, collision
// categories and recorded contacts; the bodies of instances, fixture and joint records, debug
// drawing and the checks that keep every call inside what Box2D accepts.
#pragma once
#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

class CInstance;
class CPhysicsWorld;
struct PhysicsFixtureDesc;

constexpr int32_t kPhysicsCategories = 16;
constexpr int32_t kPhysicsMaxManifolds = 8;
constexpr int32_t kPhysicsMaxPoints = 8;
// A huge update speed or iteration count must not stall a game step.
constexpr int32_t kPhysicsMaxSubSteps = 1000;
constexpr int32_t kPhysicsMaxIterations = 1000;

struct PhysicsCategory {
    int32_t object = -1;
    int32_t bits = 0;
    int32_t mask = 0;
};

// One fixture pair that touched during the current game step. The instances are kept by id:
// an event may destroy them, their bodies or the room before later records are dispatched.
struct CPhysicsCollision {
    int32_t count = 0;
    int32_t idA = -1, idB = -1;
    const b2Fixture* fixA = nullptr;  // compared only while the world steps
    const b2Fixture* fixB = nullptr;
    b2Manifold manifolds[kPhysicsMaxManifolds];
    b2WorldManifold world[kPhysicsMaxManifolds];
    void AddManifold(const b2Manifold& m, const b2WorldManifold& w);
};

class CTrovikContactListener : public b2ContactListener {
public:
    explicit CTrovikContactListener(CPhysicsWorld* w) : world(w) {}
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact*) override {}
    void PreSolve(b2Contact*, const b2Manifold*) override {}
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override;
    CPhysicsWorld* world;
};

class CPhysicsDebugRender : public b2Draw {
public:
    explicit CPhysicsDebugRender(CPhysicsWorld* w) : world(w) {}
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;
    CPhysicsWorld* world;
};

// Drops the record of every joint that Box2D destroys together with a body.
class PhysicsDestructionListener : public b2DestructionListener {
public:
    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture*) override {}
};

// The body of one instance. The body belongs to the world that made it; the object keeps
// that world so the body goes from it whichever room is current.
class CPhysicsObject {
public:
    CPhysicsObject(CPhysicsWorld* w, b2Body* b, int32_t slot) : body(b), category(slot), world(w) {}
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    float AngleDegrees() const;
    float AngularVelocityDegrees() const;
    float Inertia() const;
    void SetPosition(float x, float y);
    void SetRotation(double degrees);
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(double degrees);
    void ApplyForce(float px, float py, float fx, float fy);
    void ApplyImpulse(float px, float py, float ix, float iy);
    void ApplyLocalForce(float lx, float ly, float fx, float fy);
    void ApplyLocalImpulse(float lx, float ly, float ix, float iy);
    void ApplyTorque(float t);
    void SetMassData(float mass, float cx, float cy, float inertia);
    void SetFixedRotation(bool on);
    void DrawDebug(float inverseScale) const;

    b2Body* body;
    int32_t category;
    CPhysicsWorld* world;
};

class CPhysicsFixture {
public:
    CPhysicsFixture();
    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetPolygonShape();
    bool AddPoint(float x, float y);
    bool CheckConvex() const;
    // False when the polygon cannot be built (too few or unusable points): nothing is bound.
    bool BuildPolygon(CInstance* instance);

    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool awake = true;
    int32_t pointCount = 0;
    bool hasPoints = false;
    b2Vec2 points[kPhysicsMaxPoints];
    bool kinematic = false;
    int32_t id = 0;
    b2FixtureDef def;
    b2CircleShape circle;
    b2PolygonShape polygon;
    int32_t shapeKind = 0;  // 0 none, 1 circle, 2 polygon
};

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
void PhysicsFixture_DeleteAll();

class CPhysicsJoint {
public:
    double GetValue(int32_t property) const;
    void SetValue(int32_t property, double value);
    void EnableMotor(bool on);
    b2Joint* joint = nullptr;
    int32_t id = 0;
    CPhysicsWorld* world = nullptr;
};

CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& def);
CPhysicsJoint* PhysicsJoint_Find(int32_t id);
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id);
void PhysicsJoint_DeleteAll();
// Records still held (tests: a joint gone with its body leaves none).
int32_t PhysicsJoint_Count();

class CPhysicsWorld {
public:
    CPhysicsWorld(float scale, int32_t updateSpeed);
    static CPhysicsWorld* CopyConstruct(const CPhysicsWorld* other);
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    void Step(int32_t roomSpeed);
    void SetGravity(float x, float y);
    void UpdatePaths();
    void UpdateInstances();
    void DestroyBody(CPhysicsObject* object);

    // Contacts and categories.
    void RecordContact(b2Contact* contact);
    bool PopCollision(CPhysicsCollision* out);
    void DispatchCollisions();
    int32_t GetCollisionPointCount(const CInstance* instance) const;
    bool GetCollisionPoint(const CInstance* instance, int32_t n, float* x, float* y) const;
    bool GetCollisionNormal(const CInstance* instance, int32_t n, float* x, float* y) const;
    int32_t GetCollisionCategory(int32_t object);
    int32_t FindCategoryObject(int32_t object, int32_t partnerCount) const;
    int32_t CategoryForObject(int32_t object);
    void UpdateCollisionFilters();

    void BindFixture(CPhysicsFixture* fixture, CInstance* instance);

    int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by, bool collide);
    int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                                bool limit, float maxTorque, float speed, bool motor, bool collide);
    int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                                 float lower, float upper, bool limit, float maxForce, float speed, bool motor,
                                 bool collide);
    int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gax, float gay, float gbx, float gby,
                              float lax, float lay, float lbx, float lby, float ratio, float maxA, float maxB,
                              bool collide);
    int32_t CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* j1, CPhysicsJoint* j2, float ratio);
    bool DeleteJoint(int32_t id);
    // Destroys the gear joints that lean on the joint (Box2D keeps them and would read it freed).
    void DestroyGearsOf(const b2Joint* joint);

    void DrawDebug(int32_t flags);

    float InverseScale() const { return 1.0f / scale; }

    std::vector<CPhysicsCollision> records;
    int32_t recordCount = 0;
    const CPhysicsCollision* current = nullptr;
    b2World* world = nullptr;
    CPhysicsDebugRender* debugRender = nullptr;
    CTrovikContactListener* contactListener = nullptr;
    PhysicsDestructionListener destructionListener;
    int32_t updateSpeed = 30;
    int32_t iterations = 10;
    float scale = 0.1f;
    bool paused = false;
    PhysicsCategory categories[kPhysicsCategories];

private:
    void Init();
    // Finds the record of a fixture pair without walking every record: open addressing over
    // record indices (-1 empty), emptied whenever the records are.
    int32_t* FindSlot(const b2Fixture* a, const b2Fixture* b);
    void ClearPairIndex();
    std::vector<int32_t> pairIndex;
    CPhysicsCollision popped;
};

// The checking layer: a call whose input Box2D would assert on is skipped and the reason goes
// to the assertion handler (a run-time error once installed, else nothing).
void Physics_AssertHandler(bool holds, const char* text);
bool Physics_Check(bool holds, const char* text);
bool Physics_Finite(std::initializer_list<double> values);
// Forgets the installed handler (tests).
void Physics_ResetAssertHandler();

bool Physics_TestOverlap(CInstance* self, CInstance* other, float x, float y, float angle);

// What the room and instance code use.
CPhysicsWorld* Physics_CreateWorld(float scale, int32_t speed);
CPhysicsWorld* Physics_CopyWorld(const CPhysicsWorld* source);
void Physics_DeleteWorld(CPhysicsWorld* world);
void Physics_SetWorldGravity(CPhysicsWorld* world, float x, float y);
float Physics_WorldScale(const CPhysicsWorld* world);
void Physics_BindFixture(CPhysicsWorld* world, CInstance* instance, const PhysicsFixtureDesc& desc);
void Physics_DeleteObject(CPhysicsObject* object);
CPhysicsWorld* Physics_CurrentWorld();

// The physics and display built-in variables (slots 52 to 77).
void Physics_RegisterVariables();
