// The number-only form of a script: found when its code is checked, and run.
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
#include "Files/Code/VM_Pure.h"
#include "Files/Code/VM_Translate.h"
#include "Files/Code/VM_Variable.h"
#include "Files/Object/Instance.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace vmc {

// Whether every script the pure code can reach is pure too, its calls' callees found: known
// for the script table as it is now.
__attribute__((noinline)) bool FindPureCallees(const VMBuffer* root) {
    VMPure& p = root->pure;
    if (p.refusedEpoch == g_ScriptEpoch) return false;
    std::vector<const VMBuffer*> seen{root};
    for (size_t i = 0; i < seen.size(); ++i)
        for (VMPure::Op& o : seen[i]->pure.ops) {
            if (o.code != VMPure::kCall) continue;
            const VMScriptInfo* info = ScriptInfo(o.target);
            const VMBuffer* callee = info ? info->code : nullptr;
            if (!callee || callee->size <= 0 || !VM_Verify(callee) || !callee->pure.found) {
                p.refusedEpoch = g_ScriptEpoch;
                return false;
            }
            o.callee = callee;
            if (std::find(seen.begin(), seen.end(), callee) == seen.end()) seen.push_back(callee);
        }
    for (const VMBuffer* b : seen) b->pure.readyEpoch = g_ScriptEpoch;
    return true;
}

// A pure call (see VMPure) with its arguments (as many as the code reads: those past the
// call's own are 0, as the registers would be cleared for it), its frame's top `used` bytes
// from the end of the stack where the call would have placed it. False when its frames and
// values would have filled the stack: the call is then made the usual way.
bool RunPure(const VMBuffer* code, const uint8_t* args, size_t stride, int64_t used, double* out) {
    const VMPure& p = code->pure;
    if (used + p.maxBytes > kVMStackLimit - 1024) return false;
    // The values, and room past them for the arguments a callee reads beyond its call's own.
    double st[2 * VMPure::kMaxDepth];
    int d = 0;
    const VMPure::Op* o = p.ops.data();
    const uint32_t read = static_cast<uint32_t>(p.argumentsRead);
    // An argument's register; past those the code was found to read (the table changed
    // since), the call is made the usual way.
#define TAV_PURE_ARGUMENT(var, id) \
    double var;                    \
    if (!ReadArgument(id, args, stride, read, &var)) return false;
    // Each op jumps straight to the next one, as the handlers do (and, built by GCC, with the
    // handlers' options that keep those jumps apart: see VM_Exec.cpp).
#if defined(__GNUC__)
    static_assert(VMPure::kArgument == 0 && VMPure::kReturnZero == 9 && VMPure::kArgumentArgument == 12, "the table follows the ops");
    static const void* const kOps[] = {&&p_Argument, &&p_Constant, &&p_Add, &&p_Sub, &&p_Mul, &&p_Test, &&p_Branch,
                                       &&p_Call, &&p_Return, &&p_ReturnZero, &&p_ArgumentOp, &&p_TestArgument, &&p_ArgumentArgument};
#define TAV_PURE_OP(name, code) p_##name:
#define TAV_PURE_NEXT() goto* kOps[o->code]
    TAV_PURE_NEXT();
#else
#define TAV_PURE_OP(name, code) case code:
#define TAV_PURE_NEXT() continue
    for (;;) switch (o->code) {
#endif
    TAV_PURE_OP(Argument, VMPure::kArgument) {
        TAV_PURE_ARGUMENT(a, o->id)
        st[d++] = a;
        ++o;
        TAV_PURE_NEXT();
    }
    TAV_PURE_OP(ArgumentOp, VMPure::kArgumentOp) {
        TAV_PURE_ARGUMENT(a, o->id)
        st[d++] = Apply(o->cmp, a, o->k);
        ++o;
        TAV_PURE_NEXT();
    }
    TAV_PURE_OP(ArgumentArgument, VMPure::kArgumentArgument) {
        TAV_PURE_ARGUMENT(a, o->id)
        TAV_PURE_ARGUMENT(b, o->id2)
        st[d++] = Apply(o->cmp, a, b);
        ++o;
        TAV_PURE_NEXT();
    }
    TAV_PURE_OP(TestArgument, VMPure::kTestArgument) {
        TAV_PURE_ARGUMENT(a, o->id)
        o = WayOn(CompareWithin(o->cmp, a - o->k) == o->ifTrue, p.ops.data() + o->target, o + 1);
        TAV_PURE_NEXT();
    }
    TAV_PURE_OP(Constant, VMPure::kConstant) st[d++] = o->k; ++o; TAV_PURE_NEXT();
    TAV_PURE_OP(Add, VMPure::kAdd) --d; st[d - 1] = Arith<Bc::kAdd>(st[d - 1], st[d]); ++o; TAV_PURE_NEXT();
    TAV_PURE_OP(Sub, VMPure::kSub) --d; st[d - 1] = Arith<Bc::kSub>(st[d - 1], st[d]); ++o; TAV_PURE_NEXT();
    TAV_PURE_OP(Mul, VMPure::kMul) --d; st[d - 1] = Arith<Bc::kMul>(st[d - 1], st[d]); ++o; TAV_PURE_NEXT();
    TAV_PURE_OP(Test, VMPure::kTest)
        d -= 2;
        o = WayOn(CompareWithin(o->cmp, st[d] - st[d + 1]) == o->ifTrue, p.ops.data() + o->target, o + 1);
        TAV_PURE_NEXT();
    TAV_PURE_OP(Branch, VMPure::kBranch) o = p.ops.data() + o->target; TAV_PURE_NEXT();
    TAV_PURE_OP(Call, VMPure::kCall) {
        // The last argument pushed is argument 0; those past the call's own read 0.
        const int32_t n = o->n, read = o->callee->pure.argumentsRead;
        d -= n;
        double a[kMaxArguments];
        for (int32_t k = 0; k < n; ++k) a[k] = st[d + n - 1 - k];
        for (int32_t k = n; k < read; ++k) a[k] = 0;
        double r;
        const int64_t frame = used + o->bytes - static_cast<int64_t>(n) * kValSize + static_cast<int64_t>(sizeof(VMCallFrame));
        if (!RunPure(o->callee, reinterpret_cast<const uint8_t*>(a), sizeof(double), frame, &r)) return false;
        st[d++] = r;
        ++o;
        TAV_PURE_NEXT();
    }
    TAV_PURE_OP(Return, VMPure::kReturn) *out = st[d - 1]; return true;
    TAV_PURE_OP(ReturnZero, VMPure::kReturnZero) *out = 0; return true;
#if !defined(__GNUC__)
    }
#endif
#undef TAV_PURE_ARGUMENT
#undef TAV_PURE_OP
#undef TAV_PURE_NEXT
}

