// The dispatch loop's call and return handlers, as routines. Each does what its sequence does
// and answers where the loop goes on: a position in the code it is running, or one of the
// roads below. They are inlined into the loop, which keeps the stack pointer and the room
// limit in registers, so they take those by reference.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Builtin.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Internal.h"
#include "Files/Code/VM_Pure.h"
#include "Files/Code/VM_Translate.h"
#include "Files/Code/VM_Variable.h"

namespace vmc {

// Where the loop goes on when it is not a position of the running code.
enum : int32_t {
    kGoGeneral = -1,        // the general code runs the instruction
    kGoPushFirst = -2,      // the sequence's first push runs alone (kHPushLocal)
    kGoArgumentAlone = -3,  // argumentn, the constant and the operator, the call on its own turn
    kGoSwitched = -4,       // into a script or back: the code, its floor and the position are the context's
    kGoDone = -5,           // the end of the outermost unit
    kGoFail = -6,           // the run is abandoned
    kGoRechecked = -7,      // on at the context's position, after code that may have set breakpoints or the trace
};

// Where an out-of-line routine leaves the loop: the position (or road) and the stack pointer.
struct VMNext {
    int32_t pc;
    uint8_t* sp;
};

// A position in the code, never negative. Said so to the compiler, the loop's test of a
// routine's answer for a road folds away on the ends that answer a position past it.
TAV_VM_INLINE int32_t Position(int32_t pc) {
    if (pc < 0) __builtin_unreachable();
    return pc;
}

// The limit the loop's head tests the stack pointer against: the stack running low, and
// breakpoints to look at or a trace to print (then set so that the test always fails).
TAV_VM_INLINE uintptr_t SlowLimit(const Regs& r, bool breakpoints) {
    return breakpoints || g_trace ? UINTPTR_MAX : reinterpret_cast<uintptr_t>(r.block) + 1024;
}
// Whether `bytes` below top pass that test: the room the loop's head would let pushes have.
TAV_VM_INLINE bool RoomFor(const uint8_t* top, int64_t bytes, uintptr_t slow) {
    return reinterpret_cast<uintptr_t>(top) - static_cast<uintptr_t>(bytes) >= slow;
}

// The end of the code: a script's returns 0 to its caller; the outermost unit's ends the run.
TAV_VM_INLINE int32_t EndOfCode(VMContext& c, uint8_t*& sp, int32_t pc) {
    c.pc = pc;
    if (c.callDepth == 0) return kGoDone;
    ScriptValue zero{};
    sp = ReturnFromScript(c, sp, &zero);
    return kGoSwitched;
}

// A call's result that is a real without a text, pc the caller's next: a store into a local
// that holds no text takes it as it is, as the pop of the pushed result would (on its own turn
// when a breakpoint, the trace or a low stack wants the loop's head between the two: the pop's
// turn would find the result pushed); otherwise it is pushed.
TAV_VM_INLINE int32_t ReturnedReal(VMContext& c, const Regs& r, uint8_t*& sp, VMSite* sites, const uint8_t* dec,
                                   const uint8_t* words, int32_t pc, double value, uintptr_t slow) {
    pc = Position(pc);
    if (dec[static_cast<uint32_t>(pc)] == kHPopLocal && RoomFor(sp, kValSize, slow)) {
        if (VariableNode* n = LocalNode(c, sites, dec, words, pc); n && !n->value.str) {
            Variable_IndexError = 0;
            n->value.kind = VALUE_REAL;
            n->value.val = value;
            return pc + kTwoWords;
        }
    }
    sp -= kValSize;
    StoreNumber(sp, VALUE_REAL, value);
    TagValueAt(r, sp);
    return pc;
}

// ret.v with a value on top (its handler has just pushed it when it comes straight here),
// inside a script: back into the caller with the value.
TAV_VM_INLINE int32_t ReturnPushed(VMContext& c, const Regs& r, uint8_t*& sp, uintptr_t slow) {
    if (c.callDepth == 0) return kGoGeneral;
    // The value moves slot by slot: it was most likely written so an instant ago.
    ScriptValue v;
    uint8_t* vs = reinterpret_cast<uint8_t*>(&v);
    for (uint32_t i = 0; i < kValSlots; ++i) std::memcpy(vs + i * Bc::kSlot, sp + i * Bc::kSlot, Bc::kSlot);
    sp = LeaveScript(c, sp + kValSize, nullptr) - kValSize;
    // The caller's code is read before the value's stores, which could be taken to change it.
    const VMBuffer* code = c.code;
    const uint8_t* dec = code->decoded.data();
    const int32_t pc = c.pc;
    // A real stored into a local next takes the road of the calls that return one.
    if (dec[static_cast<uint32_t>(pc)] == kHPopLocal && PlainNumber(v)) {
        sp += kValSize;
        c.pc = ReturnedReal(c, r, sp, code->sites.data(), dec, code->data, pc, v.val, slow);
        return kGoSwitched;
    }
    for (uint32_t i = 0; i < kValSlots; ++i) std::memcpy(sp + i * Bc::kSlot, vs + i * Bc::kSlot, Bc::kSlot);
    TagValueAt(r, sp);
    return kGoSwitched;
}

// call.i of a script, its arguments values on the stack: a pure script is worked out at once,
// any other entered. The general call prints the trace line and words the errors.
TAV_VM_INLINE int32_t CallScript(VMContext& c, const Regs& r, uint8_t*& sp, VMSite* sites, const uint8_t* dec,
                                 const uint8_t* words, int32_t at, bool breakpoints, uintptr_t slow) {
    const int32_t n = Bc::ImmOf(VM_ReadWord(words + at));
    const int32_t f = static_cast<int32_t>(VM_ReadWord(words + at + kOneWord));
    const VMScriptInfo* known = CallableScriptAt(c.code->constants[ConstantNumber(dec, at)], f);
    if (!known || g_trace) return kGoGeneral;
    // A breakpoint could stop in the script's own code: it is then run whole.
    if (known->code->pure.found && !breakpoints) {
        double res;
        if (CallPure(c, r, sp, known->code, n, &res)) return ReturnedReal(c, r, sp, sites, dec, words, at + kTwoWords, res, slow);
        // Finding the scripts it reaches may have grown the table of look-ups.
        known = CallableScript(f);
    }
    if (!known || !ArgumentValues(r, sp, n)) return kGoGeneral;
    uint8_t* fp = EnterScript(c, r, sp, n, *known, at + kTwoWords);
    if (!fp) return kGoGeneral;
    sp = fp;
    return kGoSwitched;
}

// A script's call whose arguments are all pushes of locals holding numbers: the numbers go
// straight into the registers, as the pushes and the call would put them; otherwise the first
// push runs alone. The pushes must find the room the loop's head would let them have without
// growing the stack (a test that breakpoints also fail, which could stop between them); the
// general call prints the trace line.
TAV_VM_INLINE int32_t CallLocals(VMContext& c, const Regs& r, uint8_t*& sp, VMSite* sites, const uint8_t* dec,
                                 const uint8_t* words, int32_t at, uintptr_t slow) {
    const int32_t m = dec[static_cast<uint32_t>(at) + 1];
    const int32_t callAt = at + kTwoWords * m;
    uint8_t* pushed = sp - static_cast<int64_t>(m) * kValSize;
    // (The call keeps its script at its site, unless the table of sites was full.)
    if (reinterpret_cast<uintptr_t>(pushed) < slow || g_trace || dec[static_cast<uint32_t>(callAt)] != kHCallScript)
        return kGoPushFirst;
    VMConstant& site = c.code->constants[ConstantNumber(dec, callAt)];
    const int32_t f = static_cast<int32_t>(VM_ReadWord(words + callAt + kOneWord));
    const VMScriptInfo* known = CallableScriptAt(site, f);
    if (!known) return kGoPushFirst;
    double a[kMaxArguments];
    // The last pushed is the first argument; the one or two of most calls are read without a loop.
    if (const VariableNode* node = NumberLocal(c, sites, dec, words, at)) a[m - 1] = node->value.val;
    else return kGoPushFirst;
    if (m > 1) {
        if (const VariableNode* node = NumberLocal(c, sites, dec, words, at + kTwoWords)) a[m - 2] = node->value.val;
        else return kGoPushFirst;
        if (m > 2 && !NumberLocalsInto(c, sites, dec, words, at, m, a)) return kGoPushFirst;
    }
    if (known->code->pure.found) {
        if (const int32_t read = known->code->pure.argumentsRead; read > m) std::fill(a + m, a + read, 0.0);
        double res;
        if (RunPureCall(known->code, reinterpret_cast<const uint8_t*>(a), sizeof(double),
                        (c.End() - pushed) + static_cast<int64_t>(sizeof(VMCallFrame)), &res)) {
            Variable_IndexError = 0;  // as the pushes leave it
            return ReturnedReal(c, r, sp, sites, dec, words, callAt + kTwoWords, res, slow);
        }
        // Finding the scripts it reaches may have grown the table of look-ups.
        known = CallableScript(f);
        if (!known) return kGoPushFirst;
    }
    uint8_t* fp = EnterScriptWith(c, r, pushed, a, m, *known, callAt + kTwoWords);
    if (!fp) return g_CodeAbandon ? kGoFail : kGoPushFirst;  // the callee's locals were refused
    Variable_IndexError = 0;  // as the pushes leave it
    sp = fp;
    return kGoSwitched;
}

// f(argumentn op k): the result goes straight into the register, as its push and the call would
// put it, when the register holds a real number, the pushes would find their room without the
// stack growing (a test that breakpoints also fail) and the script's code is there to run;
// otherwise the three instructions as kHArgumentConstant takes them, the call on its own turn.
template <uint32_t Op>
TAV_VM_INLINE int32_t ArgumentCall(VMContext& c, const Regs& r, uint8_t*& sp, const uint8_t* dec, const uint8_t* words,
                                   int32_t at, uintptr_t slow) {
    const ScriptValue& a = g_Arguments[ArgumentRegisterAt(dec, at)];
    if (!PlainNumber(a) || !RoomFor(sp, kFusedRoom, slow) || g_trace) return kGoArgumentAlone;
    VMConstant& kept = c.code->constants[ConstantNumber(dec, at)];
    const VMScriptInfo* known = CallableScriptAt(kept, static_cast<int32_t>(VM_ReadWord(words + kept.after + 2 * kOneWord)));
    if (!known || known->code->pure.found) return kGoArgumentAlone;  // a pure one takes its own road
    const double res = Arith<Op>(a.val, kept.value);
    uint8_t* fp = EnterScriptWith(c, r, sp - kValSize, &res, 1, *known, kept.after + kOperatorCallBytes);
    if (!fp) return g_CodeAbandon ? kGoFail : kGoArgumentAlone;  // the callee's locals were refused
    sp = fp;
    return kGoSwitched;
}

// A built-in called with its n arguments where they lie at sp, pc just past the call (whose
// decoded byte says how its result is used); the arguments from `texts` on may hold texts,
// and belowNumber says the call's own pushes left a number below them.
TAV_VM_INLINE VMNext CallBuiltinAt(VMContext& c, const Regs& r, uint8_t* sp, VMSite* sites, const uint8_t* dec,
                                   const uint8_t* words, int32_t pc, BuiltinRoutine builtin, int32_t n, int32_t texts,
                                   bool belowNumber) {
    pc = Position(pc);
    c.pc = pc;
    // Preset to real 0 by three stores (a cleared block would be a slow string store).
    ScriptValue result;
    StoreNumber(reinterpret_cast<uint8_t*>(&result), VALUE_REAL, 0.0);
    ScriptValue* args = reinterpret_cast<ScriptValue*>(sp);
    builtin(&result, c.self, c.other, n, args);
    RegistersUnknown();
    // Read back where it was left for the built-in rather than held across its call.
    pc = Position(c.pc);
    // The arguments go, with the texts they hold: most hold none, and asking all of them at
    // once keeps the freeing call off the common road.
    if (AnyText(args + texts, n - texts)) FreeArgumentTexts(args, n);
    sp += static_cast<int64_t>(n) * kValSize;
    // The rare ends asked at once: the run abandoned (see Code_Error.h), or breakpoints or the
    // trace turned on by code the built-in ran (neither was on, or the call would not be
    // here). The result is pushed as it is.
    if (__builtin_expect(g_CodeAbandon | g_trace | (g_VMBreakpointCount > 0), 0)) {
        sp -= kValSize;
        PushResult(r, sp, result);
        return {g_CodeAbandon ? kGoFail : kGoRechecked, sp};
    }
    // A statement's call (popz.v next) drops the result at once instead of pushing it for the
    // popz; a number added to the value below and stored (add.v.v, pop.v.v next) goes
    // straight into its variable.
    if (const uint8_t use = ResultUseAt(dec, pc - kTwoWords); use != kResultPushed) {
        if (use == kResultDropped) {
            if (result.str) MEM_FREE(result.str);
            return {pc + kOneWord, sp};
        }
        if (AddResultInto(c, r, sp, sites, dec, words, pc, result, belowNumber, use == kResultAddedLocal))
            return {pc + kOperatorPopBytes, sp};
    }
    sp -= kValSize;
    PushResult(r, sp, result);
    return {pc, sp};
}
// kHCallBuiltin: a built-in taking exactly the arguments given, called with them where they
// lie; the general call prints the trace line and words the errors. (Its argument count was
// held against the built-in's when it was decoded.)
// kHCallBuiltinLocals: m pushes of locals holding numbers, then such a call: their values go
// straight from the locals to where the pushes would put them, as the pushes leave everything
// else; otherwise the first push runs alone. The last pushes are the call's first arguments;
// pushes beyond the call's count (`s += f(i)` pushes s first) stay on the stack as values. The
// values need the stack room the loop's head would let the pushes have without growing it
// (asked for the most a call takes, in one compare).
// Each handler has its own copy of the call: shared, the handler was tested again inside and
// the first argument that may hold a text and the number below were no longer constants for
// kHCallBuiltin, some 8 instructions more on every call.
template <uint32_t Handler>
TAV_VM_INLINE int32_t CallBuiltin(VMContext& c, const Regs& r, uint8_t*& sp, VMSite* sites,
                                  const uint8_t* dec, const uint8_t* words, int32_t at, uintptr_t slow) {
    int32_t n, pc, texts = 0;
    bool belowNumber = false;
    BuiltinRoutine builtin;
    if constexpr (Handler == kHCallBuiltin) {
        n = Bc::ImmOf(VM_ReadWord(words + at));
        // (Without arguments, the result's push goes below where the call began.)
        if (!RoomFor(sp, kValSize, slow) || !ArgumentValues(c, sp, n)) return kGoGeneral;
        builtin = Code_Function_Routine(static_cast<int32_t>(VM_ReadWord(words + at + kOneWord)));
        if (!builtin) return kGoGeneral;
        pc = at + kTwoWords;
    } else {
        const int32_t m = dec[static_cast<uint32_t>(at) + 1];
        const int32_t callAt = at + kTwoWords * m;
        if (!RoomFor(sp, kMaxArguments * kValSize, slow)) return kGoPushFirst;
        n = Bc::ImmOf(VM_ReadWord(words + callAt));
        // All arguments locals, the common case: nothing on the stack to check.
        if (n > m && !ArgumentValues(r, sp, n - m)) return kGoPushFirst;
        builtin = Code_Function_Routine(static_cast<int32_t>(VM_ReadWord(words + callAt + kOneWord)));
        if (!builtin) return kGoPushFirst;
        // The pushes' sites follow the first one's, their nodes kept under one stamp.
        VMSite* kept = CallSites(c, sites, dec, words, at, m);
        if (!kept || !NumbersBelow(kept, sp, m)) return kGoPushFirst;
        // The pushes that are no arguments become the stack values they would.
        belowNumber = m > n;
        if (belowNumber) TagValuesBelow(r, sp, m - n);
        Variable_IndexError = 0;
        sp -= static_cast<int64_t>(m) * kValSize;
        // The first arguments are the locals' numbers: no text to free there.
        texts = std::min(m, n);
        pc = callAt + kTwoWords;
    }
    const VMNext next = CallBuiltinAt(c, r, sp, sites, dec, words, pc, builtin, n, texts, belowNumber);
    sp = next.sp;
    return next.pc;
}

// `x = y + f(a, ...)`: the pushes of kHCallBuiltinLocals, the first of them y, then the call,
// add.v.v and pop.v.v into the local x. y's number is kept aside for the add and the call takes
// the other m - 1; the result goes straight into x. Where the add and the pop must run
// themselves, or the call ended the rare way, y and the result are pushed as the instructions
// leave them; otherwise the first push runs alone.
TAV_VM_INLINE VMNext AddBuiltinLocalsAt(VMContext& c, const Regs& r, uint8_t* sp, VMSite* sites, const uint8_t* dec,
                                        const uint8_t* words, int32_t at) {
    const int32_t m = dec[static_cast<uint32_t>(at) + 1];
    const int32_t callAt = at + kTwoWords * m;
    const BuiltinRoutine builtin = Code_Function_Routine(static_cast<int32_t>(VM_ReadWord(words + callAt + kOneWord)));
    if (!builtin) return {kGoPushFirst, sp};
    VMSite* kept = CallSites(c, sites, dec, words, at, m);
    if (!kept) return {kGoPushFirst, sp};
    const ScriptValue& y = kept->node->value;
    if (!PlainNumber(y) || !NumbersBelow(kept + 1, sp - kValSize, m - 1)) return {kGoPushFirst, sp};
    const double base = y.val;
    Variable_IndexError = 0;
    int32_t pc = Position(callAt + kTwoWords);
    c.pc = pc;
    ScriptValue result;
    StoreNumber(reinterpret_cast<uint8_t*>(&result), VALUE_REAL, 0.0);
    builtin(&result, c.self, c.other, m - 1, reinterpret_cast<ScriptValue*>(sp - static_cast<int64_t>(m) * kValSize));
    RegistersUnknown();
    pc = Position(c.pc);  // (as CallBuiltinAt reads it)
    // (The arguments were the locals' numbers: no text to free.)
    const bool rare = __builtin_expect(g_CodeAbandon | g_trace | (g_VMBreakpointCount > 0), 0);
    if (!rare && PlainNumber(result)) {
        if (VariableNode* x = LocalNode(c, sites, dec, words, pc + kOneWord); x && !x->value.str) {
            x->value.kind = VALUE_REAL;
            x->value.val = Arith<Bc::kAdd>(base, result.val);
            Variable_IndexError = 0;
            return {pc + kOperatorPopBytes, sp};
        }
    }
    sp -= kValSize;
    StoreNumber(sp, VALUE_REAL, base);
    TagValueAt(r, sp);
    sp -= kValSize;
    PushResult(r, sp, result);
    if (rare) return {g_CodeAbandon ? kGoFail : kGoRechecked, sp};
    return {pc, sp};
}
// With the room the loop's head would let the pushes have.
TAV_VM_INLINE int32_t AddBuiltinLocals(VMContext& c, const Regs& r, uint8_t*& sp, VMSite* sites, const uint8_t* dec,
                                       const uint8_t* words, int32_t at, uintptr_t slow) {
    if (!RoomFor(sp, kMaxArguments * kValSize, slow)) return kGoPushFirst;
    const VMNext next = AddBuiltinLocalsAt(c, r, sp, sites, dec, words, at);
    sp = next.sp;
    return next.pc;
}

// A built-in keeping to its arguments, called with them where they lie (see VMBuiltinCall).
// The pushes run one by one where a breakpoint may stop between them, for the trace line, and
// where they would grow the stack.
TAV_VM_INLINE int32_t CallBuiltinArgs(VMContext& c, uint8_t*& sp, VMSite* sites, const uint8_t* dec, const uint8_t* words,
                                      int32_t at, uintptr_t slow) {
    const VMBuiltinCall& call = c.code->builtinCalls[ConstantNumber(dec, at)];
    if (!RoomFor(sp, static_cast<int64_t>(call.argc + 1) * kValSize, slow)) return kGoGeneral;
    c.pc = call.next;
    if (!CallWithArgumentsInPlace(c, sp, sites, dec, words, call)) return kGoGeneral;
    RegistersUnknown();
    if (g_CodeAbandon) return kGoFail;  // see Code_Error.h
    return call.next;
}

}  // namespace vmc
