// Variables as the VM reads and writes them: the general road through the variable store, and
// the short ones straight to the nodes of plain variables, locals and array elements.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Internal.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_Stack.h"
#include "Files/Code/VM_Translate.h"
#include "Files/Code/Code_String.h"
#include "Files/Object/Instance.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Files/Variable/Variable_Node.h"
#include "Platform/MemoryManager.h"

namespace vmc {

bool ReadVariable(VMContext& c, int32_t inst, int32_t id, int32_t index, ScriptValue* out);

bool WriteVariable(VMContext& c, int32_t inst, int32_t id, int32_t index, ScriptValue* v);

// Takes the index and the instance of a variable reference off the stack.
bool DecodeReference(VMContext& c, uint8_t*& p, uint32_t w, uint32_t ref, int32_t* inst, int32_t* index);

uint8_t* PushVariable(VMContext& c, uint8_t* sp, uint32_t w, uint32_t ref);

// The error of a store that the variable store refused: an index out of range, else the
// setter's refusal. Every road that stores words it here, once: the store is never tried again.
void StoreFailed(VMContext& c, int32_t id);

uint8_t* PopVariable(VMContext& c, uint8_t* sp, uint32_t w, uint32_t ref);

// A variable of an instance given in the word, without an index: the usual read and write.
inline bool SimpleRead(VMContext& c, int32_t inst, int32_t id, ScriptValue* out) {
    switch (inst) {
        case kInstLocal: return c.locals && c.locals->GetValue(id, 0, out);
        case kInstSelf: return Variable_GetValue(c.self, id, 0, out);
        case kInstUnspecified:
            if (Variable_Global_IsDeclared(id)) return Variable_Global_GetValue(id, 0, out);
            return Variable_GetValue(c.self, id, 0, out);
        case kInstGlobal: return Variable_Global_GetValue(id, 0, out);
        default: return false;
    }
}

// The list that holds a user variable of a simple reference, when there is one to go to
// directly (locals, self's list, the globals).
TAV_VM_INLINE CVariableList* SimpleList(VMContext& c, int32_t inst, int32_t id) {
    constexpr int32_t kFirstUserId = 10000;
    switch (inst) {
        case kInstLocal: return c.locals;
        case kInstSelf: return (id >= kFirstUserId && c.self) ? c.self->variables : nullptr;
        case kInstGlobal: return Variable_Global_List();
        case kInstUnspecified:
            if (Variable_Global_IsDeclared(id)) return Variable_Global_List();
            return (id >= kFirstUserId && c.self) ? c.self->variables : nullptr;
        default: return nullptr;
    }
}

using varnode::FindNode;

// The node of a local as its site kept it, or found (and kept) when the site holds nothing for
// this run of the locals; null when the local has no node yet.
// The site's place is kept as its byte offset in the table, which spares a multiplication.
TAV_VM_INLINE VMSite& SiteOf(VMSite* sites, const uint8_t* dec, int32_t at) {
    uint32_t offset;
    std::memcpy(&offset, dec + at + kOneWord, 4);
    return *reinterpret_cast<VMSite*>(reinterpret_cast<uint8_t*>(sites) + offset);
}

VariableNode* KeepLocal(const VMContext& c, VMSite* sites, VMSite& s, int32_t id);

TAV_VM_INLINE VariableNode* LocalNodeAt(const VMContext& c, VMSite* sites, VMSite& s, const uint8_t* words, int32_t at) {
    if (__builtin_expect(s.stamp == c.localsStamp, 1)) return s.node;
    return KeepLocal(c, sites, s, static_cast<int32_t>(VM_ReadWord(words + at + kOneWord) & Bc::kVarIdMask));
}

TAV_VM_INLINE VariableNode* LocalNode(const VMContext& c, VMSite* sites, const uint8_t* dec, const uint8_t* words, int32_t at) {
    return LocalNodeAt(c, sites, SiteOf(sites, dec, at), words, at);
}

// The node of the local at `at` when it holds a number, else null.
TAV_VM_INLINE VariableNode* NumberLocal(const VMContext& c, VMSite* sites, const uint8_t* dec, const uint8_t* words, int32_t at) {
    VariableNode* n = LocalNode(c, sites, dec, words, at);
    return (n && PlainNumber(n->value)) ? n : nullptr;
}

// The nodes of a statement's locals, kept for this run of the locals; false when one has
// no node yet (the instructions then make it).
bool KeepNodes(const VMContext& c, VMExpr& e);

// The node of the plain variable that push.v or pop.v at `at` names: a local's through its
// site, any other's from its list; null when there is no list or no node.
TAV_VM_INLINE VariableNode* PlainNode(VMContext& c, VMSite* sites, const uint8_t* dec, const uint8_t* words, int32_t at) {
    const int32_t inst = Bc::ImmOf(VM_ReadWord(words + at));
    if (inst == kInstLocal) return LocalNode(c, sites, dec, words, at);
    const int32_t id = static_cast<int32_t>(VM_ReadWord(words + at + kOneWord) & Bc::kVarIdMask);
    CVariableList* list = SimpleList(c, inst, id);
    return list ? FindNode(list, id) : nullptr;
}

// A local holding a number stepped by its site's constant; the site, for where to go on.
TAV_VM_INLINE const VMSite& StepLocal(VariableNode* n, const VMSite& s) {
    Variable_IndexError = 0;
    n->value.val = Arith<Bc::kAdd>(n->value.val, s.k);
    return s;
}

// Where the test of a local holding a number against its site's constant goes on.
TAV_VM_INLINE int32_t TestTarget(const VariableNode* n, const VMSite& s) {
    return WayOn(CompareWithin(s.op, n->value.val - s.k) == s.branchIfTrue, s.taken, s.next);
}

// A variable holding a number, pushed straight from its node; false (nothing pushed) when the
// node is missing or holds text, so the caller takes the longer road.
TAV_VM_INLINE bool PushNumberOf(const Regs& r, uint8_t*& sp, const VariableNode* n) {
    if (!n || n->value.str) return false;
    Variable_IndexError = 0;
    sp -= kValSize;
    StoreNumber(sp, n->value.kind, n->value.val);
    TagValueAt(r, sp);
    return true;
}

TAV_VM_INLINE bool PushNodeNumber(const Regs& r, uint8_t*& sp, const CVariableList* list, int32_t id) {
    return PushNumberOf(r, sp, FindNode(list, id));
}

// A number on top of the stack stored straight into the node of a variable that holds a number;
// false (nothing popped) otherwise.
TAV_VM_INLINE bool PopNumberInto(const Regs& r, uint8_t*& sp, VariableNode* n) {
    if (!r.Has(sp, kValSize) || *r.Tag(sp) != kTagVal) return false;
    const ScriptValue* v = reinterpret_cast<const ScriptValue*>(sp);
    if (v->str) return false;
    if (!n || n->value.str) return false;
    Variable_IndexError = 0;
    n->value.kind = v->kind;
    n->value.val = v->val;
    sp += kValSize;
    return true;
}

TAV_VM_INLINE bool PopNodeNumber(const Regs& r, uint8_t*& sp, const CVariableList* list, int32_t id) {
    return PopNumberInto(r, sp, FindNode(list, id));
}

TAV_VM_INLINE int32_t TruncateIndex(double d) { return VM_Truncate32(d); }

// Whether a variable is a declared global; only user variables can be, so the built-in
// ones are answered without the call.
TAV_VM_INLINE bool DeclaredGlobal(int32_t id) {
    return id >= kUserVariableBase && Variable_Global_IsDeclared(id);
}

constexpr uint32_t kSimpleRefMask = Bc::kVarInstImmediate | Bc::kVarNoIndex | Bc::kVarInstIdOffset;

constexpr uint32_t kSimpleRef = Bc::kVarInstImmediate | Bc::kVarNoIndex;

using varnode::AppendToNode;

// The index an array access takes from a plain variable (push.v x, conv.v.i at `at`) when x
// holds a number; false otherwise.
TAV_VM_INLINE bool PlainIndex(VMContext& c, VMSite* sites, const uint8_t* dec, const uint8_t* words, int32_t at, int32_t* out) {
    const VariableNode* n = PlainNode(c, sites, dec, words, at);
    if (!n || !PlainNumber(n->value)) return false;
    *out = TruncateIndex(n->value.val);
    return true;
}

// push.v a or pop.v.v a (the instruction at p) of the element index of a user array of
// inst, done in place when the element holds a number (or, for a write, the list makes it);
// false, with nothing changed, when the instructions must run one by one.
TAV_VM_INLINE bool IndexedStep(VMContext& c, const Regs& r, uint8_t*& sp, int32_t inst, int32_t index,
                               const uint8_t* p) {
    if (inst != kInstUnspecified && inst != kInstSelf && inst != kInstGlobal) return false;
    if (index < 0) return false;
    const uint32_t w = VM_ReadWord(p);
    const int32_t id = static_cast<int32_t>(VM_ReadWord(p + kOneWord) & Bc::kVarIdMask);
    CVariableList* list = SimpleList(c, inst, id);
    if (!list) return false;
    VariableNode* n = FindNode(list, id);
    ScriptValue* slot = nullptr;
    if (n) {
        const int32_t row = index / kArrayRowStride, col = index % kArrayRowStride;
        if (index == 0) slot = &n->value;
        else if (row < n->rowCount && col < n->rows[row].count) slot = &n->rows[row].values[col];
    }
    if (w == 0xC0050000u) {
        if (!slot || slot->str) return false;
        Variable_IndexError = 0;
        sp -= kValSize;
        StoreNumber(sp, slot->kind, slot->val);
        TagValueAt(r, sp);
        return true;
    }
    if (!r.Has(sp, kValSize) || *r.Tag(sp) != kTagVal) return false;
    ScriptValue v;
    std::memcpy(&v, sp, sizeof v);
    // A missing element of an existing array is made where the write would make it, then
    // filled in place.
    if (!slot && n && !v.str) slot = CVariableList::MakeElement(n, index);
    if (slot && !slot->str && !v.str) {
        slot->kind = v.kind;
        slot->val = v.val;
        Variable_IndexError = 0;
    } else {
        list->SetValue(id, index, &v);
        FreeValue(&v);
    }
    sp += kValSize;
    return true;
}

// x += y (push.v x, push.v y, add.v.v, pop.v.v x at `at`) done on the nodes of two plain
// variables: two numbers summed as the operator would, or y's text added to the end of x's own
// block, which keeps spare room so that a text built piece by piece is not copied whole at
// every step; false, with nothing done, for anything else.
TAV_VM_INLINE bool AppendVariable(VMContext& c, VMSite* sites, const uint8_t* dec, const uint8_t* words, int32_t at) {
    VariableNode* n0 = PlainNode(c, sites, dec, words, at);
    VariableNode* n1 = PlainNode(c, sites, dec, words, at + kTwoWords);
    if (!n0 || !n1) return false;
    if (PlainNumber(n0->value) && PlainNumber(n1->value)) {
        n0->value.val = Arith<Bc::kAdd>(n0->value.val, n1->value.val);
    } else {
        if ((n0->value.kind & 0xFFFF) != VALUE_STRING || (n1->value.kind & 0xFFFF) != VALUE_STRING) return false;
        if (!AppendToNode(n0, n1->value.str, ScriptValue_Length(&n1->value))) return false;
    }
    Variable_IndexError = 0;
    return true;
}

// x += "text" (push.v x, push.s, [conv.s.v,] add, pop.v.v x at `at`) with a text in x: the text
// added to the end of x's own block. The offset past the sequence, -1 (nothing done) otherwise.
TAV_VM_INLINE int32_t AppendLiteral(VMContext& c, VMSite* sites, const uint8_t* dec, const uint8_t* words, int32_t at) {
    VariableNode* n = PlainNode(c, sites, dec, words, at);
    if (!n || (n->value.kind & 0xFFFF) != VALUE_STRING) return -1;
    const char* y = Code_String_Get(static_cast<int32_t>(VM_ReadWord(words + at + kAppendTextAt)));
    if (!AppendToNode(n, y, y ? std::strlen(y) : 0)) return -1;
    Variable_IndexError = 0;
    // The text may have been made a value before the add.
    return at + kAppendBytes + (Bc::OpOf(VM_ReadWord(words + at + kAppendConvertAt)) == Bc::kConv ? kOneWord : 0);
}

// a[i] read or written (the sequence at `at`, see kIndexedBytes) in one step when i holds a
// number and the element is there (or, for a write, the list will make it); false, with
// nothing done, otherwise.
TAV_VM_INLINE bool IndexedVariable(VMContext& c, const Regs& r, uint8_t*& sp, VMSite* sites, const uint8_t* dec,
                                   const uint8_t* words, int32_t at) {
    int32_t index;
    return PlainIndex(c, sites, dec, words, at + kIndexAt, &index) &&
           IndexedStep(c, r, sp, Bc::ImmOf(VM_ReadWord(words + at)), index, words + at + kIndexedAccessAt);
}

// The same for a[i, j], its index i x 32000 + j worked out as the instructions would.
TAV_VM_INLINE bool Indexed2D(VMContext& c, const Regs& r, uint8_t*& sp, VMSite* sites, const uint8_t* dec,
                             const uint8_t* words, int32_t at) {
    int32_t i, j;
    if (!PlainIndex(c, sites, dec, words, at + kIndexAt, &i) || !PlainIndex(c, sites, dec, words, at + kColumnAt, &j))
        return false;
    const int32_t index = Int_WrapAdd(Int_WrapMul(i, kArrayRowStride), j);
    return IndexedStep(c, r, sp, Bc::ImmOf(VM_ReadWord(words + at)), index, words + at + kIndexed2DAccessAt);
}

// A built-in variable read as its getter would read it, straight from the register when it
// is an argument holding a number; false when the getter refuses.
TAV_VM_INLINE bool ReadBuiltin(CInstance* self, int32_t id, ScriptValue* out) {
    if (id >= 0 && id < kMaxBuiltinVariables) {
        if (const int k = g_BuiltinArgument[id] - 1; k >= 0) {
            const ScriptValue& a = g_Arguments[k];
            if ((a.kind & 0xFFFF) != VALUE_STRING) {
                *out = ScriptValue{a.kind, 0, nullptr, a.val};
                return true;
            }
        }
    }
    return Variable_GetValue(self, id, 0, out);
}

}  // namespace vmc
