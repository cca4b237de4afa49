// Statements storing arithmetic: read from the instructions when the code is checked, and run
// as one step over the nodes of their variables.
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
#include "Files/Code/VM_Internal.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_Statement.h"
#include "Files/Code/VM_Translate.h"
#include "Files/Code/VM_Variable.h"
#include "Files/Object/Instance.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace vmc {

// The node of a statement's variable or array, found as the plain instructions find it.
TAV_VM_INLINE VariableNode* NodeOf(VMContext& c, const VMExpr::Array& a) {
    CVariableList* list = SimpleList(c, a.inst, a.id);
    return list ? FindNode(list, a.id) : nullptr;
}

// The element an array step of a statement reads or writes, found as the plain instructions
// find it (the index truncated, a row index i x 32000 + j); null when it is not there or the
// index is negative. A write makes a missing element of an existing array.
TAV_VM_INLINE ScriptValue* ElementOf(VariableNode* n, double i, bool rows, double j, bool make) {
    int32_t index = TruncateIndex(i);
    if (rows) index = Int_WrapAdd(Int_WrapMul(index, kArrayRowStride), TruncateIndex(j));
    if (index < 0) return nullptr;
    if (!n) return nullptr;
    if (index == 0) return &n->value;
    constexpr uint32_t kStride = kArrayRowStride;
    const int32_t row = static_cast<int32_t>(static_cast<uint32_t>(index) / kStride);
    const int32_t col = static_cast<int32_t>(static_cast<uint32_t>(index) - static_cast<uint32_t>(row) * kStride);
    if (row < n->rowCount) {
        VariableRow& r = n->rows[row];
        if (col < r.count) return &r.values[col];
        // The next element of a row filled in order, where the row has room: made in place.
        if (make && col == r.count && col < r.capacity) {
            r.values[col] = ScriptValue{};
            r.count = col + 1;
            return &r.values[col];
        }
    }
    return make ? CVariableList::MakeElement(n, index) : nullptr;
}

// A step whose operand is the result of the step just before it (slot prev) becomes the form
// that takes the operand from the register where that step left it.
void ChainStep(VMExpr::Op& o, uint8_t prev) {
    using E = VMExpr;
    struct Variants {
        uint8_t x, y;  // the form for an operand a, for an operand b (0: none)
    };
    static constexpr Variants kVariants[] = {
        {0, 0},                                    // kLoad
        {E::kAddX, 0},                             // kAdd (b is swapped into a)
        {E::kSubX, E::kSubY},                      // kSub
        {E::kMulX, 0},                             // kMul (b is swapped into a)
        {E::kDivX, E::kDivY},                      // kDiv
        {E::kRemX, E::kRemY},                      // kRem
        {E::kModX, 0},                             // kMod (its divisor is a constant)
        {E::kDivCheckedX, E::kDivCheckedY},        // kDivChecked
        {E::kRemCheckedX, E::kRemCheckedY},        // kRemChecked
        {E::kModCheckedX, E::kModCheckedY},        // kModChecked
        {E::kElementX, 0},                         // kElement
        {E::kElement2X, 0},                        // kElement2 (its second index is in a slot of its own)
        {0, E::kStoreX},                           // kStore
        {0, E::kStoreElementX},                    // kStoreElement
        {0, E::kStoreElement2X},                   // kStoreElement2
        {0, 0},                                    // kVariable
        {0, E::kStoreVariableX},                   // kStoreVariable
    };
    static_assert(std::size(kVariants) == E::kStoreVariable + 1, "one entry per plain step");
    if (o.code > E::kStoreVariable) return;
    if ((o.code == E::kAdd || o.code == E::kMul) && o.b == prev) std::swap(o.a, o.b);
    const Variants v = kVariants[o.code];
    if (v.x && o.a == prev) o.code = v.x;
    else if (v.y && o.b == prev) o.code = v.y;
}

// The local a statement stores into; -1 when it stores elsewhere.
int StoredLocal(const VMExpr& e) {
    const VMExpr::Op& store = e.program[e.localCount + e.opCount];
    return store.code == VMExpr::kStore || store.code == VMExpr::kStoreX ? store.a : -1;
}

// The local whose stored value a turning statement carries in the register to its next
// turn: the one it stores into, unless that is the loop's own (which the step changes after
// the store) or the statement has no operator to take it; -1 for none.
int CarriedLocal(const VMExpr& e) {
    if (e.loopAt < 0 || e.opCount == 0) return -1;
    const int j = StoredLocal(e);
    return j != e.loopLocal ? j : -1;
}

