// Shared by the VM's own sources: the run state, the stack layout and the handlers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Code/Bytecode.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Number.h"

// The value stack grows downward in 8-byte slots. A parallel byte per slot says what the
// slot holds, so that strings and `with` lists left behind by exit, ret or an error can be
// released, and so that no instruction can take one kind of slot for another.
enum : uint8_t {
    kTagNum = 0,      // a scalar: double, float, int, int64 or boolean
    kTagStr = 1,      // a text block owned by the stack (or null)
    kTagVal = 2,      // first slot of a ScriptValue
    kTagValTail = 3,  // the other slots of a ScriptValue
    kTagWith = 4,     // first slot of a `with` frame
    kTagCall = 5,     // first slot of a script call frame
    kTagFrame = 6,    // the other slots of either frame
};

constexpr uint32_t kValSize = sizeof(ScriptValue);
static_assert(kValSize % Bc::kSlot == 0, "values take whole slots");

// The stack's room is tested before every instruction. A handler that does several at once
// asks, before it starts, for the room the deepest of the pushes it stands for would take
// below the top (tested when its instruction's turn came), and when the stack is that short it
// runs its first instruction alone. A run of two operands and an operator (a variable and a
// constant made a value, two values, an element's index and its instance) goes at most two
// values deep; asking for more than a run needs only sends it the long way near the limit.
constexpr int64_t kFusedRoom = 2 * static_cast<int64_t>(kValSize);
constexpr uint32_t kValSlots = kValSize / Bc::kSlot;

struct VMWithFrame {
    CInstance* savedSelf;
    CInstance* savedOther;
    CInstance** list;   // memory-manager block, instances still to visit (taken from the end)
    int64_t remaining;  // entries of list not yet visited
};
static_assert(sizeof(VMWithFrame) % Bc::kSlot == 0, "frames take whole slots");

// What a script call keeps of its caller's run and its return puts back: the same fields in
// the context and in the frame (the locals only when the callee takes a list of its own; the
// instances never: a call keeps its caller's, and only a `with` changes them, which gives them
// back when it ends or when the script returns from inside it, see ReleaseCallee). `unit` is what the error report and the
// breakpoints show of the running code (its debug pairs, source and name): a record that
// outlives every frame pointing at it, so that a call saves one pointer for the three.
#define TAV_VM_UNIT_FIELDS                 \
    const VMBuffer* code = nullptr;        \
    const VMScriptInfo* unit = nullptr;    \
    CVariableList* locals = nullptr;       \
    uint64_t localsStamp = 0;  /* the stamp of locals (see VMSite) */

struct VMCallFrame {
    int32_t pc;
    int32_t spareLine;     // unused (see spare)
    int32_t floorAbove;    // the caller's frame top, as a distance above this frame (the block
                           // may move as it grows, but never the distance between the two)
    int16_t argCount;      // the caller's argument_count (at most the sixteen registers)
    uint8_t savedHigh;     // the caller's registers kept in args: those below this mark
    uint8_t ownsLocals;    // 1 when the callee took a locals list of its own (see usesLocals)
    TAV_VM_UNIT_FIELDS
    const void* spare[4];  // unused: keeps the frame's size (see below)
    ScriptValue args[kMaxArguments];  // only the first savedHigh are meaningful
};
// A frame always takes its whole size on the stack, whatever part of it a call writes: the
// depth at which recursion runs out of stack is the game's to see. Only its first slot is
// tagged for certain (kTagCall); its other slots lie above the callee's floor, where no
// instruction and no release looks, and may keep whatever tags they had.
static_assert(sizeof(VMCallFrame) % Bc::kSlot == 0, "frames take whole slots");
static_assert(sizeof(VMCallFrame) == 80 + kMaxArguments * sizeof(ScriptValue),
              "the frame's size sets how deep recursion goes before the stack overflows");

struct VMContext {
    uint8_t* block = nullptr;  // the stack block
    uint8_t* tags = nullptr;   // one byte per slot of the block
    int64_t stackSize = 0;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    TAV_VM_UNIT_FIELDS
    uint8_t* floor = nullptr;  // frame top: values of the running code lie in [sp, floor)
    int32_t line = -1;  // the line a breakpoint check found (see VM_CheckBreakpoints)
    int32_t pc = 0;
    int32_t callDepth = 0;
    uint32_t word = 0;  // the current instruction
    bool error = false;

