// One live copy of an object inside a room. The fields are the instance's state; behaviour
// (creation, motion, bounding box, saved form) is added by the instance and room modules.
#pragma once
#include <cstdint>

class CObject;
class CVariableList;
class CPhysicsObject;
class CCode;

class CInstance {
public:
    CInstance() = default;
    virtual ~CInstance();

    uint8_t bbox_dirty = 1;
    uint8_t visible = 1;
    uint8_t solid = 0;
    uint8_t persistent = 0;
    uint8_t marked_for_destruction = 0;
    uint8_t deactivated = 0;
    uint8_t carried_over = 0;
    uint8_t created = 0;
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
};