void CarryStore(VMExpr& e) {
    // (A local's slot is its number.)
    if (const int j = CarriedLocal(e); j >= 0) ChainStep(e.program[e.localCount], static_cast<uint8_t>(j));
}

// Reads the statement starting at `at` when it is a store into a local, a plain variable or
// an array element of arithmetic on those and constants, in the operand types the
// instructions name: true with the program in e, false for anything else (text, calls,
// comparisons, two integers).
bool DecodeExpression(const uint8_t* data, int32_t len, int32_t at, VMExpr* e) {
    enum : uint32_t { kIndex = 100, kIndex2 };  // an element's index, still waiting for its array
    struct Item {
        uint8_t slot;
        uint32_t type;       // Bc::kVar, Bc::kInt, Bc::kDouble, or an index
        uint8_t second;  // kIndex2: the second index
        int32_t inst;    // an index: the instance of the array
        bool immediate;  // a constant pushed by push.e
    };  // made by aggregate initialisation: members not named are zero
    // Items and the program are written before they are read: nothing is cleared first (this
    // runs at many places of every unit checked, execute_string's included).
    Item stack[kStatementDepth];
    int depth = 0;
    VMExpr::Op ops[VMExpr::kMaxOps];
    e->next = 0;
    e->loopAt = -1;
    e->loopLocal = -1;
    e->localCount = e->constCount = e->opCount = e->arrayCount = 0;
    e->stamp = 0;
    auto localOf = [&](int32_t id) -> int {
        for (int j = 0; j < e->localCount; ++j)
            if (e->ids[j] == id) return j;
        if (e->localCount == VMExpr::kMaxLocals) return -1;
        e->ids[e->localCount] = id;
        return e->localCount++;
    };
    // A plain variable of self, global or the unspecified instance (push.v x or pop.v.v x).
    auto variableOf = [&](int32_t inst, uint32_t ref) -> int {
        if (e->arrayCount == VMExpr::kMaxArrays) return -1;
        e->arrays[e->arrayCount] = {inst, static_cast<int32_t>(ref & Bc::kVarIdMask)};
        return e->arrayCount++;
    };
    // An array of a user variable named with the index on the stack (push.v a or pop.v.v a).
    auto arrayOf = [&](const Item& index, uint32_t ref) -> int {
        if ((ref & kSimpleRefMask) != 0 || (ref & Bc::kVarIdMask) < 10000) return -1;
        if (index.inst != kInstUnspecified && index.inst != kInstSelf && index.inst != kInstGlobal) return -1;
        return variableOf(index.inst, ref);
    };
    auto finish = [&](VMExpr::Op store, int32_t next) {
        // Every local is loaded first (the loads also check that each holds a number), the
        // operators run on the slots, and the result is stored.
        int n = 0;
        for (int j = 0; j < e->localCount; ++j)
            e->program[n++] = {VMExpr::kLoad, static_cast<uint8_t>(j), 0, static_cast<uint8_t>(j), 0};
        for (int i = 0; i < e->opCount; ++i) {
            e->program[n] = ops[i];
            if (i > 0) ChainStep(e->program[n], ops[i - 1].d);
            ++n;
        }
        e->program[n] = store;
        if (e->opCount > 0) ChainStep(e->program[n], ops[e->opCount - 1].d);
        e->next = next;
        return true;
    };
    for (int32_t p = at; p + kOneWord <= len;) {
        const uint32_t w = VM_ReadWord(data + p);
        const uint32_t op = Bc::OpOf(w);
        if (op == Bc::kPush) {
            if (depth == kStatementDepth) return false;
            if (Bc::T1Of(w) == Bc::kVar) {
                if (p + kTwoWords > len) return false;
                const uint32_t ref = VM_ReadWord(data + p + kOneWord);
                if (w == 0xC0050000u && depth > 0 && stack[depth - 1].type >= kIndex) {
                    // An element read: a[i] or a[i, j].
                    const Item index = stack[--depth];
                    const int k = arrayOf(index, ref);
                    if (k < 0 || e->opCount == VMExpr::kMaxOps) return false;
                    const uint8_t slot = static_cast<uint8_t>(VMExpr::kTempBase + e->opCount);
                    ops[e->opCount++] = {index.type == kIndex ? VMExpr::kElement : VMExpr::kElement2, index.slot,
                                         index.second, slot, static_cast<uint8_t>(k)};
                    stack[depth++] = {slot, Bc::kVar};
                    p += kTwoWords;
                    continue;
                }
                if (PlainRead(w, ref) && Bc::ImmOf(w) != kInstLocal) {
                    // A variable of self, global or the unspecified instance, read whole.
                    const int k = variableOf(Bc::ImmOf(w), ref);
                    if (k < 0 || e->opCount == VMExpr::kMaxOps) return false;
                    const uint8_t slot = static_cast<uint8_t>(VMExpr::kTempBase + e->opCount);
                    ops[e->opCount++] = {VMExpr::kVariable, 0, 0, slot, static_cast<uint8_t>(k)};
                    stack[depth++] = {slot, Bc::kVar};
                    p += kTwoWords;
                    continue;
                }
                if (!LocalAccess(w, ref)) return false;
                const int j = localOf(static_cast<int32_t>(ref & Bc::kVarIdMask));
                if (j < 0) return false;
                stack[depth++] = {static_cast<uint8_t>(j), Bc::kVar};
                p += kTwoWords;
                continue;
            }
            // A constant, whatever push wrote it: an int one may be an element's instance.
            VMConstant c;
            uint32_t type;
            if (!NumberConstant(data, len, p, &c, &type) || (type != Bc::kInt && type != Bc::kDouble)) return false;
            const double k = c.value;
            const bool immediate = type == Bc::kInt;
            p = c.after;
            if (e->constCount == VMExpr::kMaxConstants) return false;
            e->slots[VMExpr::kConstBase + e->constCount] = k;
            Item item{static_cast<uint8_t>(VMExpr::kConstBase + e->constCount++), type};
            item.immediate = immediate;
            stack[depth++] = item;
            continue;
        }
        if (w == 0x03250000u) {
            // conv.v.i of a number over an int constant, the instance: an element's index. Its
            // row form may follow: the stride 32000, mul.i.i, push.v j, conv.v.i, add.i.i.
            if (depth < 2 || stack[depth - 1].type != Bc::kVar || !stack[depth - 2].immediate) return false;
            Item index{stack[depth - 1].slot, kIndex};
            index.inst = static_cast<int32_t>(e->slots[stack[depth - 2].slot]);
            depth -= 2;
            p += kOneWord;
            if (int32_t q; RowStride(data, len, p, &q) && q + 2 * kTwoWords <= len &&
                           PlainRead(VM_ReadWord(data + q), VM_ReadWord(data + q + kOneWord)) &&
                           (VM_ReadWord(data + q + kTwoWords) & 0xFFFF0000u) == 0x03250000u &&
                           (VM_ReadWord(data + q + kThreeWords) & 0xFFFF0000u) == 0x08220000u) {
                // j a local, or a variable of self, global or the unspecified instance read
                // into a slot of its own just before the element's step.
                const uint32_t jw = VM_ReadWord(data + q), jref = VM_ReadWord(data + q + kOneWord);
                int j;
                if (Bc::ImmOf(jw) == kInstLocal) {
                    j = localOf(static_cast<int32_t>(jref & Bc::kVarIdMask));
                } else {
                    const int k = variableOf(Bc::ImmOf(jw), jref);
                    if (k < 0 || e->opCount == VMExpr::kMaxOps) return false;
                    j = VMExpr::kTempBase + e->opCount;
                    ops[e->opCount++] = {VMExpr::kVariable, 0, 0, static_cast<uint8_t>(j), static_cast<uint8_t>(k)};
                }
                if (j < 0) return false;
                index.type = kIndex2;
                index.second = static_cast<uint8_t>(j);
                p = q + 2 * kTwoWords;
            }
            stack[depth++] = index;
            continue;
        }
        if (op == Bc::kPop) {
            if ((w & 0xFFFF0000u) != 0x41550000u || p + kTwoWords > len) return false;
            const uint32_t ref = VM_ReadWord(data + p + kOneWord);
            if (w == 0x41550000u && depth == 2 && stack[1].type >= kIndex && stack[0].type == Bc::kVar) {
                // An element written: a[i] := value, a[i, j] := value.
                const int k = arrayOf(stack[1], ref);
                if (k < 0) return false;
                const bool two = stack[1].type == kIndex2;
                return finish({two ? VMExpr::kStoreElement2 : VMExpr::kStoreElement, stack[1].slot, stack[0].slot,
                               two ? stack[1].second : uint8_t(0), static_cast<uint8_t>(k)},
                              p + kTwoWords);
            }
            if (depth != 1 || stack[0].type != Bc::kVar) return false;
            if (PlainRead(0xC0050000u | (w & 0xFFFFu), ref) && Bc::ImmOf(w) != kInstLocal) {
                const int k = variableOf(Bc::ImmOf(w), ref);
                if (k < 0) return false;
                return finish({VMExpr::kStoreVariable, 0, stack[0].slot, 0, static_cast<uint8_t>(k)}, p + kTwoWords);
            }
            if (!LocalAccess(w, ref)) return false;
            const int target = localOf(static_cast<int32_t>(ref & Bc::kVarIdMask));
            if (target < 0) return false;
            return finish({VMExpr::kStore, static_cast<uint8_t>(target), stack[0].slot, 0, 0}, p + kTwoWords);
        }
        if ((w & 0x00FFFFu) != 0 || (op != Bc::kAdd && op != Bc::kSub && op != Bc::kMul && op != Bc::kDiv &&
                                    op != Bc::kRem && op != Bc::kMod))
            return false;
        if (depth < 2 || e->opCount == VMExpr::kMaxOps) return false;
        const Item b = stack[--depth], a = stack[--depth];
        if (a.type >= kIndex || b.type >= kIndex) return false;
        if (Bc::T1Of(w) != b.type || Bc::T2Of(w) != a.type) return false;
        if (a.type == Bc::kInt && b.type == Bc::kInt) return false;  // integer arithmetic of its own
        uint8_t code = op == Bc::kAdd ? VMExpr::kAdd : op == Bc::kSub ? VMExpr::kSub : op == Bc::kMul ? VMExpr::kMul
                     : op == Bc::kDiv ? VMExpr::kDiv : op == Bc::kRem ? VMExpr::kRem : VMExpr::kMod;
        if (code >= VMExpr::kDiv) {
            // An integer divisor is a constant: zero is left to the instructions, which report it.
            if (b.type == Bc::kInt) {
                if (e->slots[b.slot] == 0) return false;
            } else {
                code = static_cast<uint8_t>(code + (VMExpr::kDivChecked - VMExpr::kDiv));
            }
        }
        const uint8_t slot = static_cast<uint8_t>(VMExpr::kTempBase + e->opCount);
        ops[e->opCount++] = {code, a.slot, b.slot, slot, 0};
        stack[depth++] = {slot, (a.type == Bc::kVar || b.type == Bc::kVar) ? Bc::kVar : Bc::kDouble};
        p += kOneWord;
    }
    return false;
}

