/*
 * Holds the game's object table and walks the parent chains that give an object inherited events.
 * Object_Load builds a record for each table entry in use, which reads its own fields and events,
 * and then links the parent pointers; Object_Prepare compiles the events. Event searches climb by
 * parent_index through the table, while the family instance lists climb by the parent pointer, so
 * linking has to come before instances are added. Events sit in per-type slots indexed by number,
 * with far ones in a sorted vector. Records and events taken away during play go to
 * ObjectCode_Retire, since their code may be running.
 */
#include "Files/Object/Object_Class.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object_Code.h"
#include "Files/Object/Object_Event.h"
#include "Platform/MemoryManager.h"

namespace {
Hash<CObject>* g_objects = nullptr;
// One past the last table index, gaps included, and so the index Object_Add gives next;
// Object_Delete does not lower it.
int32_t g_objectCount = 0;

// Every walk up a parent chain takes at most this many steps, so a cycle of parents (which the
// game file or object_set_parent could make) ends instead of hanging the player.
int32_t ChainLimit() { return (g_objects ? g_objects->Count() : 0) + 1; }

// Resolves the parent through the table at each step rather than by the parent pointer, so it
// works before Object_LinkParents has run and gives null once the parent is deleted.
CObject* ParentByIndex(const CObject* o) {
    if (!o || o->parent_index < 0) return nullptr;
    return Object_Lookup(o->parent_index);
}
}  // namespace

// ---- CObject ----------------------------------------------------------------------------

CObject::CObject(int32_t idx) {
    Reset();
    index = idx;
    parent = nullptr;
}

CObject::~CObject() {
    Reset();
    FreePoints();
}

void CObject::FreeEvents() {
    for (ObjectEventSlot& slot : events) {
        for (int32_t k = 0; k < slot.count; ++k) delete slot.items[k];
        MEM_FREE(slot.items);
        slot.items = nullptr;
        slot.count = 0;
    }
    for (FarEvent& f : far_events) delete f.event;
    std::vector<FarEvent>().swap(far_events);
}

void CObject::FreePoints() {
    MEM_FREE(physics_points);
    physics_points = nullptr;
    physics_point_count = 0;
}

// Returns the record to its defaults but keeps index, parent and the physics fields; Load and the
// destructor free the physics points themselves.
void CObject::Reset() {
    sprite_index = -1;
    parent_index = -1;
    mask_index = -1;
    flags = OBJECT_FLAG_VISIBLE;
    depth = 0;
    MEM_FREE(name);
    name = nullptr;
    FreeEvents();
    instances.Clear(kDeleteNone);
    family_instances.Clear(kDeleteNone);
}

// Lengthens the slot to count cells, never shortening it. The new cells are nulled before count
// covers them, because GetEvent and FreeEvents read cells up to count.
bool CObject::GrowSlot(int32_t type, int32_t count) {
    ObjectEventSlot& slot = events[type];
    if (count <= slot.count) return true;
    void* p = MEM_REALLOC(slot.items, static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(CEvent*)));
    if (!p) return false;
    slot.items = static_cast<CEvent**>(p);
    for (int32_t k = slot.count; k < count; ++k) slot.items[k] = nullptr;
    slot.count = count;
    return true;
}

namespace {
bool FarBefore(const CObject::FarEvent& a, const CObject::FarEvent& b) {
    return a.type != b.type ? a.type < b.type : a.number < b.number;
}
// Decides where an event number is kept. In a game of 1000 objects, a collision with object 700
// belongs in a slot, while a key event numbered 700 goes to far_events.
bool InSlot(int32_t type, int32_t number, int32_t objectCount) {
    return number < kEventNumberLimit || (type == EVENT_COLLISION && number < objectCount);
}
}  // namespace

