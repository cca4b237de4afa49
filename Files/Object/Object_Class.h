// Objects: the resources that instances are made from (default sprite, mask, depth, flags,
// parent, physics settings and the events), the object table and the object chunk reader.
#pragma once
#include <cstdint>
#include <vector>

#include "Files/DataFile/FileView.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"
#include "Platform/SLinkedList.h"

class CEvent;
class CInstance;

constexpr int32_t kEventTypeCount = 12;
// Event numbers above this never reach a dispatcher (the per-event slots stop at 255), except
// collisions, whose number is an object index. A game file may still hold such events; they are
// kept aside from the slots, so that a number near 2^31 costs one entry, not a slot that long.
constexpr int32_t kEventNumberLimit = 256;
// Whether the object reader keeps an event entry of this type and number; it calls a record
// with any other one damaged.
inline bool Object_KeepsEvent(int32_t type, int32_t number) {
    return type >= 0 && type < kEventTypeCount && number >= 0;
}

enum : int32_t { OBJECT_FLAG_SOLID = 1, OBJECT_FLAG_VISIBLE = 2, OBJECT_FLAG_PERSISTENT = 4 };

struct ObjectEventSlot {
    int32_t count;
    CEvent** items;
};

struct ObjectPoint {
    float x, y;
};

class CObject : public MemoryManager::Managed {
public:
    explicit CObject(int32_t index);
    virtual ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    void Reset();
    // Reads one object record at offset rec of the file. False for a record that does not fit
    // the chunk or whose counts are implausible; the object is then left reset.
    bool Load(FileView& chunk, uint64_t rec, int32_t formatVersion, bool hasBytecode, int32_t objectCount);

    CEvent* GetEvent(int32_t type, int32_t subtype) const;
    bool HasEvent(int32_t type, int32_t subtype) const;
    CEvent* FindEvent(int32_t type, int32_t subtype) const;
    bool IsDescendantOf(int32_t index) const;

    bool IsSolid() const { return (flags & OBJECT_FLAG_SOLID) != 0; }
    bool IsVisible() const { return (flags & OBJECT_FLAG_VISIBLE) != 0; }
    bool IsPersistent() const { return (flags & OBJECT_FLAG_PERSISTENT) != 0; }
    void SetFlag(int32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

    int32_t flags = OBJECT_FLAG_VISIBLE;
    int32_t sprite_index = -1;
    int32_t depth = 0;
    int32_t parent_index = -1;
    int32_t mask_index = -1;
    char* name = nullptr;
    int32_t index = 0;
    uint8_t physics = 0;
    uint8_t physics_sensor = 0;
    int32_t physics_shape = 0;
    int32_t physics_group = 0;
    float physics_density = 0.0f;
    float physics_restitution = 0.0f;
    float physics_linear_damping = 0.0f;
    float physics_angular_damping = 0.0f;
    int32_t physics_point_count = 0;
    ObjectPoint* physics_points = nullptr;
    CObject* parent = nullptr;
    ObjectEventSlot events[kEventTypeCount] = {};
    // Events whose number lies past the slots (see kEventNumberLimit), by type and number.
    struct FarEvent {
        int32_t type, number;
        CEvent* event;
    };
    std::vector<FarEvent> far_events;
    SLinkedList<CInstance> instances;         // exactly this object
    SLinkedList<CInstance> family_instances;  // this object and its descendants

private:
    void FreeEvents();
    void FreePoints();
    bool GrowSlot(int32_t type, int32_t count);
    // The entry (type, number): in its slot, or among the far events; made (empty) when create
    // is set, else null when it does not exist.
    CEvent** EventCell(int32_t type, int32_t number, int32_t objectCount, bool create);
    void SortFarEvents();
    friend bool Object_ClearEvent(CObject* object, int32_t type, int32_t subtype);
};

// ---- The object table -------------------------------------------------------------------
void Object_Init();
void Object_FreeAll();
// The OBJT chunk: the chunk's data as a window of the whole file. False (with the table left
// empty) for a chunk whose list or records do not fit or are implausible.
bool Object_Load(FileView chunk, int32_t formatVersion, bool hasBytecode);
void Object_LinkParents();
bool Object_Exists(int32_t index);
CObject* Object_Lookup(int32_t index);
const char* Object_GetName(int32_t index);
int32_t Object_FindByName(const char* text);
int32_t Object_Add();
bool Object_Delete(int32_t index);
// Takes the object's own event (type, subtype) away so that it is no longer performed; the
// event is freed with the object table, as it may be running at the time. False when the object
// has no such event of its own.
bool Object_ClearEvent(CObject* object, int32_t type, int32_t subtype);
int32_t Object_GetCount();
// Compiles the events of every object (source games only); false at the first failure.
bool Object_Prepare(bool hasBytecode);
// The table in bucket order, for walks (never null after Object_Init).
Hash<CObject>* Object_Table();

// Joins / leaves the object's list A and the list B of the object and every ancestor.
void Object_AddInstance(CObject* object, CInstance* instance);
void Object_RemoveInstance(CObject* object, CInstance* instance);