// The pure form of a script's code (see VMPure): the stack's types are followed through the
// code, and anything outside the form leaves the script without one.
void DecodePure(const VMBuffer* code) {
    VMPure& pure = code->pure;
    pure = VMPure{};
    const uint8_t* data = code->data;
    const int32_t len = code->size;
    // Such scripts are small; a long unit is not looked through.
    if (len > 4096) return;
    // The stack as the code leaves it at an offset: the type of each entry, the top last.
    struct State {
        bool known = false;
        uint8_t depth = 0;
        uint8_t types[VMPure::kMaxDepth];
        int32_t Bytes() const {
            int32_t b = 0;
            for (int i = 0; i < depth; ++i) b += types[i] == Bc::kVar ? static_cast<int32_t>(kValSize) : Bc::kSlot;
            return b;
        }
        bool operator==(const State& o) const { return depth == o.depth && std::memcmp(types, o.types, depth) == 0; }
    };
    // Kept between checks, as the check's own tables are: most units are not of this form and
    // are left at their first instructions, so allocating for each would cost more than that.
    static thread_local std::vector<State> at;       // the states branches carry forward
    static thread_local std::vector<int32_t> opAt;   // the op each offset starts
    static thread_local std::vector<VMPure::Op> ops;
    at.assign(static_cast<size_t>(len) / kOneWord + 1, State{});
    opAt.assign(static_cast<size_t>(len) / kOneWord + 1, -1);
    ops.clear();
    State s;
    s.known = true;
    int32_t maxBytes = 0;
    auto forward = [&](int32_t from, int32_t to, const State& st) {
        if (to <= from || to > len) return false;
        State& t = at[static_cast<size_t>(to) / 4];
        if (t.known && !(t == st)) return false;
        t = st;
        return true;
    };
    auto valueAmong = [](uint32_t w, const State& st) {
        return st.depth >= 2 && Bc::T1Of(w) == st.types[st.depth - 1] && Bc::T2Of(w) == st.types[st.depth - 2] &&
               (st.types[st.depth - 1] == Bc::kVar || st.types[st.depth - 2] == Bc::kVar);
    };
    for (int32_t pc = 0; pc < len;) {
        const uint32_t w = VM_ReadWord(data + pc);
        const uint32_t op = Bc::OpOf(w);
        const int32_t size = static_cast<int32_t>(Bc::InstrSize(w));
        const State& joined = at[static_cast<size_t>(pc) / 4];
        if (joined.known) {
            if (s.known && !(s == joined)) return;
            s = joined;
        }
        opAt[static_cast<size_t>(pc) / 4] = static_cast<int32_t>(ops.size());
        if (!s.known) {  // not reached: nothing runs it
            pc += size;
            continue;
        }
        maxBytes = std::max(maxBytes, s.Bytes());
        VMPure::Op o;
        auto push = [&](uint8_t type) {
            if (s.depth == VMPure::kMaxDepth) return false;
            s.types[s.depth++] = type;
            return true;
        };
        if ((w & 0xFFFF0000u) == 0xC0050000u) {
            const uint32_t ref = VM_ReadWord(data + pc + kOneWord);
            const int32_t id = static_cast<int32_t>(ref & Bc::kVarIdMask);
            if ((ref & kSimpleRefMask) != kSimpleRef || id >= kMaxBuiltinVariables ||
                (Bc::ImmOf(w) != kInstSelf && Bc::ImmOf(w) != kInstUnspecified) ||
                Variable_BuiltIn_ArgumentRegister(id) < 0 || !push(Bc::kVar))
                return;
            o.code = VMPure::kArgument;
            o.id = id;
        } else if ((w & 0xFFFF0000u) == 0xC00F0000u || w == 0xC0020000u || w == 0xC0000000u) {
            o.code = VMPure::kConstant;
            if (w == 0xC0000000u) {
                std::memcpy(&o.k, data + pc + kOneWord, 8);
                if (!push(Bc::kDouble)) return;
            } else {
                o.k = w == 0xC0020000u ? static_cast<int32_t>(VM_ReadWord(data + pc + kOneWord)) : Bc::ImmOf(w);
                if (!push(Bc::kInt)) return;
            }
        } else if (w == 0x03520000u || w == 0x03500000u) {  // conv.i.v, conv.d.v
            if (s.depth < 1 || s.types[s.depth - 1] != Bc::T1Of(w)) return;
            s.types[s.depth - 1] = Bc::kVar;
            pc += size;
            continue;
        } else if ((op == Bc::kAdd || op == Bc::kSub || op == Bc::kMul) && (w & 0xFF00FFFFu) == (op << 24)) {
            if (!valueAmong(w, s)) return;
            o.code = op == Bc::kAdd ? VMPure::kAdd : op == Bc::kSub ? VMPure::kSub : VMPure::kMul;
            s.types[--s.depth - 1] = Bc::kVar;
        } else if (op >= Bc::kSlt && op <= Bc::kSgt && (w & 0xFF00FFFFu) == (op << 24) && pc + kTwoWords <= len) {
            // A comparison is followed by the branch on its answer, which no branch reaches.
            const uint32_t b = VM_ReadWord(data + pc + kOneWord);
            if (!valueAmong(w, s) || (Bc::OpOf(b) != Bc::kBt && Bc::OpOf(b) != Bc::kBf) ||
                at[static_cast<size_t>(pc + kOneWord) / kOneWord].known)
                return;
            s.depth -= 2;
            maxBytes = std::max<int32_t>(maxBytes, s.Bytes() + Bc::kSlot);  // the answer, at the branch
            o.code = VMPure::kTest;
            o.cmp = static_cast<uint8_t>(op);
            o.ifTrue = Bc::OpOf(b) == Bc::kBt;
            o.target = pc + kOneWord + kOneWord * Bc::BranchOf(b);  // an offset until the ops are all made
            if (!forward(pc + kOneWord, o.target, s)) return;
            ops.push_back(o);
            opAt[static_cast<size_t>(pc + kOneWord) / kOneWord] = -1;
            pc += kTwoWords;
            continue;
        } else if (op == Bc::kB) {
            o.code = VMPure::kBranch;
            o.target = pc + kOneWord * Bc::BranchOf(w);
            if (!forward(pc, o.target, s)) return;
            s.known = false;
        } else if (op == Bc::kCall && Bc::T1Of(w) == Bc::kInt && (w & 0x00F00000u) == 0 && pc + kTwoWords <= len) {
            const int32_t n = Bc::ImmOf(w);
            const int32_t f = static_cast<int32_t>(VM_ReadWord(data + pc + kOneWord));
            if (n < 0 || n > kMaxArguments || n > s.depth || f < kScriptIndexBase || f >= kExtensionIndexBase) return;
            for (int i = 1; i <= n; ++i)
                if (s.types[s.depth - i] != Bc::kVar) return;
            o.code = VMPure::kCall;
            o.n = static_cast<uint8_t>(n);
            o.target = f - kScriptIndexBase;
            o.bytes = s.Bytes();
            s.depth = static_cast<uint8_t>(s.depth - n);
            if (!push(Bc::kVar)) return;
        } else if (w == Bc::kRetWord) {
            if (s.depth < 1 || s.types[s.depth - 1] != Bc::kVar) return;
            o.code = VMPure::kReturn;
            s.known = false;
        } else {
            return;
        }
        ops.push_back(o);
        pc += size;
    }
    if (s.known || at[static_cast<size_t>(len) / kOneWord].known) {  // the end, reached: a return of 0
        VMPure::Op o;
        o.code = VMPure::kReturnZero;
        ops.push_back(o);
    }
    opAt[static_cast<size_t>(len) / kOneWord] = static_cast<int32_t>(ops.size()) - 1;
    auto branches = [](const VMPure::Op& o) { return o.code == VMPure::kTest || o.code == VMPure::kBranch; };
    std::vector<bool> targeted(ops.size() + 1, false);
    for (VMPure::Op& o : ops)
        if (branches(o)) {
            o.target = opAt[static_cast<size_t>(o.target) / 4];
            if (o.target < 0) return;
            targeted[static_cast<size_t>(o.target)] = true;
        }
    // An argument, a constant and an operator or test on the two (that no branch enters
    // between) become one op.
    std::vector<VMPure::Op> fused;
    std::vector<int32_t> moved(ops.size(), 0);
    int32_t argumentsRead = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
        moved[i] = static_cast<int32_t>(fused.size());
        VMPure::Op o = ops[i];
        if (o.code == VMPure::kArgument)
            argumentsRead = std::max(argumentsRead, Variable_BuiltIn_ArgumentRegister(o.id) + 1);
        if (o.code == VMPure::kArgument && i + 2 < ops.size() && !targeted[i + 1] && !targeted[i + 2]) {
            const VMPure::Op& next = ops[i + 2];
            const bool arith = next.code == VMPure::kAdd || next.code == VMPure::kSub || next.code == VMPure::kMul;
            if (ops[i + 1].code == VMPure::kArgument && arith) {
                argumentsRead = std::max(argumentsRead, Variable_BuiltIn_ArgumentRegister(ops[i + 1].id) + 1);
                o.code = VMPure::kArgumentArgument;
                o.cmp = next.code;
                o.id2 = ops[i + 1].id;
                moved[i + 1] = moved[i + 2] = moved[i];
                fused.push_back(o);
                i += 2;
                continue;
            }
            if (ops[i + 1].code == VMPure::kConstant && (arith || next.code == VMPure::kTest)) {
                o.k = ops[i + 1].k;
                if (arith) {
                    o.code = VMPure::kArgumentOp;
                    o.cmp = next.code;
                } else {
                    o.code = VMPure::kTestArgument;
                    o.cmp = next.cmp;
                    o.ifTrue = next.ifTrue;
                    o.target = next.target;
                }
                moved[i + 1] = moved[i + 2] = moved[i];
                fused.push_back(o);
                i += 2;
                continue;
            }
        }
        fused.push_back(o);
    }
    for (VMPure::Op& o : fused)
        if (branches(o) || o.code == VMPure::kTestArgument) o.target = moved[static_cast<size_t>(o.target)];
    pure.ops = std::move(fused);
    pure.maxBytes = maxBytes;
    pure.argumentsRead = argumentsRead;
    pure.single = pure.ops.size() == 2 && pure.ops[1].code == VMPure::kReturn &&
                  (pure.ops[0].code == VMPure::kArgument || pure.ops[0].code == VMPure::kArgumentOp ||
                   pure.ops[0].code == VMPure::kArgumentArgument);
    pure.found = true;
}

}  // namespace vmc