// Runs a statement's program (see VMExpr) over the kept nodes of its locals: the offset to go
// on at, or -1 when the statement must run by its instructions (which it has not started).
// A function of its own, so that its few values stay in registers.
__attribute__((noinline)) int32_t RunStatement(VMContext& c, VMExpr& e) {
    double* const slots = e.slots;
    const VMExpr::Op* step = e.program;
    ScriptValue* el;  // the element an array step reads or writes
    double value;     // what a store writes
    // The result of the last step, kept in a register for the step after it (the X and Y
    // forms): a slot written and read back at once would wait on the memory's round trip.
    double acc = 0;
    // What the loop's turn uses, read once: the steps' stores could otherwise be taken to
    // change the statement's own fields, which would then be read again on every turn.
    const bool loops = e.loopAt >= 0;
    double* const counter = loops ? &slots[e.loopLocal] : nullptr;
    VariableNode* const counterNode = loops ? e.nodes[e.loopLocal] : nullptr;
    const double loopStep = e.loopStep, loopLimit = e.loopLimit;
    const uint8_t loopOp = e.loopOp;
    const VMExpr::Op* const turn = e.program + e.localCount;
    // The counter is carried from turn to turn in a register (its slot is still written for
    // the steps to read): read back from its slot, a store's round trip through memory on
    // every turn, only where the statement itself stores into it. Until the first turn ends
    // nothing else writes it, so it starts as its node holds it (the load checks the number).
    const bool counterStored = loops && StoredLocal(e) == e.loopLocal;
    double count = loops ? counterNode->value.val : 0;
    // The stored local, where the turn's first step takes it from the register: the first
    // turn finds it there too, as its node holds it (which its load checks).
    if (const int j = CarriedLocal(e); j >= 0) acc = e.nodes[j]->value.val;
    // The nodes of the statement's arrays and plain variables, found once a run: between the
    // turns of its loop nothing runs but the statement, which frees no node and keeps self.
    VariableNode* found[VMExpr::kMaxArrays] = {};
    auto node = [&](int k) {
        if (!found[k]) found[k] = NodeOf(c, e.arrays[k]);
        return found[k];
    };
#if defined(__GNUC__)
    // Each step jumps straight to the next one, as the handlers do (and, built by GCC, with the
    // handlers' options that keep those jumps apart: see VM_Exec.cpp).
    static const void* const kSteps[] = {
        &&x_Load, &&x_Add, &&x_Sub, &&x_Mul, &&x_Div, &&x_Rem, &&x_Mod, &&x_DivChecked, &&x_RemChecked,
        &&x_ModChecked, &&x_Element, &&x_Element2, &&x_Store, &&x_StoreElement, &&x_StoreElement2, &&x_Variable,
        &&x_StoreVariable, &&x_AddX, &&x_SubX, &&x_SubY, &&x_MulX, &&x_DivX, &&x_DivY, &&x_RemX, &&x_RemY,
        &&x_ModX, &&x_DivCheckedX, &&x_DivCheckedY, &&x_RemCheckedX, &&x_RemCheckedY, &&x_ModCheckedX,
        &&x_ModCheckedY, &&x_ElementX, &&x_Element2X, &&x_StoreX, &&x_StoreElementX, &&x_StoreElement2X,
        &&x_StoreVariableX};
    static_assert(VMExpr::kStoreVariable == 16 && VMExpr::kStoreVariableX == 37, "the table follows the step codes");
#define TAV_STEP(label, code) case code: label:
#define TAV_STEP_NEXT() goto* kSteps[(++step)->code]
#define TAV_STEP_AGAIN() goto* kSteps[step->code]
#else
#define TAV_STEP(label, code) case code:
#define TAV_STEP_NEXT() { ++step; continue; }
#define TAV_STEP_AGAIN() continue
#endif
// An operator step in its three forms: both operands from slots, a from the register, b from
// the register. Its result goes to its slot and to the register.
#define TAV_OPERANDS_S slots[step->a], slots[step->b]
#define TAV_OPERANDS_X acc, slots[step->b]
#define TAV_OPERANDS_Y slots[step->a], acc
#define TAV_ARITH_BY(name, form, expr)                               \
    TAV_STEP(x_##name, VMExpr::k##name) {                            \
        const double x[2] = {TAV_OPERANDS_##form};                   \
        acc = slots[step->d] = (expr);                               \
        TAV_STEP_NEXT();                                             \
    }
#define TAV_ARITH(name, form, op) TAV_ARITH_BY(name, form, Arith<op>(x[0], x[1]))
#define TAV_STORE(name, then)                                        \
    TAV_STEP(x_##name, VMExpr::k##name)                              \
        value = slots[step->b];                                      \
        goto then;                                                   \
    TAV_STEP(x_##name##X, VMExpr::k##name##X)                        \
        value = acc;                                                 \
        goto then;
#define TAV_CHECKED(name, form, op)                                  \
    TAV_STEP(x_##name, VMExpr::k##name) {                            \
        const double x[2] = {TAV_OPERANDS_##form};                   \
        if (DivisorIsZero(x[1])) return -1;                          \
        acc = slots[step->d] = Arith<op>(x[0], x[1]);                \
        TAV_STEP_NEXT();                                             \
    }
    for (;;) {
        switch (step->code) {
            TAV_STEP(x_Load, VMExpr::kLoad) {
                const VariableNode* n = e.nodes[step->a];
                if (!PlainNumber(n->value)) return -1;
                slots[step->d] = n->value.val;
                TAV_STEP_NEXT();
            }
            TAV_ARITH(Add, S, Bc::kAdd)
            TAV_ARITH(AddX, X, Bc::kAdd)
            TAV_ARITH(Sub, S, Bc::kSub)
            TAV_ARITH(SubX, X, Bc::kSub)
            TAV_ARITH(SubY, Y, Bc::kSub)
            TAV_ARITH(Mul, S, Bc::kMul)
            TAV_ARITH(MulX, X, Bc::kMul)
            TAV_ARITH(Div, S, Bc::kDiv)
            TAV_ARITH(DivX, X, Bc::kDiv)
            TAV_ARITH(DivY, Y, Bc::kDiv)
            TAV_CHECKED(DivChecked, S, Bc::kDiv)
            TAV_CHECKED(DivCheckedX, X, Bc::kDiv)
            TAV_CHECKED(DivCheckedY, Y, Bc::kDiv)
            TAV_ARITH(Rem, S, Bc::kRem)
            TAV_ARITH(RemX, X, Bc::kRem)
            TAV_ARITH(RemY, Y, Bc::kRem)
            TAV_CHECKED(RemChecked, S, Bc::kRem)
            TAV_CHECKED(RemCheckedX, X, Bc::kRem)
            TAV_CHECKED(RemCheckedY, Y, Bc::kRem)
            TAV_CHECKED(ModChecked, S, Bc::kMod)
            TAV_CHECKED(ModCheckedX, X, Bc::kMod)
            TAV_CHECKED(ModCheckedY, Y, Bc::kMod)
            // Unchecked, the divisor is an integer constant other than 0 (see the decoding).
            TAV_ARITH_BY(Mod, S, RemainderByWhole(x[0], static_cast<int64_t>(x[1])))
            TAV_ARITH_BY(ModX, X, RemainderByWhole(x[0], static_cast<int64_t>(x[1])))
            TAV_STEP(x_Element, VMExpr::kElement)
                el = ElementOf(node(step->array), slots[step->a], false, 0, false);
                goto elementRead;
            TAV_STEP(x_ElementX, VMExpr::kElementX)
                el = ElementOf(node(step->array), acc, false, 0, false);
                goto elementRead;
            TAV_STEP(x_Element2, VMExpr::kElement2)
                el = ElementOf(node(step->array), slots[step->a], true, slots[step->b], false);
                goto elementRead;
            TAV_STEP(x_Element2X, VMExpr::kElement2X)
                el = ElementOf(node(step->array), acc, true, slots[step->b], false);
            elementRead:
                if (!el || !PlainNumber(*el)) return -1;
                acc = slots[step->d] = el->val;
                TAV_STEP_NEXT();
            TAV_STEP(x_Variable, VMExpr::kVariable) {
                const VariableNode* n = node(step->array);
                if (!n || !PlainNumber(n->value)) return -1;
                acc = slots[step->d] = n->value.val;
                TAV_STEP_NEXT();
            }
            // The stores, each in its two forms: the value from its slot, or from the register.
            TAV_STORE(StoreElement, storeElement)
            TAV_STORE(StoreElement2, storeElement2)
            TAV_STORE(StoreVariable, storeVariable)
            TAV_STORE(Store, storeLocal)
            storeElement:
                el = ElementOf(node(step->array), slots[step->a], false, 0, true);
                goto elementWrite;
            storeElement2:
                el = ElementOf(node(step->array), slots[step->a], true, slots[step->d], true);
            elementWrite:
                if (!el || el->str) return -1;
                el->kind = VALUE_REAL;
                el->val = value;
                goto stored;
            storeVariable: {
                VariableNode* n = node(step->array);
                if (!n || n->value.str) return -1;
                n->value.kind = VALUE_REAL;
                n->value.val = value;
                goto stored;
            }
            storeLocal: {
                VariableNode* n = e.nodes[step->a];
                n->value.kind = VALUE_REAL;
                n->value.val = value;
                slots[step->a] = value;  // the local's slot, for the loop's next turn
            }
            stored:
                Variable_IndexError = 0;
                if (loops) goto loop;
                return e.next;
            default: return -1;
        }
    loop: {
        // The step and test of the loop this statement is the body of. Its locals were
        // loaded as numbers this turn and only the statement and the step write any of them,
        // both numbers: the next turn starts with the slots as they stand, past the loads.
        if (__builtin_expect(counterStored, 0)) count = *counter;
        const double stepped = Arith<Bc::kAdd>(count, loopStep);
        counterNode->value.val = stepped;
        if (!CompareWithin(loopOp, stepped - loopLimit)) return e.loopExit;
        *counter = count = stepped;
        acc = value;  // the value stored, for a turn whose first step takes it from here
        step = turn;
        TAV_STEP_AGAIN();
    }
    }
#undef TAV_STEP
#undef TAV_STEP_NEXT
#undef TAV_STEP_AGAIN
#undef TAV_OPERANDS_S
#undef TAV_OPERANDS_X
#undef TAV_OPERANDS_Y
#undef TAV_ARITH
#undef TAV_ARITH_BY
#undef TAV_CHECKED
#undef TAV_STORE
    return -1;
}

}  // namespace vmc
