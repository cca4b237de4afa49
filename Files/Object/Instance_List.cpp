/*
 * Keeps the instances of a room reachable in two ways: as doubly linked lists threaded through the
 * instances themselves, and as one hash table keyed by id. Lists filled by depth also carry an
 * index of runs, which insert and remove must keep in step with the links. Walks copy a list into
 * a pooled buffer and recheck each entry against the id table before using it. The last part wraps
 * the room, object and id lookups as callbacks for the variable module.
 */
#include "Files/Object/Instance_List.h"

#include <memory>

#include "Files/Object/Instance.h"
#include "Files/Object/Object_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Variable/Variable_Main.h"

namespace {
// Null until the first InstanceTable or InstanceTable_Init call and again after
// InstanceTable_DeleteAll; lookup and removal treat null as an empty table.
Hash<CInstance>* g_table = nullptr;
// The table starts at this many buckets and doubles whenever it holds more entries than
// buckets, so a lookup walks about one node however many instances there are.
constexpr int32_t kInstanceTableBuckets = 512;
}

namespace {
void LinkBefore(InstanceList* list, CInstance* at, CInstance* inst) {
    inst->next = at;
    inst->prev = at->prev;
    if (at->prev) at->prev->next = inst;
    else list->head = inst;
    at->prev = inst;
}

void LinkAtTail(InstanceList* list, CInstance* inst) {
    inst->next = nullptr;
    inst->prev = list->tail;
    if (list->tail) list->tail->next = inst;
    else list->head = inst;
    list->tail = inst;
}
}  // namespace

void InstanceList_InsertByDepth(InstanceList* list, CInstance* inst) {
    if (!list || !inst) return;
    ++list->count;
    const float d = inst->depth;
    inst->listed_in = list;
    // Remembers the depth used as the key, so that removal still finds the right run after the
    // instance's depth has changed.
    inst->listed_depth = d;
    // The first run whose depth is not less than d; if d does not order before it either, the two
    // are equal, which also holds for NaN. With runs 0, 5 and 10, a depth of 5 joins the run of 5,
    // while 7 stops at 10 and is linked before its first instance.
    auto it = list->runs.lower_bound(d);
    if (it != list->runs.end() && !list->runs.key_comp()(d, it->first)) {
        // After the last of its equals.
        CInstance* last = it->second.last;
        if (last->next) LinkBefore(list, last->next, inst);
        else LinkAtTail(list, inst);
        it->second.last = inst;
        return;
    }
    // A depth not yet present goes before the first instance of the next greater depth.
    if (it != list->runs.end()) LinkBefore(list, it->second.first, inst);
    else LinkAtTail(list, inst);
    // The new run sorts directly before it, so the hint spares a second search.
    list->runs.emplace_hint(it, d, InstanceList::Run{inst, inst});
}

// Leaves the run index alone, so a list filled only this way has no runs and removal skips the
// index.
void InstanceList_Append(InstanceList* list, CInstance* inst) {
    if (!list || !inst) return;
    ++list->count;
    inst->listed_in = list;
    LinkAtTail(list, inst);
}

void InstanceList_Remove(InstanceList* list, CInstance* inst) {
    if (!list || !inst) return;
    // Fix the index before the links: a run's members are adjacent, so when one end leaves a
    // longer run, its neighbour becomes the new end.
    if (inst->listed_in == list && !list->runs.empty()) {
        auto it = list->runs.find(inst->listed_depth);
        if (it != list->runs.end()) {
            InstanceList::Run& run = it->second;
            if (run.first == inst && run.last == inst) list->runs.erase(it);
            else if (run.first == inst) run.first = inst->next;
            else if (run.last == inst) run.last = inst->prev;
        }
    }
    if (inst->listed_in == list) inst->listed_in = nullptr;
    if (inst->prev) inst->prev->next = inst->next;
    else if (list->head == inst) list->head = inst->next;
    if (inst->next) inst->next->prev = inst->prev;
    else if (list->tail == inst) list->tail = inst->prev;
    --list->count;
}

CInstance* InstanceList_At(const InstanceList* list, int32_t n) {
    if (!list || n < 0 || n >= list->count) return nullptr;
    CInstance* at = list->head;
    for (int32_t i = 0; at && i < n; ++i) at = at->next;
    return at;
}

void InstanceList_Snapshot(const InstanceList* list, std::vector<InstanceRef>* out, bool fromTail) {
    out->clear();
    if (!list) return;
    out->reserve(static_cast<size_t>(list->count > 0 ? list->count : 0));
    // The id is copied now because the instance may be gone when the entry is read.
    for (CInstance* i = fromTail ? list->tail : list->head; i; i = fromTail ? i->prev : i->next) out->push_back({i, i->id});
}

