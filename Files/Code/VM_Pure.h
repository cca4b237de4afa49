// Scripts that only work with numbers, run on plain numbers without frames (see VMPure).
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Internal.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Object/Instance.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace vmc {

// Whether every script the pure code can reach is pure too, its calls' callees found: known
// for the script table as it is now.
bool FindPureCallees(const VMBuffer* root);

TAV_VM_INLINE bool PureReady(const VMBuffer* root) {
    return root->pure.readyEpoch == g_ScriptEpoch || FindPureCallees(root);
}

// A pure op's operator (add, sub or mul) on two numbers.
TAV_VM_INLINE double Apply(uint32_t op, double l, double r) {
    return op == VMPure::kAdd ? Arith<Bc::kAdd>(l, r) : op == VMPure::kSub ? Arith<Bc::kSub>(l, r) : Arith<Bc::kMul>(l, r);
}

// Argument `id` of a pure call; false past the registers the code was found to read (the
// table changed since: the call is then made the usual way).
TAV_VM_INLINE bool ReadArgument(int32_t id, const uint8_t* args, size_t stride, uint32_t read, double* v) {
    const uint32_t reg = static_cast<uint32_t>(g_BuiltinArgument[id] - 1);
    if (reg >= read) return false;
    std::memcpy(v, args + reg * stride, sizeof *v);
    return true;
}

// The value of an argument, an argument under a constant or two arguments, under their
// operator.
TAV_VM_INLINE bool ArgumentValue(const VMPure::Op& o, const uint8_t* args, size_t stride, uint32_t read, double* v) {
    double a, b;
    if (!ReadArgument(o.id, args, stride, read, &a)) return false;
    if (o.code == VMPure::kArgument) {
        *v = a;
        return true;
    }
    if (o.code == VMPure::kArgumentOp) {
        b = o.k;
    } else if (!ReadArgument(o.id2, args, stride, read, &b)) {
        return false;
    }
    *v = Apply(o.cmp, a, b);
    return true;
}

// A pure call (see VMPure) with its arguments (as many as the code reads: those past the
// call's own are 0, as the registers would be cleared for it), its frame's top `used` bytes
// from the end of the stack where the call would have placed it. False when its frames and
// values would have filled the stack: the call is then made the usual way.
bool RunPure(const VMBuffer* code, const uint8_t* args, size_t stride, int64_t used, double* out);

// A pure call from the VM (see RunPure), once the script table is known to allow it.
TAV_VM_INLINE bool RunPureCall(const VMBuffer* code, const uint8_t* args, size_t stride, int64_t used, double* res) {
    if (!PureReady(code)) return false;
    if (!code->pure.single) return RunPure(code, args, stride, used, res);
    // One operation on the arguments, returned: worked out here.
    return used + code->pure.maxBytes <= kVMStackLimit - 1024 &&
           ArgumentValue(code->pure.ops[0], args, stride, static_cast<uint32_t>(code->pure.argumentsRead), res);
}

// A call of a pure script whose n arguments on the stack are real numbers, run as such (see
// VMPure): the arguments are dropped and the result is in res, for the caller to push or
// store as the return would. False, with nothing changed, for anything else.
TAV_VM_INLINE bool CallPure(const VMContext& c, const Regs& r, uint8_t*& sp, const VMBuffer* code, int32_t n, double* res) {
    if (!r.Has(sp, static_cast<uint64_t>(n) * kValSize)) return false;
    const ScriptValue* values = reinterpret_cast<const ScriptValue*>(sp);
    const uint8_t* tags = r.Tag(sp);
    for (int32_t i = 0; i < n; ++i)
        if (tags[i * kValSlots] != kTagVal || !PlainNumber(values[i])) return false;
    // The arguments are read where they lie, unless the code reads registers past them.
    const uint8_t* args = sp + offsetof(ScriptValue, val);
    size_t stride = kValSize;
    double a[kMaxArguments];
    if (const int32_t read = code->pure.argumentsRead; read > n) {
        for (int32_t i = 0; i < n; ++i) a[i] = values[i].val;
        std::fill(a + n, a + read, 0.0);
        args = reinterpret_cast<const uint8_t*>(a);
        stride = sizeof(double);
    }
    const int64_t used = (c.End() - sp) - static_cast<int64_t>(n) * kValSize + static_cast<int64_t>(sizeof(VMCallFrame));
    if (!RunPureCall(code, args, stride, used, res)) return false;
    sp += static_cast<int64_t>(n) * kValSize;
    return true;
}

// The pure form of a script's code (see VMPure): the stack's types are followed through the
// code, and anything outside the form leaves the script without one.
void DecodePure(const VMBuffer* code);

}  // namespace vmc
