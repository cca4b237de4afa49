// The per-event object lists: for each (event type, subtype), the objects that respond to it
// through their own events or their parents', and the object pairs that collide with events.
#include <vector>

#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Run/Run_Game.h"

namespace {
// One flat array holds all the lists: the one for a type and subtype sits at type *
// kObjectListSubtypes + subtype. It is allocated on first use and never deleted.
std::vector<int32_t>* Slots() {
    static auto* s = new std::vector<int32_t>[kObjectListTypes * kObjectListSubtypes];
    return s;
}
std::vector<ObjectPair>& Pairs() {
    static auto* p = new std::vector<ObjectPair>();
    return *p;
}

// Fills lists 0 to lastSubtype inclusive, so lastSubtype must stay below kObjectListSubtypes or
// the index runs into the next type's lists. Each list is cleared first, so a restart can build
// again, and holds object indices in ascending order.
void BuildType(int32_t type, int32_t lastSubtype) {
    int32_t n = Object_GetCount();
    for (int32_t s = 0; s <= lastSubtype; ++s) {
        std::vector<int32_t>& list = Slots()[type * kObjectListSubtypes + s];
        list.clear();
        for (int32_t i = 0; i < n; ++i) {
            CObject* o = Object_Lookup(i);
            if (o && o->FindEvent(type, s)) list.push_back(i);
        }
    }
}

void BuildPairs() {
    Pairs().clear();
    int32_t n = Object_GetCount();
    for (int32_t i = 0; i < n; ++i) {
        CObject* o = Object_Lookup(i);
        if (!o) continue;
        for (int32_t j = 0; j < n; ++j) {
            if (!o->FindEvent(EVENT_COLLISION, j)) continue;
            // Sorting the two indices makes the comparison ignore direction. If objects 2 and 5
            // each handle the other, {2, 5} is stored at i=2 and skipped at i=5, j=2, since both
            // give a=2, b=5. DispatchCollisions runs both directions of a pair, so a second entry
            // would repeat the events.
            int32_t a = i < j ? i : j, b = i < j ? j : i;
            bool listed = false;
            for (const ObjectPair& p : Pairs()) {
                int32_t pa = p.first < p.second ? p.first : p.second, pb = p.first < p.second ? p.second : p.first;
                if (pa == a && pb == b) listed = true;
            }
            if (!listed) Pairs().push_back({i, j});
        }
    }
}
}  // namespace

void ObjectLists_Build() {
    BuildType(EVENT_CREATE, 0);
    BuildType(EVENT_DESTROY, 0);
    BuildType(EVENT_ALARM, 12);
    BuildType(EVENT_STEP, 16);
    // Collisions are dispatched from the pairs, so these lists stay empty.
    for (int32_t s = 0; s < kObjectListSubtypes; ++s) Slots()[EVENT_COLLISION * kObjectListSubtypes + s].clear();
    // Every key code has its own list, so keys above 128 reach their events too.
    BuildType(EVENT_KEYBOARD, kObjectListSubtypes - 1);
    BuildType(EVENT_MOUSE, 128);
    BuildType(EVENT_OTHER, 128);
    BuildType(EVENT_DRAW, 0);
    BuildType(EVENT_KEYPRESS, kObjectListSubtypes - 1);
    BuildType(EVENT_KEYRELEASE, kObjectListSubtypes - 1);
    BuildPairs();
}

void ObjectLists_Free() {
    for (int32_t i = 0; i < kObjectListTypes * kObjectListSubtypes; ++i) {
        Slots()[i].clear();
        Slots()[i].shrink_to_fit();
    }
    Pairs().clear();
    Pairs().shrink_to_fit();
}

int32_t ObjectLists_Count(int32_t type, int32_t subtype) {
    if (type < 0 || type >= kObjectListTypes || subtype < 0 || subtype >= kObjectListSubtypes) return 0;
    return static_cast<int32_t>(Slots()[type * kObjectListSubtypes + subtype].size());
}

// Null for an empty list and for arguments out of range, as the count is 0 for both. The pointer
// holds until the next build or free.
const int32_t* ObjectLists_Get(int32_t type, int32_t subtype) {
    if (ObjectLists_Count(type, subtype) == 0) return nullptr;
    return Slots()[type * kObjectListSubtypes + subtype].data();
}

int32_t ObjectLists_PairCount() { return static_cast<int32_t>(Pairs().size()); }
const ObjectPair* ObjectLists_Pairs() { return Pairs().data(); }
