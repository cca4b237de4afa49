/*
 * Builds, copies, saves and restores the state of one instance and keeps it tied to its object.
 * The object supplies sprite, mask, depth and flags when it is assigned, and its lists hold the
 * instance, so each change of object leaves the old lists before joining the new. Setters that
 * alter the shape or place only mark the bounding box dirty; it is computed when next needed. Save
 * and Load are a pair and must handle the same fields in the same order.
 */
#include "Files/Object/Instance.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Physics/Physics.h"

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Code.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Services.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Support/Support_Stream.h"
#include "Files/Variable/Variable_Class.h"
#include "Platform/MemoryManager.h"

uint64_t g_DispatchSerial = 0;
int32_t g_NextInstanceId = 0;

bool Runtime_SpriteExists(int32_t sprite) { return Sprite_Exists(sprite); }
// A missing sprite counts 0 frames, which makes the callers below put image_index back to 0 rather
// than keep a frame that doesn't exist.
int32_t Runtime_SpriteFrameCount(int32_t sprite) {
    const CSprite* s = Sprite_Exists(sprite) ? Sprite_Get(sprite) : nullptr;
    return s ? s->GetFrameCount() : 0;
}

// The fields set before SetObject are defaults that the object may override; those set after it
// don't come from the object. With joinLists the instance enters its object's lists before its id
// and place are filled in. No create event runs here, so created stays 0.
CInstance::CInstance(float nx, float ny, int32_t nid, int32_t objectIndex, bool joinLists) {
    creation_stamp = g_DispatchSerial;
    // What an instance of a missing object keeps (the object supplies them otherwise).
    sprite_index = -1;
    mask_index = -1;
    depth = 0.0f;
    visible = 0;
    solid = 0;
    persistent = 0;
    precise = 0;
    SetObject(objectIndex, joinLists);
    x = nx;
    y = ny;
    id = nid;
    image_index = 0.0f;
    image_speed = 1.0f;
    image_xscale = 1.0f;
    image_yscale = 1.0f;
    image_angle = 0.0f;
    image_alpha = 1.0f;
    image_blend = 0xFFFFFF;
    xstart = xprevious = nx;
    ystart = yprevious = ny;
    direction = 0.0f;
    speed = 0.0f;
    hspeed = 0.0f;
    vspeed = 0.0f;
    friction = 0.0f;
    gravity_direction = 270.0f;
    gravity = 0.0f;
    for (int32_t& a : alarm) a = -1;
    variables = new CVariableList();
    bbox_left = bbox_top = bbox_right = bbox_bottom = 0;
    bbox_dirty = 1;
    marked_for_destruction = 0;
    deactivated = 0;
    creation_code = nullptr;
    path_index = -1;
    path_position = 0.0f;
    path_positionprevious = 0.0f;
    path_speed = 0.0f;
    path_scale = 1.0f;
    path_orientation = 0.0f;
    path_endaction = 0;
    path_xstart = 0.0f;
    path_ystart = 0.0f;
    timeline_index = -1;
    timeline_position = 0.0f;
    timeline_speed = 1.0f;
    timeline_running = 0;
    timeline_loop = 0;
    carried_over = 0;
    created = 0;
}

// The object's lists must be left while the instance is still whole, or they would keep a pointer
// to freed memory. The variable list is owned by the instance and goes with it.
CInstance::~CInstance() {
    MemoryManager::Discharge(counted);
    LeaveObjectLists();
    Physics_DeleteObject(physics_object);
    physics_object = nullptr;
    delete variables;
    variables = nullptr;
}

void CInstance::JoinObjectLists() { Object_AddInstance(object, this); }
void CInstance::LeaveObjectLists() { Object_RemoveInstance(object, this); }

void CInstance::SetObject(int32_t objectIndex, bool joinLists) {
    object_index = objectIndex;
    if (object) {
        // Leaving works through the object pointer, so it has to come before that pointer is
        // cleared or replaced.
        LeaveObjectLists();
        object = nullptr;
    }
    // Only the stored number becomes 0; the lookup below still uses the number as it was given.
    if (objectIndex == -1) object_index = 0;
    CObject* rec = Object_Lookup(objectIndex);
    object = rec;
    // Without an object record the instance keeps its present sprite, depth and flags, and joins
    // no list.
    if (!rec) return;
    if (joinLists) JoinObjectLists();
    mask_index = rec->mask_index;
    depth = static_cast<float>(rec->depth);
    solid = rec->IsSolid();
    visible = rec->IsVisible();
    persistent = rec->IsPersistent();
    sprite_index = rec->sprite_index;
    // With 4 frames, an image_index of 5 starts again at 0, while 3 is kept.
    if (Real_Truncate(image_index) >= Runtime_SpriteFrameCount(sprite_index)) image_index = 0.0f;
    bbox_dirty = 1;
}

