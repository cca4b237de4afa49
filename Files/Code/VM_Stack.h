// Values on the VM stack: numbers, texts and whole values written and read in their slots.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Internal.h"
#include "Files/Object/Instance.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace vmc {

inline uint8_t* IndexErrorFlag() { return &Variable_IndexError; }

inline void FreeValue(ScriptValue* v) {
    if (v->str) MEM_FREE(v->str);
    v->str = nullptr;
}

// The tag the first slot of a value of stack type t carries.
TAV_VM_INLINE uint8_t TagOfType(uint32_t t) { return t == Bc::kVar ? kTagVal : t == Bc::kString ? kTagStr : kTagNum; }

// What a value of stack type t at p holds, released as popz drops it (its tag checked).
TAV_VM_INLINE void ReleaseDropped(uint32_t t, uint8_t* p) {
    if (t == Bc::kVar) {
        FreeValue(reinterpret_cast<ScriptValue*>(p));
    } else if (t == Bc::kString) {
        char* text;
        std::memcpy(&text, p, sizeof text);
        if (text) MEM_FREE(text);
    }
}

// A real read from a variable keeps no text: one left beside it is released.
inline void DropTextOfReal(ScriptValue* v) {
    if (v->kind == VALUE_REAL && v->str) FreeValue(v);
}

// A number value written straight into its three slots, one 8-byte store each (kind and
// an unknown length, the empty text, the real): built in a register rather than in memory first, it
// can be read back at once without waiting for smaller stores to merge.
inline void StoreNumber(uint8_t* p, int32_t kind, double val) {
    static_assert(offsetof(ScriptValue, kind) == 0 && offsetof(ScriptValue, textInfo) == 4 && offsetof(ScriptValue, str) == 8 &&
                      offsetof(ScriptValue, val) == 16 && sizeof(ScriptValue) == 24,
                  "a value is kind, text and real in three slots");
    const uint64_t head = static_cast<uint32_t>(kind), none = 0;
    std::memcpy(p, &head, 8);
    std::memcpy(p + 8, &none, 8);
    std::memcpy(p + 16, &val, 8);
}

// n values copied slot by slot. Most calls pass one or two: those take no loop at all (a
// loop's set-up costs more than the copy of so few).
TAV_VM_INLINE void CopyValue(uint8_t* to, const uint8_t* from) {
    uint64_t a, b, d;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + 8, 8);
    std::memcpy(&d, from + 16, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + 8, &b, 8);
    std::memcpy(to + 16, &d, 8);
}

TAV_VM_INLINE void CopyValues(uint8_t* to, const uint8_t* from, int32_t n) {
    if (n <= 0) return;
    CopyValue(to, from);
    if (n == 1) return;
    CopyValue(to + kValSize, from + kValSize);
    for (int32_t i = 2; i < n; ++i) CopyValue(to + i * kValSize, from + i * kValSize);
}

TAV_VM_INLINE void PushValue(VMContext& c, uint8_t*& sp, const ScriptValue& v) {
    sp -= kValSize;
    std::memcpy(sp, &v, sizeof v);
    uint8_t* t = c.Tag(sp);
    static_assert(kValSlots == 3, "a value's tags: its head and two more");
    t[0] = kTagVal;
    t[1] = kTagValTail;
    t[2] = kTagValTail;
}

inline void PushScalar(VMContext& c, uint8_t*& sp, uint64_t bits) {
    sp -= Bc::kSlot;
    std::memcpy(sp, &bits, 8);
    VM_TagScalar(c, sp);
}

inline bool PopInt(VMContext& c, uint8_t*& sp, int32_t* out) {
    if (!VM_Has(c, sp, Bc::kSlot) || !VM_IsTag(c, sp, kTagNum)) return false;
    std::memcpy(out, sp, 4);
    sp += Bc::kSlot;
    return true;
}

// A value of the given stack type at p made a ScriptValue (strings move into it).
inline bool TakeAsValue(VMContext& c, uint8_t* p, uint32_t t, ScriptValue* out, uint32_t* size) {
    *out = ScriptValue{};
    *size = VM_StackSize(t);
    if (!VM_Has(c, p, *size)) return false;
    uint8_t tag = *size ? *c.Tag(p) : static_cast<uint8_t>(kTagNum);
    switch (t) {
        case Bc::kDouble: if (tag != kTagNum) return false; std::memcpy(&out->val, p, 8); break;
        case Bc::kFloat: { if (tag != kTagNum) return false; float f; std::memcpy(&f, p, 4); out->val = f; break; }
        case Bc::kInt: { if (tag != kTagNum) return false; int32_t i; std::memcpy(&i, p, 4); out->val = i; break; }
        case Bc::kLong: { if (tag != kTagNum) return false; int64_t l; std::memcpy(&l, p, 8); out->val = static_cast<double>(l); break; }
        case Bc::kBool: if (tag != kTagNum) return false; out->val = (p[0] != 0) ? 1.0 : 0.0; break;
        case Bc::kVar: if (tag != kTagVal) return false; std::memcpy(out, p, sizeof *out); break;
        case Bc::kString: if (tag != kTagStr) return false; out->kind = VALUE_STRING; std::memcpy(&out->str, p, sizeof(char*)); break;
        default: break;
    }
    return true;
}

// The stack block as the fast path sees it, in locals that no store into the stack can
// change.
struct Regs {
    uint8_t* block;
    uint8_t* tags;
    uint8_t* floor;
    // The tag of slot p at bias + p / 8, rounded down (p lies whole slots from the block's
    // start, so the rounding drops the same part of both): one shift and one add per tag,
    // where tags + (p - block) / 8 takes a subtraction more.
    uintptr_t bias = reinterpret_cast<uintptr_t>(tags) - (reinterpret_cast<uintptr_t>(block) >> 3);
    uint8_t* Tag(const uint8_t* p) const { return reinterpret_cast<uint8_t*>(bias + (reinterpret_cast<uintptr_t>(p) >> 3)); }
    bool Has(const uint8_t* sp, uint64_t bytes) const { return static_cast<uint64_t>(floor - sp) >= bytes; }
};

TAV_VM_INLINE void TagValueAt(const Regs& r, uint8_t* p) {
    uint8_t* t = r.Tag(p);
    t[0] = kTagVal;
    t[1] = kTagValTail;
    t[2] = kTagValTail;
}

TAV_VM_INLINE void WriteReal(const Regs& r, uint8_t*& sp, uint8_t* end, bool asValue, double d) {
    if (asValue) {
        sp = end - kValSize;
        StoreNumber(sp, VALUE_REAL, d);
        TagValueAt(r, sp);
    } else {
        sp = end - Bc::kSlot;
        std::memcpy(sp, &d, 8);
        *r.Tag(sp) = kTagNum;
    }
}

TAV_VM_INLINE void WriteInt(const Regs& r, uint8_t*& sp, uint8_t* end, int32_t i) {
    sp = end - Bc::kSlot;
    uint64_t bits = static_cast<uint32_t>(i);
    std::memcpy(sp, &bits, 8);
    *r.Tag(sp) = kTagNum;
}

TAV_VM_INLINE void PushBits(const Regs& r, uint8_t*& sp, uint64_t bits) {
    sp -= Bc::kSlot;
    std::memcpy(sp, &bits, 8);
    *r.Tag(sp) = kTagNum;
}

}  // namespace vmc