// Expects type within the array and number not negative, which the callers have checked. The
// address returned points into storage that a later GrowSlot or insertion may move, so it has to
// be used at once.
CEvent** CObject::EventCell(int32_t type, int32_t number, int32_t objectCount, bool create) {
    ObjectEventSlot& slot = events[type];
    if (number < slot.count) return &slot.items[number];
    if (InSlot(type, number, objectCount)) return create && GrowSlot(type, number + 1) ? &slot.items[number] : nullptr;
    const FarEvent key{type, number, nullptr};
    auto at = std::lower_bound(far_events.begin(), far_events.end(), key, FarBefore);
    if (at != far_events.end() && at->type == type && at->number == number) return &at->event;
    return create ? &far_events.insert(at, key)->event : nullptr;
}

void CObject::SortFarEvents() {
    // Of several entries with one number the last one read counts, as it does in a slot.
    std::stable_sort(far_events.begin(), far_events.end(), FarBefore);
    size_t kept = 0;
    for (size_t i = 0; i < far_events.size(); ++i) {
        // In sorted order, an entry that is not before its successor equals it in type and number.
        // With two entries for number 300, the first is deleted and the second kept.
        const bool later = i + 1 < far_events.size() && !FarBefore(far_events[i], far_events[i + 1]);
        if (later) delete far_events[i].event;
        else far_events[kept++] = far_events[i];
    }
    far_events.resize(kept);
}

// A record starts with eight 32-bit fields, from name offset to mask index. From format 6 on, nine
// physics fields and the points follow; the event table comes last. Object_Load deletes the record
// on false.
bool CObject::Load(FileView& chunk, uint64_t rec, int32_t formatVersion, bool hasBytecode, int32_t objectCount) {
    const char* text = chunk.TextOrNull(chunk.U32(rec));
    Reset();
    if (!chunk.ok()) return false;
    if (text && *text) name = MEM_STRDUP(text);
    int32_t visible = chunk.I32(rec + 8);
    int32_t solid = chunk.I32(rec + 12);
    int32_t persistent = chunk.I32(rec + 20);
    sprite_index = chunk.I32(rec + 4);
    depth = chunk.I32(rec + 16);
    parent_index = chunk.I32(rec + 24);
    mask_index = chunk.I32(rec + 28);
    flags = (solid ? OBJECT_FLAG_SOLID : 0) | (visible ? OBJECT_FLAG_VISIBLE : 0) | (persistent ? OBJECT_FLAG_PERSISTENT : 0);
    physics = 0;
    FreePoints();

    uint64_t eventsAt = rec + 32;
    if (formatVersion >= 6) {
        physics = chunk.I32(rec + 32) != 0;
        physics_sensor = chunk.I32(rec + 36) != 0;
        physics_shape = chunk.I32(rec + 40);
        physics_density = chunk.F32(rec + 44);
        physics_restitution = chunk.F32(rec + 48);
        physics_group = chunk.I32(rec + 52);
        physics_linear_damping = chunk.F32(rec + 56);
        physics_angular_damping = chunk.F32(rec + 60);
        int32_t points = chunk.I32(rec + 64);
        // Checked before allocating: a negative count would become huge in the unsigned cast, and
        // a count the chunk cannot hold must not size the array.
        if (!chunk.ok() || points < 0 || !chunk.Has(rec + 68, static_cast<uint64_t>(points) * 8u)) {
            chunk.fail();
            return false;
        }
        if (points > 0) {
            physics_points = static_cast<ObjectPoint*>(MEM_ALLOC(static_cast<int64_t>(points) * 8, true));
            if (!physics_points) return false;
            physics_point_count = points;
            for (int32_t i = 0; i < points; ++i) {
                physics_points[i].x = chunk.F32(rec + 68 + 8u * static_cast<uint64_t>(i));
                physics_points[i].y = chunk.F32(rec + 72 + 8u * static_cast<uint64_t>(i));
            }
        }
        // Each point takes 8 bytes, so with 4 points the event table starts at rec + 100.
        eventsAt = rec + 68 + 8u * static_cast<uint64_t>(points);
    }

    int32_t types = chunk.I32(eventsAt);
    // Fewer types than kEventTypeCount are accepted and leave the remaining slots empty; more
    // would index past events.
    if (!chunk.ok() || types < 0 || types > kEventTypeCount) {
        chunk.fail();
        return false;
    }
    for (int32_t t = 0; t < types; ++t) {
        uint32_t list = chunk.U32(eventsAt + 4 + 4u * static_cast<uint64_t>(t));
        if (!chunk.ok()) return false;
        if (list == 0) continue;
        int32_t count = chunk.I32(list);
        if (!chunk.ok() || count < 0 || !chunk.Has(list + 4u, static_cast<uint64_t>(count) * 4u)) {
            chunk.fail();
            return false;
        }
        // Numbers no dispatcher reaches (past the slots, or a collision with an object the file
        // lacks) are kept all the same: event_perform still finds them.
        for (int32_t e = 0; e < count; ++e) {
            uint32_t entry = chunk.U32(list + 4u + 4u * static_cast<uint64_t>(e));
            // An entry is the event number followed, 4 bytes on, by the action list that
            // CEvent::Load reads.
            int32_t k = chunk.I32(entry);
            if (!chunk.ok() || entry == 0 || !Object_KeepsEvent(t, k)) {
                chunk.fail();
                return false;
            }
            CEvent** cell = nullptr;
            if (InSlot(t, k, objectCount)) {
                cell = EventCell(t, k, objectCount, true);
                if (!cell) return false;
            } else {
                // Sorted once the record is read: many such events cost one sort, not a search
                // each.
                far_events.push_back({t, k, nullptr});
                // Points into the vector, so it holds only until the next push_back; it is used up
                // within this turn of the loop.
                cell = &far_events.back().event;
            }
            // A slot number met twice finds its event already made and loads over it, so the last
            // entry counts.
            if (!*cell) *cell = new CEvent();
            if (!(*cell)->Load(chunk, static_cast<uint64_t>(entry) + 4u, hasBytecode)) {
                chunk.fail();
                return false;
            }
        }
    }
    // GetEvent finds far events by binary search, so the order has to be in place before anyone
    // looks there.
    SortFarEvents();
    return chunk.ok();
}