// The destroy event runs while the instance still belongs to the old object, the create event once
// it belongs to the new one. Id, place and variables are not reset by the change itself.
void CInstance::ChangeObject(int32_t objectIndex, bool performEvents) {
    if (performEvents) Event_Perform(this, this, EVENT_DESTROY, 0);
    // A deactivated instance stays out of the object lists until it is activated, which
    // joins them then; joining now would list it twice.
    SetObject(objectIndex, !deactivated);
    // Taken after the destroy event and before the create event, so the stamp dates from the
    // change of object.
    creation_stamp = g_DispatchSerial;
    if (performEvents) {
        Event_Perform(this, this, EVENT_CREATE, 0);
        created = 1;
    }
}

// Makes this instance a copy of s, id included. The creation stamp, the created flag, the physics
// object, the counted bytes and the room list links are not copied. With a null source the
// instance only loses its object and its lists; its other fields stay.
void CInstance::CopyFrom(const CInstance* s, bool joinLists) {
    LeaveObjectLists();
    object = nullptr;
    carried_over = 0;
    if (!s) return;
    id = s->id;
    sprite_index = s->sprite_index;
    image_index = s->image_index;
    image_speed = s->image_speed;
    image_xscale = s->image_xscale;
    image_yscale = s->image_yscale;
    image_angle = s->image_angle;
    image_alpha = s->image_alpha;
    image_blend = s->image_blend;
    mask_index = s->mask_index;
    depth = s->depth;
    precise = s->precise;
    x = s->x;
    y = s->y;
    xstart = s->xstart;
    ystart = s->ystart;
    xprevious = s->xprevious;
    yprevious = s->yprevious;
    direction = s->direction;
    speed = s->speed;
    friction = s->friction;
    gravity_direction = s->gravity_direction;
    gravity = s->gravity;
    hspeed = s->hspeed;
    vspeed = s->vspeed;
    bbox_dirty = s->bbox_dirty;
    bbox_left = s->bbox_left;
    bbox_top = s->bbox_top;
    bbox_right = s->bbox_right;
    bbox_bottom = s->bbox_bottom;
    visible = s->visible;
    solid = s->solid;
    persistent = s->persistent;
    object_index = s->object_index;
    object = s->object;
    // Joins with the record just copied; the caller decides, since a copy kept aside must not turn
    // up among the object's live instances.
    if (joinLists && object) JoinObjectLists();
    for (int i = 0; i < 12; ++i) alarm[i] = s->alarm[i];
    if (!variables) variables = new CVariableList();
    // The copy fills its own list, so each instance can delete its variables without touching the
    // other's.
    if (s->variables) variables->Assign(s->variables);
    else variables->Clear();
    marked_for_destruction = s->marked_for_destruction;
    deactivated = s->deactivated;
    path_index = s->path_index;
    path_position = s->path_position;
    path_positionprevious = s->path_positionprevious;
    path_speed = s->path_speed;
    path_scale = s->path_scale;
    path_orientation = s->path_orientation;
    path_endaction = s->path_endaction;
    // A copy that goes on following its path needs the place where the path was put down.
    path_xstart = s->path_xstart;
    path_ystart = s->path_ystart;
    timeline_index = s->timeline_index;
    timeline_position = s->timeline_position;
    timeline_speed = s->timeline_speed;
    timeline_running = s->timeline_running;
    timeline_loop = s->timeline_loop;
    creation_code = s->creation_code;
}