    uint8_t* End() const { return block + stackSize; }
    uint8_t* Tag(const uint8_t* p) const { return tags + ((p - block) >> 3); }
};
#undef TAV_VM_UNIT_FIELDS
inline uint32_t VM_ReadWord(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// Raises a VM error: the report (or, when silent, the pending error) and ctx->error.
void VM_Error(VMContext* ctx, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Stack helpers.
inline bool VM_Has(const VMContext& c, const uint8_t* sp, uint64_t bytes) {
    return static_cast<uint64_t>(c.floor - sp) >= bytes;
}
inline void VM_TagScalar(VMContext& c, uint8_t* p) { *c.Tag(p) = kTagNum; }
inline void VM_TagValue(VMContext& c, uint8_t* p) {
    uint8_t* t = c.Tag(p);
    t[0] = kTagVal;
    for (uint32_t i = 1; i < kValSlots; ++i) t[i] = kTagValTail;
}
inline bool VM_IsTag(const VMContext& c, const uint8_t* p, uint8_t tag) { return *c.Tag(p) == tag; }

// The stack size of a value of this type, 0 for a type that has no stack form.
inline uint32_t VM_StackSize(uint32_t type) {
    switch (type) {
        case Bc::kDouble:
        case Bc::kFloat:
        case Bc::kInt:
        case Bc::kLong:
        case Bc::kBool:
        case Bc::kString:
            return Bc::kSlot;
        case Bc::kVar:
            return kValSize;
        default:
            return 0;
    }
}

// Frees what a range of slots owns: strings, the strings of values and `with` lists.
void VM_ReleaseRange(VMContext& c, uint8_t* from, uint8_t* to);

// Operator handlers: (context, stack top) -> new stack top, null after an error.
uint8_t* VM_DoBinary(VMContext& c, uint8_t* sp, uint32_t op);
uint8_t* VM_DoNeg(VMContext& c, uint8_t* sp);
uint8_t* VM_DoNot(VMContext& c, uint8_t* sp);
uint8_t* VM_DoSet(VMContext& c, uint8_t* sp, uint32_t op);
uint8_t* VM_DoConv(VMContext& c, uint8_t* sp);

// Entries of the breakpoint table (read before every instruction).
extern int32_t g_VMBreakpointCount;

// Runs the break hook for every enabled breakpoint on the current line.
void VM_CheckBreakpoints(VMContext& c);

// Text helpers shared with the listing.
char* VM_NewText(const char* text, int64_t len);

// The run state shared by the VM's sources (defined with the loop).
namespace vmc {

// Instruction lengths, which the translator recognises sequences by and every handler steps
// over them by: an instruction of one word (an operator, conv, push.e, a branch, whose offset
// counts words), one with a word of operand (push.v, pop.v, push.i, push.s, call.i), and one
// with eight bytes of operand (push.d, push.l).
constexpr int32_t kOneWord = 4;
constexpr int32_t kTwoWords = 8;
constexpr int32_t kThreeWords = 12;
extern VMHooks g_hooks;
extern bool g_trace;
extern bool g_silent;
extern VariableInstanceAccess g_access;
extern int32_t g_nesting;
extern CVariableList** g_pool;
extern int32_t g_poolSize;
extern int32_t g_poolDepth;
// The stamp of each depth's locals, new each time the list is taken (and so cleared): a node
// kept under a stamp is one of that list's nodes, which live until the list is cleared.
extern uint64_t* g_poolStamp;
extern uint64_t g_lastStamp;

// What the instructions right after a built-in's call (kHCallBuiltin) do with its result, kept
// in the decoded byte after the call's handler when the code is checked, so that the call ends
// their way at once: pushed (nothing kept), dropped by popz.v, or added by the add.v.v of a
// kHAddPop whose pop stores into a local or into another plain variable.
enum : uint8_t { kResultPushed = 0, kResultDropped, kResultAddedLocal, kResultAdded };
inline uint8_t ResultUseAt(const uint8_t* dec, int32_t callAt) { return dec[callAt + 1]; }

// A real without a text, the one form of a number the short roads take: its kind and text
// asked in one test.
TAV_VM_INLINE bool PlainNumber(const ScriptValue& v) {
    static_assert(VALUE_REAL == 0, "a real's kind is zero");
    return (static_cast<uintptr_t>(static_cast<uint32_t>(v.kind)) | reinterpret_cast<uintptr_t>(v.str)) == 0;
}
}  // namespace vmc
