// One live copy of an object inside a room. The fields are the instance's state; behaviour
// (creation, motion, bounding box, saved form) is added by the instance and room modules.
#pragma once
#include <cstdint>

class CObject;
class CVariableList;
class CPhysicsObject;
class CCode;
class CRoom;
class CStream;
struct InstanceList;

// The dispatch serial counter: every event dispatch takes its stamp from it and then
// increments it; an instance keeps the value from its construction or object change.
extern uint64_t g_DispatchSerial;

// The next instance id counter: run-time instances take counter + 1 (pre-increment).
extern int32_t g_NextInstanceId;

class CInstance {
public:
    // A bare record (no object, no variable list); the players' code uses the other one.
    CInstance() = default;
    CInstance(float x, float y, int32_t id, int32_t object_index, bool join_lists);
    virtual ~CInstance();
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    void SetObject(int32_t object_index, bool join_lists);
    // Object change with or without the destroy and create events.
    void ChangeObject(int32_t object_index, bool perform_events);
    void CopyFrom(const CInstance* source, bool join_lists);
    void Save(CStream* stream);
    // Answers false when the stream ran out or its variable block was not a complete form.
    bool Load(CStream* stream);
    void CreatePhysicsFixture(CRoom* room);

    // Joins / leaves the lists of its object (no-op without an object record).
    void JoinObjectLists();
    void LeaveObjectLists();

    void SetSpriteIndex(int32_t sprite);
    void SetMaskIndex(int32_t mask);
    void SetImageXScale(float v);
    void SetImageYScale(float v);
    void SetImageAngle(float v);
    void SetPosition(float nx, float ny);
    int32_t GetAlarm(int32_t i) const { return (i >= 0 && i < 12) ? alarm[i] : -1; }
    void SetAlarm(int32_t i, int32_t v) {
        if (i >= 0 && i < 12) alarm[i] = v;
    }
    int32_t GetImageNumber() const;
    void SetPathPosition(float v);
    void SetPathPositionPrevious(float v);
    void SetPathSpeed(float v) { path_speed = v; }
    // The depth variable: a new depth re-sorts an active instance into the current room's
    // active list (after the instances of equal depth); the same depth changes nothing.
    void SetDepth(float v);
    void SetId(int32_t new_id, bool rehash);

    // ---- Motion (Instance_Motion.cpp). Velocity is kept twice: direction and speed, and
    // hspeed and vspeed; each setter brings the other pair in step.
    void UpdateDirectionSpeed();  // hspeed and vspeed are the truth
    void UpdateHVSpeed();         // direction and speed are the truth
    void SetDirection(double d);
    void SetSpeed(double s);
    void SetHSpeed(double h);
    void SetVSpeed(double v);
    void MotionAdd(double dir, double spd);
    void ApplyFrictionGravity();
    // The box from the collision sprite (mask_index when set, else sprite_index); every reader
    // of bbox_* calls RefreshBoundingBox first.
    void ComputeBoundingBox();
    void RefreshBoundingBox() {
        if (bbox_dirty) ComputeBoundingBox();
    }
    // path < 0 ends the path; false when no path was started.
    bool StartPath(int32_t path, double speed, double scale, double orientation, bool relative, int32_t end_action);
    // One step along the path; true when an end of the path was reached in this step.
    bool AdvancePath();

    // ---- Collision tests (Instance_Collision.cpp): the box first, then, with precise set and
    // a precise collision sprite, the sprite's masks.
    bool CollisionPoint(double px, double py, bool precise);
    bool CollisionRectangle(double x1, double y1, double x2, double y2, bool precise);
    bool CollisionEllipse(double x1, double y1, double x2, double y2, bool precise);
    bool CollisionLine(double x1, double y1, double x2, double y2, bool precise);
    bool CollisionInstance(CInstance* other, bool precise);
    // mask_index when it is set, else sprite_index.
    int32_t CollisionSpriteIndex() const { return mask_index >= 0 ? mask_index : sprite_index; }

    uint8_t bbox_dirty = 1;
    uint8_t visible = 1;
    uint8_t solid = 0;
    uint8_t persistent = 0;
    uint8_t marked_for_destruction = 0;
    uint8_t deactivated = 0;
    uint8_t carried_over = 0;
    uint8_t created = 0;
    int64_t counted = 0;  // bytes counted against the memory ceiling, given back with it
    uint64_t creation_stamp = 0;
    int32_t id = 0;
    int32_t object_index = -1;
    CObject* object = nullptr;
    CPhysicsObject* physics_object = nullptr;
    int32_t sprite_index = -1;
    float image_index = 0.0f;
    float image_speed = 1.0f;
    float image_xscale = 1.0f;
    float image_yscale = 1.0f;
    float image_angle = 0.0f;
    float image_alpha = 1.0f;
    int32_t image_blend = 0xFFFFFF;
    int32_t mask_index = -1;
    uint8_t precise = 0;
    float x = 0.0f, y = 0.0f;
    float xstart = 0.0f, ystart = 0.0f;
    float xprevious = 0.0f, yprevious = 0.0f;
    float direction = 0.0f;
    float speed = 0.0f;
    float friction = 0.0f;
    float gravity_direction = 270.0f;
    float gravity = 0.0f;
    float hspeed = 0.0f, vspeed = 0.0f;
    int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
    int32_t alarm[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    CVariableList* variables = nullptr;
    int32_t path_index = -1;
    float path_position = 0.0f;
    float path_positionprevious = 0.0f;
    float path_speed = 0.0f;
    float path_scale = 1.0f;
    float path_orientation = 0.0f;
    int32_t path_endaction = 0;
    float path_xstart = 0.0f, path_ystart = 0.0f;
    int32_t timeline_index = -1;
    float timeline_position = 0.0f;
    float timeline_speed = 1.0f;
    uint8_t timeline_running = 0;
    uint8_t timeline_loop = 0;
    CCode* creation_code = nullptr;
    CInstance* next = nullptr;
    CInstance* prev = nullptr;
    float depth = 0.0f;
    // The list this instance is linked into (null when in none) and, for a list kept by
    // depth, the depth it was filed under there (the depth field may change while listed).
    InstanceList* listed_in = nullptr;
    float listed_depth = 0.0f;
};