// Writes the fields in the order in which Load reads them; adding, dropping or moving one means
// changing both. Floats go out as doubles and come back narrowed to the same value. The box is
// refreshed first because its four sides are stored.
void CInstance::Save(CStream* st) {
    RefreshBoundingBox();
    st->WriteInt(id);
    st->WriteInt(sprite_index);
    st->WriteDouble(image_index);
    st->WriteDouble(image_speed);
    st->WriteDouble(image_xscale);
    st->WriteDouble(image_yscale);
    st->WriteDouble(image_angle);
    st->WriteDouble(image_alpha);
    st->WriteInt(image_blend);
    st->WriteInt(mask_index);
    st->WriteDouble(depth);
    st->WriteBool(precise != 0);
    const float reals[] = {x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction, gravity_direction, gravity, hspeed, vspeed};
    for (float r : reals) st->WriteDouble(r);
    st->WriteInt(bbox_left);
    st->WriteInt(bbox_right);
    st->WriteInt(bbox_top);
    st->WriteInt(bbox_bottom);
    st->WriteBool(visible != 0);
    st->WriteBool(solid != 0);
    st->WriteBool(persistent != 0);
    st->WriteInt(object_index);
    for (int32_t a : alarm) st->WriteInt(a);
    st->WriteBool(marked_for_destruction != 0);
    st->WriteBool(deactivated != 0);
    st->WriteInt(path_index);
    st->WriteDouble(path_position);
    st->WriteDouble(path_positionprevious);
    st->WriteDouble(path_speed);
    st->WriteDouble(path_scale);
    st->WriteDouble(path_orientation);
    st->WriteInt(path_endaction);
    st->WriteDouble(path_xstart);
    st->WriteDouble(path_ystart);
    st->WriteInt(timeline_index);
    st->WriteDouble(timeline_position);
    st->WriteDouble(timeline_speed);
    st->WriteBool(timeline_running != 0);
    st->WriteBool(timeline_loop != 0);
    st->WriteString("");
    if (variables) variables->Save(st);
    else CVariableList().Save(st);
}

// Reads what Save wrote, into an instance that may already be in use: it leaves its old object's
// lists first. The object is stored as a number and looked up again. The creation stamp and
// creation code aren't part of the saved form and keep their values.
bool CInstance::Load(CStream* st) {
    LeaveObjectLists();
    object = nullptr;
    carried_over = 0;
    auto real = [st]() { return static_cast<float>(st->ReadDouble()); };
    id = st->ReadInt();
    sprite_index = st->ReadInt();
    image_index = real();
    image_speed = real();
    image_xscale = real();
    image_yscale = real();
    image_angle = real();
    image_alpha = real();
    image_blend = st->ReadInt();
    mask_index = st->ReadInt();
    depth = real();
    precise = st->ReadBool();
    float* reals[] = {&x, &y, &xstart, &ystart, &xprevious, &yprevious, &direction, &speed, &friction, &gravity_direction, &gravity, &hspeed, &vspeed};
    for (float* r : reals) *r = real();
    // Left, right, top, bottom, as in Save and unlike the order in the class.
    bbox_left = st->ReadInt();
    bbox_right = st->ReadInt();
    bbox_top = st->ReadInt();
    bbox_bottom = st->ReadInt();
    // Save refreshed the box before writing it, so the sides just read count as current.
    bbox_dirty = 0;
    visible = st->ReadBool();
    solid = st->ReadBool();
    persistent = st->ReadBool();
    object_index = st->ReadInt();
    for (int32_t& a : alarm) a = st->ReadInt();
    marked_for_destruction = st->ReadBool();
    deactivated = st->ReadBool();
    path_index = st->ReadInt();
    path_position = real();
    path_positionprevious = real();
    path_speed = real();
    path_scale = real();
    path_orientation = real();
    path_endaction = st->ReadInt();
    path_xstart = real();
    path_ystart = real();
    timeline_index = st->ReadInt();
    timeline_position = real();
    timeline_speed = real();
    timeline_running = st->ReadBool();
    timeline_loop = st->ReadBool();
    char* discard = nullptr;
    // The text has no field to go to, but it must be read to bring the stream to the variable
    // block.
    bool textOk = st->ReadString(&discard);
    MEM_FREE(discard);
    if (object_index == -1) object_index = 0;
    object = Object_Lookup(object_index);
    if (object) JoinObjectLists();
    // Failure shows only here, after the fields are filled and the object's lists joined, so a
    // caller that gets false holds a partly loaded instance that is still listed.
    if (!textOk || st->GetPosition() > st->GetSize()) return false;
    if (!variables) variables = new CVariableList();
    return variables->Load(st);
}