namespace {
// Each buffer is held by pointer, so growing the pool for a nested walk does not move the buffer
// an outer walk is using.
std::vector<std::unique_ptr<std::vector<InstanceRef>>>& WalkPool() {
    static std::vector<std::unique_ptr<std::vector<InstanceRef>>> pool;
    return pool;
}
size_t g_walkDepth = 0;
}  // namespace

InstanceWalk::InstanceWalk() {
    auto& pool = WalkPool();
    if (g_walkDepth == pool.size()) pool.push_back(std::make_unique<std::vector<InstanceRef>>());
    buffer_ = pool[g_walkDepth++].get();
}
// Only the depth drops and the buffer keeps its capacity; walks must therefore end in the reverse
// order of their start.
InstanceWalk::~InstanceWalk() { --g_walkDepth; }

bool InstanceRef_Active(const InstanceRef& ref) {
    // The pointer is compared with the table's answer before it is followed, so a deleted instance
    // is never read through a stale entry.
    return ref.inst && Instance_Find(ref.id) == ref.inst && !ref.inst->deactivated;
}

void InstanceTable_Init() {
    if (g_table) g_table->Clear(kDeleteNone);
    else g_table = new Hash<CInstance>(kInstanceTableBuckets);
}

Hash<CInstance>* InstanceTable() {
    if (!g_table) g_table = new Hash<CInstance>(kInstanceTableBuckets);
    return g_table;
}

// Growth is checked before inserting: with 512 buckets the mask is 511, so an add that finds 512
// entries doubles the table to 1024 first.
void InstanceTable_Add(CInstance* inst) {
    if (!inst) return;
    Hash<CInstance>* table = InstanceTable();
    // A failed grow leaves longer chains, never a lost entry.
    if (table->Count() > table->Mask()) table->Rehash((table->Mask() + 1) * 2);
    table->Insert(inst->id, inst);
}

bool InstanceTable_Remove(CInstance* inst) { return inst && g_table && g_table->DeleteValue(inst->id, inst, kDeleteNone); }

void InstanceTable_DeleteAll() {
    if (!g_table) return;
    // Delete one entry at a time: an instance's destructor may look at the table.
    for (;;) {
        // A fresh iterator each round, since the deletion and the destructor may both have changed
        // the table.
        Hash<CInstance>::Iterator it(g_table);
        CInstance* inst = it.First();
        if (!it.Valid()) break;
        g_table->DeleteValue(it.Key(), inst, kDeleteNone);
        delete inst;
    }
    delete g_table;
    g_table = nullptr;
    // The listed instances were those of the current room: its lists must not name them now.
    if (CRoom* room = Room_Current()) {
        room->active = InstanceList();
        room->deactivated = InstanceList();
    }
}

CInstance* Instance_Find(int32_t id) { return g_table ? g_table->Find(id) : nullptr; }

int32_t Instance_Count() {
    CRoom* room = Room_Current();
    return room ? room->active.count : 0;
}

int32_t Instance_IdAt(int32_t n) {
    CRoom* room = Room_Current();
    CInstance* inst = room ? InstanceList_At(&room->active, n) : nullptr;
    return inst ? inst->id : -4;
}

namespace {
void ForEachActive(InstanceVisitor visit, void* context) {
    CRoom* room = Room_Current();
    if (!room || !visit) return;
    for (CInstance* inst = room->active.head; inst;) {
        // Read before the visit, so the visitor may unlink or delete the instance it is given; the
        // following one must survive the call.
        CInstance* next = inst->next;
        if (!visit(inst, context)) return;
        inst = next;
    }
}

// The result tells whether the object exists, not whether anything was visited: an object without
// instances, or a visitor that stops early, still gives true.
bool ForEachOfObject(int32_t objectIndex, InstanceVisitor visit, void* context) {
    CObject* obj = Object_Lookup(objectIndex);
    if (!obj) return false;
    for (auto* n = obj->family_instances.head; n;) {
        auto* next = n->next;
        if (visit && !visit(n->value, context)) break;
        n = next;
    }
    return true;
}
}  // namespace

VariableInstanceAccess Instance_Access() {
    VariableInstanceAccess access{};
    access.forEachActive = ForEachActive;
    access.findById = Instance_Find;
    access.forEachOfObject = ForEachOfObject;
    return access;
}

void Instance_InstallVariableAccess() { Variable_SetInstanceAccess(Instance_Access()); }
