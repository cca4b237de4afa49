// Opening and closing `with` environments.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_PostPass.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Internal.h"
#include "Files/Code/VM_With.h"
#include "Files/Object/Instance.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace vmc {

// Opens an instance walk by saving self and other in a frame on the VM stack, and closes it by
// restoring them. For an object or all, the live instances are gathered into an array first; the
// frame owns that array when more than one was found. PushEnv makes the first instance self, and
// PopEnv goes back to the body while NextOfWalk yields another. The frame must be on top of the
// stack when PopEnv runs.
int64_t g_lastWalkCount = 16;
constexpr int64_t kMostWalkPresize = 4096;

// Has no destructor: whoever holds it frees items or hands the block on.
struct Collector {
    CInstance** items = nullptr;
    int64_t count = 0;
    int64_t capacity = 0;
};

// Callback for the instance walks, with user pointing at a Collector. Null and marked instances
// are passed over without ending the walk.
bool CollectLive(CInstance* inst, void* user) {
    Collector* col = static_cast<Collector*>(user);
    if (!inst || inst->marked_for_destruction) return true;
    if (col->count == col->capacity) {
        // The first block is sized by the previous walk: a count of 100 gives 100 slots, 3 gives
        // 16, and 10000 gives 4096, which then doubles to 8192 and 16384.
        int64_t cap = col->capacity ? col->capacity * 2 : std::clamp<int64_t>(g_lastWalkCount, 16, kMostWalkPresize);
        auto* grown = static_cast<CInstance**>(MEM_ALLOC(cap * static_cast<int64_t>(sizeof(CInstance*)), false));
        if (!grown) return false;  // out of memory (reported): the walk has what it found
        if (col->count) std::memcpy(grown, col->items, static_cast<size_t>(col->count) * sizeof(CInstance*));
        MEM_FREE(col->items);
        col->items = grown;
        col->capacity = cap;
    }
    col->items[col->count++] = inst;
    return true;
}

uint8_t* PushEnv(VMContext& c, uint8_t* sp, uint32_t w, int32_t at) {
    int32_t target;
    uint8_t* p = sp;
    if (!PopInt(c, p, &target)) {
        VM_Error(&c, "VM_PushEnv :: Execution Error - Stack underflow");
        return nullptr;
    }
    if (target == kInstLocal) {
        VM_Error(&c, "Cannot use local in with statement");
        return nullptr;
    }
    if (target == kInstGlobal) {
        VM_Error(&c, "Cannot use global in with statement");
        return nullptr;
    }
    RegistersUnknown();  // the instance lists are walked by the player's own code
    int32_t skipTo = at + kOneWord * Bc::BranchOf(w);
    // Saved before the switch below changes self or other, so PopEnv can put both back.
    VMWithFrame fr{c.self, c.other, nullptr, 0};
    bool skip = false;
    CInstance* first = nullptr;
    switch (target) {
        case kInstSelf:
        case kInstUnspecified:
            // Self stays as it is; only other changes, so inside the body both name the same
            // instance.
            c.other = c.self;
            break;
        case kInstOther:
            std::swap(c.self, c.other);
            break;
        case kInstNoone:
            skip = true;
            break;
        default:
            if (target >= kInstanceIdBase) {
                CInstance* inst = g_access.findById ? g_access.findById(target) : nullptr;
                if (inst && !inst->marked_for_destruction) {
                    first = inst;
                } else {
                    skip = true;
                }
            } else {
                Collector col;
                if (target == kInstAll) {
                    if (g_access.forEachActive) g_access.forEachActive(CollectLive, &col);
                } else if (g_access.forEachOfObject) {
                    g_access.forEachOfObject(target, CollectLive, &col);
                }
                g_lastWalkCount = col.count;
                if (col.count == 0) {
                    skip = true;
                } else if (col.count == 1) {
                    first = col.items[0];
                } else if (col.count == 2) {
                    // Two instances go in list order; more go from the end of the list.
                    first = col.items[0];
                    // The entries still to visit are the first `remaining` of the list, so the
                    // second instance moves down to slot 0.
                    col.items[0] = col.items[1];
                    fr.list = col.items;
                    fr.remaining = 1;
                    col.items = nullptr;
                } else {
                    // With A, B, C, D the walk starts at D, and remaining = 3 leaves A, B, C.
                    first = col.items[col.count - 1];
                    fr.list = col.items;
                    fr.remaining = col.count - 1;
                    // The frame owns the block now; clearing the pointer keeps the free below from
                    // releasing it.
                    col.items = nullptr;
                }
                if (col.items) MEM_FREE(col.items);
            }
            if (first) {
                c.other = c.self;
                c.self = first;
            }
            break;
    }
    // The frame is pushed even when the body is skipped, since PopEnv fails without one.
    p -= sizeof(VMWithFrame);
    std::memcpy(p, &fr, sizeof fr);
    uint8_t* t = c.Tag(p);
    t[0] = kTagWith;
    std::memset(t + 1, kTagFrame, sizeof(VMWithFrame) / Bc::kSlot - 1);
    if (skip) c.pc = skipTo;
    return p;
}

uint8_t* PopEnv(VMContext& c, uint8_t* sp, uint32_t w, int32_t at) {
    if (!VM_Has(c, sp, sizeof(VMWithFrame)) || !VM_IsTag(c, sp, kTagWith)) {
        VM_Error(&c, "VM_PopEnv :: Execution Error - No with environment");
        return nullptr;
    }
    bool breakOut = ((w >> 16) & 0xFF) == 0xF0;
    // A break out does not advance the walk, so it closes the frame even with instances left.
    // Otherwise the frame stays on the stack for the next round.
    if (!breakOut && NextOfWalk(sp, &c.self)) {
        c.pc = at + kOneWord * Bc::BranchOf(w);
        return sp;
    }
    VMWithFrame fr;
    std::memcpy(&fr, sp, sizeof fr);
    if (fr.list) MEM_FREE(fr.list);
    c.self = fr.savedSelf;
    c.other = fr.savedOther;
    return sp + sizeof(VMWithFrame);
}

}  // namespace vmc