// Describes the object's collision shape and hands it to the physics world. Nothing happens unless
// the object uses physics, the sprite exists and the room has a physics world. Points and radius
// are multiplied by the world's scale: a radius of 20 at scale 0.1 becomes 2.
void CInstance::CreatePhysicsFixture(CRoom* room) {
    if (!object || !object->physics || !Runtime_SpriteExists(sprite_index) || !room || !room->physics_world) return;
    float s = Physics_WorldScale(room->physics_world);
    PhysicsFixtureDesc fx;
    const int32_t n = object->physics_point_count;
    switch (object->physics_shape) {
        case 0:
            fx.shape = PhysicsFixtureDesc::kCircle;
            // The radius is stored as the x of the second point; a shorter list has no radius.
            if (n < 2)
                ObjectCode_ReportRuntime(String_Format("Corrupt shape data for %s\n", object->name ? object->name : "").c_str(), false);
            fx.radius = n >= 2 ? object->physics_points[1].x * s : 0.0f;
            break;
        case 1:
        case 2:
            fx.shape = PhysicsFixtureDesc::kPolygon;
            // The points go in as a flat list: x, y of the first, then x, y of the second.
            for (int32_t i = 0; i < n; ++i) {
                fx.points.push_back(object->physics_points[i].x * s);
                fx.points.push_back(object->physics_points[i].y * s);
            }
            break;
        default: fx.shape = PhysicsFixtureDesc::kNone; break;
    }
    fx.density = object->physics_density;
    fx.restitution = object->physics_restitution;
    // Only the low 16 bits of the group are passed on, so 65537 arrives as 1.
    fx.group = object->physics_group & 0xFFFF;
    fx.sensor = object->physics_sensor != 0;
    fx.linear_damping = object->physics_linear_damping;
    fx.angular_damping = object->physics_angular_damping;
    Physics_BindFixture(room->physics_world, this, fx);
}

// Marks the box dirty even when the sprite number is unchanged, unlike the setters below, which
// compare first.
void CInstance::SetSpriteIndex(int32_t sprite) {
    sprite_index = sprite;
    bbox_dirty = 1;
    if (Real_Truncate(image_index) >= Runtime_SpriteFrameCount(sprite)) image_index = 0.0f;
}

void CInstance::SetMaskIndex(int32_t mask) {
    if (mask != mask_index) bbox_dirty = 1;
    mask_index = mask;
}

void CInstance::SetImageXScale(float v) {
    if (v != image_xscale) bbox_dirty = 1;
    image_xscale = v;
}

void CInstance::SetImageYScale(float v) {
    if (v != image_yscale) bbox_dirty = 1;
    image_yscale = v;
}

void CInstance::SetImageAngle(float v) {
    if (v != image_angle) bbox_dirty = 1;
    image_angle = v;
}

// xprevious, yprevious and the start place are left alone, so a move made here still shows as a
// difference from the previous place.
void CInstance::SetPosition(float nx, float ny) {
    if (nx != x || ny != y) bbox_dirty = 1;
    x = nx;
    y = ny;
}

void CInstance::SetDepth(float v) {
    if (v == depth) return;
    depth = v;
    // The new depth is kept, but a deactivated instance isn't re-sorted.
    if (deactivated) return;
    CRoom* room = Room_Current();
    if (!room) return;
    // Only an instance that is linked into the current room's active list moves.
    if (listed_in != &room->active) return;
    // The depth field has already changed here; listed_depth still holds the depth it was filed
    // under. Removing and inserting again files it under the new one.
    InstanceList_Remove(&room->active, this);
    InstanceList_InsertByDepth(&room->active, this);
}

int32_t CInstance::GetImageNumber() const { return Runtime_SpriteFrameCount(sprite_index); }

// Held to 0..1, the whole length of a path: 1.25 becomes 1 and -0.5 becomes 0.
void CInstance::SetPathPosition(float v) { path_position = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
void CInstance::SetPathPositionPrevious(float v) { path_positionprevious = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

void CInstance::SetId(int32_t newId, bool rehash) {
    // Removal has to happen under the old id and adding under the new one, or the table could not
    // find the instance. Without rehash the table is left untouched.
    if (rehash) InstanceTable_Remove(this);
    id = newId;
    if (rehash) InstanceTable_Add(this);
}