// Looks at this object alone, not its ancestors. An event whose IsPresent is false is treated as
// missing, so a search goes on up the chain.
CEvent* CObject::GetEvent(int32_t type, int32_t subtype) const {
    if (type < 0 || type >= kEventTypeCount || subtype < 0) return nullptr;
    const ObjectEventSlot& slot = events[type];
    CEvent* ev = nullptr;
    if (subtype < slot.count) {
        ev = slot.items[subtype];
    } else if (!far_events.empty()) {
        const FarEvent key{type, subtype, nullptr};
        auto at = std::lower_bound(far_events.begin(), far_events.end(), key, FarBefore);
        if (at != far_events.end() && at->type == type && at->number == subtype) ev = at->event;
    }
    return (ev && ev->IsPresent()) ? ev : nullptr;
}

bool CObject::HasEvent(int32_t type, int32_t subtype) const {
    // Matches the exact subtype on the object or an ancestor. Unlike FindEvent, it does not try
    // the ancestors of the other object for a collision.
    int32_t steps = ChainLimit();
    for (const CObject* o = this; o && steps-- > 0; o = ParentByIndex(o))
        if (o->GetEvent(type, subtype)) return true;
    return false;
}

namespace {
// The nearest own event (type, subtype) on o or its ancestors.
CEvent* FindInChain(const CObject* o, int32_t type, int32_t subtype, int32_t* found) {
    int32_t steps = ChainLimit();
    for (; o && steps-- > 0; o = ParentByIndex(o)) {
        if (CEvent* ev = o->GetEvent(type, subtype)) {
            if (found) *found = o->index;
            return ev;
        }
    }
    return nullptr;
}
}  // namespace

// Shared by CObject::FindEvent and Event_FindHandler.
CEvent* Object_FindEventFrom(const CObject* o, int32_t type, int32_t subtype, int32_t* found) {
    if (!o) return nullptr;
    if (CEvent* ev = FindInChain(o, type, subtype, found)) return ev;
    // Collisions fall back on the other object's ancestors. If enemy_b has parent enemy, the whole
    // chain of o is tried for enemy_b first and for enemy next, so an inherited handler for
    // enemy_b beats o's own handler for enemy.
    if (type != EVENT_COLLISION) return nullptr;
    const CObject* other = Object_Lookup(subtype);
    if (!other) return nullptr;
    int32_t steps = ChainLimit();
    for (const CObject* a = ParentByIndex(other); a && steps-- > 0; a = ParentByIndex(a))
        if (CEvent* ev = FindInChain(o, EVENT_COLLISION, a->index, found)) return ev;
    return nullptr;
}

