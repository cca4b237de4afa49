// The three ways to reach a live instance: by id through the instance-id table, by depth
// through its room's active (or deactivated) list, and by object through the two lists of
// every object (Object_AddInstance / Object_RemoveInstance).
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>
#include <map>

#include "Platform/Hash.h"

class CInstance;
struct VariableInstanceAccess;

// Orders depths for the index of a list kept by depth: NaN, which compares with nothing, goes
// after every other depth, so that the order is total.
struct InstanceDepthOrder {
    bool operator()(float a, float b) const { return !std::isnan(a) && (std::isnan(b) || a < b); }
};

// A room's list of instances, linked through the instances' next and prev fields.
struct InstanceList {
    CInstance* head = nullptr;
    CInstance* tail = nullptr;
    int32_t count = 0;
    // For a list kept in depth order: the first and last instance of each depth present, so
    // that an insert finds its place without walking the list (a room of many thousand
    // instances would otherwise take quadratic time to start).
    struct Run {
        CInstance* first;
        CInstance* last;
    };
    std::map<float, Run, InstanceDepthOrder> runs;
};

// Inserts before the first instance of strictly greater depth (so after its equals).
void InstanceList_InsertByDepth(InstanceList* list, CInstance* instance);
void InstanceList_Append(InstanceList* list, CInstance* instance);
// Unlinks; the instance's own links are left as they were.
void InstanceList_Remove(InstanceList* list, CInstance* instance);
// The n-th instance from the head, null outside the list.
CInstance* InstanceList_At(const InstanceList* list, int32_t n);

// An instance as a walk over a list found it, with the id it had then. Events run during the
// walk may destroy, deactivate or delete instances still to come, so a walk takes a snapshot
// and checks each entry again before acting on it, never following links that may have moved.
struct InstanceRef {
    CInstance* inst;
    int32_t id;
};
// The list from head to tail, or from tail to head when `fromTail`; `out` is reused.
void InstanceList_Snapshot(const InstanceList* list, std::vector<InstanceRef>* out, bool fromTail = false);
// Still the same instance of the current room (found under its id) and active.
bool InstanceRef_Active(const InstanceRef& ref);

// The buffer of one walk. Buffers are kept from step to step: in a room of many instances a
// fresh one for every walk maps and unmaps a large block each time. Walks nest (event code can
// start another walk), so each scope takes the next buffer of a stack and gives it back.
class InstanceWalk {
public:
    InstanceWalk();
    ~InstanceWalk();
    InstanceWalk(const InstanceWalk&) = delete;
    InstanceWalk& operator=(const InstanceWalk&) = delete;
    std::vector<InstanceRef>* get() { return buffer_; }
    std::vector<InstanceRef>::const_iterator begin() const { return buffer_->begin(); }
    std::vector<InstanceRef>::const_iterator end() const { return buffer_->end(); }

private:
    std::vector<InstanceRef>* buffer_;
};

// ---- The instance-id table (keyed by id, growing with its count) -----------------------------------
void InstanceTable_Init();
Hash<CInstance>* InstanceTable();
void InstanceTable_Add(CInstance* instance);
// Removes the entry that holds this instance under its id (never another instance's entry
// with the same id); answers whether one was found.
bool InstanceTable_Remove(CInstance* instance);
// Program exit: deletes every listed instance, then frees the table.
void InstanceTable_DeleteAll();
CInstance* Instance_Find(int32_t id);

// The built-in variables instance_count and instance_id read the current room.
int32_t Instance_Count();
int32_t Instance_IdAt(int32_t n);

// The walks over the current room and the objects, and the lookup by id.
VariableInstanceAccess Instance_Access();
// Hands them to the variable module.
void Instance_InstallVariableAccess();