CEvent* CObject::FindEvent(int32_t type, int32_t subtype) const { return Object_FindEventFrom(this, type, subtype, nullptr); }

bool CObject::IsDescendantOf(int32_t idx) const {
    int32_t steps = ChainLimit();
    // Starts at the parent, so an object does not count as its own descendant unless the parents
    // form a cycle.
    for (const CObject* a = ParentByIndex(this); a && steps-- > 0; a = ParentByIndex(a))
        if (a->index == idx) return true;
    return false;
}

// ---- The object table -------------------------------------------------------------------

Hash<CObject>* Object_Table() {
    if (!g_objects) g_objects = new Hash<CObject>(512);
    return g_objects;
}

// The event cleared may be the one running.
bool Object_ClearEvent(CObject* object, int32_t type, int32_t subtype) {
    if (!object || !object->GetEvent(type, subtype)) return false;
    // An object count of 0 will do, as GetEvent has just found the entry: it lies below
    // slot.count, or else in far_events.
    CEvent** cell = object->EventCell(type, subtype, 0, false);
    ObjectCode_Retire(*cell);
    *cell = nullptr;
    return true;
}

void Object_FreeAll() {
    g_objectCount = 0;
    if (!g_objects) return;
    g_objects->Clear(kDeleteObject);
    delete g_objects;
    g_objects = nullptr;
}

void Object_Init() {
    Object_FreeAll();
    g_objects = new Hash<CObject>(512);
}

bool Object_Load(FileView chunk, int32_t formatVersion, bool hasBytecode) {
    Object_Init();
    uint64_t lo = chunk.lo();
    uint32_t n = chunk.U32(lo);
    if (!chunk.ok() || n > 0x7FFFFFFFu || !chunk.Has(lo + 4, static_cast<uint64_t>(n) * 4u)) return false;
    // Set before the records are read, since each Load needs it to tell collisions with listed
    // objects from far ones.
    g_objectCount = static_cast<int32_t>(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t rec = chunk.U32(lo + 4 + 4u * static_cast<uint64_t>(i));
        if (rec == 0) continue;
        GameFile_AtRecord(i);
        auto* obj = new CObject(static_cast<int32_t>(i));
        if (!obj || !obj->Load(chunk, rec, formatVersion, hasBytecode, g_objectCount) || !chunk.ok()) {
            delete obj;
            // Drops the records loaded so far; obj itself was not in the table yet, hence the
            // separate delete.
            Object_Init();
            return false;
        }
        g_objects->Insert(static_cast<int32_t>(i), obj);
    }
    // Left until all records are in, as a parent may have a higher index than its child.
    Object_LinkParents();
    return true;
}

void Object_LinkParents() {
    Hash<CObject>::Iterator it(Object_Table());
    for (CObject* o = it.First(); it.Valid(); o = it.Next()) {
        if (!o) continue;
        if (o->parent_index >= 0 && o->parent_index <= 99999) {
            if (CObject* p = Object_Lookup(o->parent_index)) o->parent = p;
        }
    }
}

CObject* Object_Lookup(int32_t index) { return g_objects ? g_objects->Find(index) : nullptr; }
bool Object_Exists(int32_t index) { return Object_Lookup(index) != nullptr; }
int32_t Object_GetCount() { return g_objectCount; }

const char* Object_GetName(int32_t index) {
    CObject* o = Object_Lookup(index);
    if (!o) return "<undefined>";
    return o->name ? o->name : "";
}

int32_t Object_FindByName(const char* text) {
    if (!text) return -1;
    Hash<CObject>::Iterator it(Object_Table());
    for (CObject* o = it.First(); it.Valid(); o = it.Next()) {
        const char* nm = (o && o->name) ? o->name : "";
        if (o && std::strcmp(nm, text) == 0) return o->index;
    }
    return -1;
}

// Game code adds objects without bound: the record, its name and its table entry are held to
// the memory ceiling, and an add past it (reported there) gives -1.
int32_t Object_Add() {
    int32_t idx = g_objectCount;
    auto* obj = new CObject(idx);
    if (!obj) return -1;
    obj->name = MEM_STRDUP(String_Format("__newobject%d", idx).c_str());
    // On failure g_objectCount stays put, so the next add tries the same index.
    if (!obj->name || !Object_Table()->Insert(idx, obj)) {
        delete obj;
        return -1;
    }
    ++g_objectCount;
    return idx;
}

// A deleted object's live instances are detached, not left pointing at the freed record: they
// leave the family lists of its ancestors, its own instances lose their object record (and so
// receive no more object events), and children stop naming it as their parent record.
bool Object_Delete(int32_t index) {
    CObject* obj = Object_Lookup(index);
    if (!obj) return true;
    int32_t limit = ChainLimit();
    for (auto* n = obj->family_instances.head; n; n = n->next) {
        int32_t steps = limit;
        for (CObject* a = obj->parent; a && steps-- > 0; a = a->parent) a->family_instances.Remove(n->value);
    }
    for (auto* n = obj->instances.head; n; n = n->next)
        if (n->value && n->value->object == obj) n->value->object = nullptr;
    Hash<CObject>::Iterator it(g_objects);
    // Children keep their parent_index, but its lookup gives null once the entry is removed below.
    for (CObject* o = it.First(); it.Valid(); o = it.Next())
        if (o && o->parent == obj) o->parent = nullptr;
    g_objects->DeleteValue(index, obj, kDeleteNone);
    // Its events may be running (an object deleting itself): the record, out of every table
    // now, is destroyed once no code runs.
    ObjectCode_Retire(obj);
    return true;
}

bool Object_Prepare(bool hasBytecode) {
    if (g_pConsole) g_pConsole->Output("Preparing %d objects:\n", g_objectCount);
    EventContext& ctx = Event_Context();
    // The compile errors name the event being compiled; after that, code that runs outside
    // any event must not be reported as the last one compiled.
    const EventContext outside = ctx;
    // Puts the context back on each way out, the early returns on a failed compile included.
    struct Restore {
        EventContext& ctx;
        EventContext was;
        ~Restore() { ctx = was; }
    } restore{ctx, outside};
    Hash<CObject>::Iterator it(Object_Table());
    for (CObject* o = it.First(); it.Valid(); o = it.Next()) {
        if (!o) continue;
        if (g_pConsole) g_pConsole->Output("\tObjects %d: %s\n", o->index, o->name ? o->name : "");
        ctx.object = o->index;
        // Sets the context that CEvent::Compile builds the code's name from. Events that are not
        // present count as compiled.
        auto compile = [&](int32_t t, int32_t k, CEvent* ev) {
            if (!ev || !ev->IsPresent()) return true;
            ctx.type = t;
            ctx.number = k;
            ctx.action = 0;
            return ev->Compile(hasBytecode);
        };
        for (int32_t t = 0; t < kEventTypeCount; ++t)
            for (int32_t k = 0; k < o->events[t].count; ++k)
                if (!compile(t, k, o->events[t].items[k])) return false;
        for (const CObject::FarEvent& f : o->far_events)
            if (!compile(f.type, f.number, f.event)) return false;
    }
    Object_LinkParents();
    return true;
}

void Object_AddInstance(CObject* object, CInstance* instance) {
    if (!object || !instance) return;
    object->instances.Append(instance);
    // Climbs the parent pointers, as Object_RemoveInstance does. If a parent pointer changed in
    // between, the removal would miss lists the instance had joined.
    int32_t steps = ChainLimit();
    for (CObject* o = object; o && steps-- > 0; o = o->parent) o->family_instances.Append(instance);
}

void Object_RemoveInstance(CObject* object, CInstance* instance) {
    if (!object || !instance) return;
    object->instances.Remove(instance);
    int32_t steps = ChainLimit();
    for (CObject* o = object; o && steps-- > 0; o = o->parent) o->family_instances.Remove(instance);
}
