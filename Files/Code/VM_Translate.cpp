// Checking a unit before it runs, and its translation into the handlers of the VM's loop.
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
#include "Files/Code/VM_Statement.h"
#include "Files/Code/VM_Translate.h"
#include "Files/Code/VM_Variable.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Object/Instance.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace vmc {

int ArithTypeIndex(uint32_t t) { return t == Bc::kVar ? 0 : t == Bc::kInt ? 1 : t == Bc::kDouble ? 2 : -1; }

uint8_t DecodeHandler(uint32_t w, const uint8_t* opnd) {
    uint32_t op = Bc::OpOf(w), t1 = Bc::T1Of(w), t2 = Bc::T2Of(w);
    switch (op) {
        case Bc::kPush:
            if (t1 == Bc::kImm) return kHPushE;
            if (t1 == Bc::kInt || t1 == Bc::kBool || t1 == Bc::kFloat) return kHPushI;
            if (t1 == Bc::kDouble || t1 == Bc::kLong) return kHPush8;
            if (t1 == Bc::kVar) {
                uint32_t ref = VM_ReadWord(opnd);
                if ((ref & kSimpleRefMask) == kSimpleRef && (ref & Bc::kVarIdMask) >= 10000) {
                    if (Bc::ImmOf(w) == kInstLocal) return kHPushLocal;
                    if (Bc::ImmOf(w) == kInstSelf) return kHPushSelf;
                    if (Bc::ImmOf(w) == kInstUnspecified) return kHPushUnspecified;
                    if (Bc::ImmOf(w) == kInstGlobal) return kHPushGlobal;
                }
                if ((ref & kSimpleRefMask) == kSimpleRef && (ref & Bc::kVarIdMask) < 10000 &&
                    (Bc::ImmOf(w) == kInstSelf || Bc::ImmOf(w) == kInstUnspecified)) {
                    if (int k = Variable_BuiltIn_ArgumentRegister(static_cast<int32_t>(ref & Bc::kVarIdMask)); k >= 0)
                        return static_cast<uint8_t>(kHPushArgument + k);
                    return kHPushBuiltin;
                }
                return kHPushVar;
            }
            return kHGeneral;
        case Bc::kPop:
            if (t1 != Bc::kVar) return kHGeneral;
            if (t2 == Bc::kVar) {
                uint32_t ref = VM_ReadWord(opnd);
                if ((ref & kSimpleRefMask) == kSimpleRef && (ref & Bc::kVarIdMask) >= 10000) {
                    if (Bc::ImmOf(w) == kInstLocal) return kHPopLocal;
                    if (Bc::ImmOf(w) == kInstSelf) return kHPopSelf;
                    if (Bc::ImmOf(w) == kInstUnspecified) return kHPopUnspecified;
                    if (Bc::ImmOf(w) == kInstGlobal) return kHPopGlobal;
                }
            }
            return kHPopVar;
        case Bc::kB: return kHB;
        case Bc::kBt: return kHBt;
        case Bc::kBf: return kHBf;
        case Bc::kDup: return ((w >> 16) & 0xFF) == Bc::kInt ? kHDupI : kHGeneral;
        case Bc::kConv: return kHConv;
        case Bc::kPopEnv: return ((w >> 16) & 0xFF) == 0xF0 ? kHGeneral : kHPopEnv;
        case Bc::kNeg: return t1 == Bc::kVar ? kHNegValue : kHGeneral;
        case Bc::kPopz: return kHPopz;
        default: break;
    }
    for (int i = 0; i < 12; ++i) {
        if (kArithOps[i] != op) continue;
        int a = ArithTypeIndex(t1), b = ArithTypeIndex(t2);
        if (a < 0 || b < 0) return kHGeneral;
        return static_cast<uint8_t>(kHArith + i * 9 + a * 3 + b);
    }
    return kHGeneral;
}

// A plain user variable of locals, self, the unspecified instance or the globals, read by
// push.v.
bool PlainRead(uint32_t w, uint32_t ref) {
    if (Bc::OpOf(w) != Bc::kPush || Bc::T1Of(w) != Bc::kVar) return false;
    if ((ref & kSimpleRefMask) != kSimpleRef || (ref & Bc::kVarIdMask) < 10000) return false;
    int32_t inst = Bc::ImmOf(w);
    return inst == kInstLocal || inst == kInstSelf || inst == kInstUnspecified || inst == kInstGlobal;
}

bool NumberConstant(const uint8_t* data, int32_t len, int32_t at, VMConstant* k, uint32_t* type) {
    if (at + kOneWord > len) return false;
    const uint32_t w = VM_ReadWord(data + at);
    if (Bc::OpOf(w) != Bc::kPush) return false;
    const int32_t size = static_cast<int32_t>(Bc::InstrSize(w));
    if (at + size > len) return false;
    switch (Bc::T1Of(w)) {
        case Bc::kImm: k->value = Bc::ImmOf(w); *type = Bc::kInt; break;
        case Bc::kInt: k->value = static_cast<int32_t>(VM_ReadWord(data + at + kOneWord)); *type = Bc::kInt; break;
        case Bc::kDouble: std::memcpy(&k->value, data + at + kOneWord, 8); *type = Bc::kDouble; break;
        case Bc::kLong: {
            int64_t l;
            std::memcpy(&l, data + at + kOneWord, 8);
            k->value = static_cast<double>(l);
            *type = Bc::kLong;
            break;
        }
        default: return false;
    }
    k->after = at + size;
    // Made an int at once (conv.d.i after push.d, as a compiler that writes every number as a
    // double pushes an instance or an index): the int the conversion makes.
    if (*type == Bc::kDouble && k->after + kOneWord <= len) {
        const uint32_t c = VM_ReadWord(data + k->after);
        if (Bc::OpOf(c) == Bc::kConv && Bc::T1Of(c) == Bc::kDouble && Bc::T2Of(c) == Bc::kInt) {
            k->value = VM_Truncate32(k->value);
            *type = Bc::kInt;
            k->after += kOneWord;
        }
    }
    return true;
}

bool VariableConstantOperator(uint32_t w, uint32_t t) {
    if (Bc::T2Of(w) != Bc::kVar || Bc::T1Of(w) != t) return false;
    const uint32_t op = Bc::OpOf(w);
    if (op >= Bc::kSlt && op <= Bc::kSgt) return t == Bc::kInt || t == Bc::kDouble || t == Bc::kLong;
    for (int i = 0; i < 6; ++i)
        if (kArithOps[i] == op) return t == Bc::kInt || t == Bc::kDouble;
    return false;
}

namespace {
// The word at `at` when it is inside the unit, else 0 (which is no instruction any sequence
// looks for).
uint32_t WordAt(const uint8_t* data, int32_t len, int64_t at) {
    return at >= 0 && at + kOneWord <= len ? VM_ReadWord(data + at) : 0;
}

// The pop.v.v back into the variable pushed by push.v w0, r0 when it stands at `at`.
bool PopsBack(const uint8_t* data, int32_t len, int32_t at, uint32_t w0, uint32_t r0) {
    return WordAt(data, len, at) == (0x41550000u | (w0 & 0xFFFFu)) && WordAt(data, len, at + kOneWord) == r0 && at + kTwoWords <= len;
}

// push.e inst or push.i inst: the instance of an array access, an int on the stack.
bool InstanceConstant(const uint8_t* data, int32_t len, int32_t at, int32_t* after) {
    VMConstant k;
    uint32_t t;
    if (!NumberConstant(data, len, at, &k, &t) || t != Bc::kInt) return false;
    *after = k.after;
    return true;
}

}  // namespace

bool RowStride(const uint8_t* data, int32_t len, int32_t at, int32_t* after) {
    VMConstant k;
    uint32_t t;
    if (!NumberConstant(data, len, at, &k, &t) || t != Bc::kInt || k.value != kArrayRowStride) return false;
    if ((WordAt(data, len, k.after) & 0xFFFF0000u) != 0x04220000u) return false;
    *after = k.after + kOneWord;
    return true;
}

namespace {
// push.v a or pop.v.v a of a user array with instance and index taken from the stack.
bool StackArrayAccess(const uint8_t* data, int32_t len, int32_t at) {
    const uint32_t w = WordAt(data, len, at), ref = WordAt(data, len, at + kOneWord);
    return at + kTwoWords <= len && ((w & 0xFFFF0000u) == 0xC0050000u || (w & 0xFFFF0000u) == 0x41550000u) &&
           (ref & kSimpleRefMask) == 0 && (ref & Bc::kVarIdMask) >= 10000;
}
}  // namespace

// Recognises the sequences that run as one step: the handler for the instruction at `at`
// when one starts there, else kHGeneral. Constants are recognised by what they push, operators
// by the types they name, whatever spelling a compiler chose.
uint8_t DecodeSequence(const uint8_t* data, int32_t len, int32_t at) {
    const uint32_t w0 = WordAt(data, len, at), r0 = WordAt(data, len, at + kOneWord);
    // push.v x, push.s text (or with conv.s.v), add.s.v (add.v.v), pop.v.v x.
    if (PlainRead(w0, r0) && (WordAt(data, len, at + kTwoWords) & 0xFFFF0000u) == 0xC0060000u) {
        const bool converted = (WordAt(data, len, at + kAppendConvertAt) & 0xFFFF0000u) == 0x03560000u;
        const int32_t opAt = at + kAppendConvertAt + (converted ? kOneWord : 0);
        if ((WordAt(data, len, opAt) & 0xFFFF0000u) == (converted ? 0x08550000u : 0x08560000u) &&
            PopsBack(data, len, opAt + kOneWord, w0, r0))
            return kHAppendLiteral;
    }
    if ((w0 & 0xFFFF0000u) == 0x08550000u) {
        const uint32_t w1 = WordAt(data, len, at + kOneWord);
        if ((w1 & 0xFFFF0000u) == 0x41550000u && PlainRead(0xC0050000u | (w1 & 0xFFFFu), WordAt(data, len, at + kTwoWords)) &&
            at + kOperatorPopBytes <= len)
            return kHAddPop;
        return kHGeneral;
    }
    VMConstant k;
    uint32_t kt;
    // A constant, then an operator taking it and the value below it.
    if (NumberConstant(data, len, at, &k, &kt) && VariableConstantOperator(WordAt(data, len, k.after), kt) &&
        k.after + kOneWord <= len)
        return kHConstantOperand;
    // An instance constant, push.v i, conv.v.i, then push.v a or pop.v.v a with both taken from
    // the stack; or the row form between them: the row stride, mul.i.i, push.v j, conv.v.i,
    // add.i.i.
    // (The instance one word long: the handlers find the index's push just after it.)
    if (int32_t p; InstanceConstant(data, len, at, &p) && p == at + kIndexAt &&
                   PlainRead(WordAt(data, len, p), WordAt(data, len, p + kOneWord)) &&
                   (WordAt(data, len, p + kTwoWords) & 0xFFFF0000u) == 0x03250000u) {
        p = at + kIndexedAccessAt;
        if (StackArrayAccess(data, len, p)) return kHIndexedVariable;
        // (The stride pushed as an int: the handler finds j's push where it stands.)
        if (RowStride(data, len, p, &p) && p == at + kColumnAt && PlainRead(WordAt(data, len, p), WordAt(data, len, p + kOneWord)) &&
            (WordAt(data, len, p + kTwoWords) & 0xFFFF0000u) == 0x03250000u &&
            (WordAt(data, len, p + kThreeWords) & 0xFFFF0000u) == 0x08220000u && StackArrayAccess(data, len, at + kIndexed2DAccessAt))
            return kHIndexed2D;
    }
    if (Bc::OpOf(w0) == Bc::kPush && Bc::T1Of(w0) == Bc::kVar && (r0 & kSimpleRefMask) == kSimpleRef &&
        (r0 & Bc::kVarIdMask) < 10000 && (Bc::ImmOf(w0) == kInstSelf || Bc::ImmOf(w0) == kInstUnspecified) &&
        at + kTwoWords <= len) {
        const int32_t id0 = static_cast<int32_t>(r0 & Bc::kVarIdMask);
        const bool argument = id0 < kMaxBuiltinVariables && Variable_BuiltIn_ArgumentRegister(id0) >= 0;
        // Two arguments and an operator on the two (the body of many a script).
        if (argument) {
            const uint32_t w1 = WordAt(data, len, at + kTwoWords), r1 = WordAt(data, len, at + kTwoWords + kOneWord);
            const int32_t id1 = static_cast<int32_t>(r1 & Bc::kVarIdMask);
            const uint32_t w2 = WordAt(data, len, at + kSecondOperatorAt);
            if (Bc::OpOf(w1) == Bc::kPush && Bc::T1Of(w1) == Bc::kVar && (r1 & kSimpleRefMask) == kSimpleRef &&
                id1 < kMaxBuiltinVariables && (Bc::ImmOf(w1) == kInstSelf || Bc::ImmOf(w1) == kInstUnspecified) &&
                (w2 & 0x00FF0000u) == 0x00550000u && Variable_BuiltIn_ArgumentRegister(id1) >= 0 && at + kTwoOperandsBytes <= len)
                for (uint32_t op : kArithOps)
                    if (Bc::OpOf(w2) == op) return kHArgumentArgument;
        }
        if (!NumberConstant(data, len, at + kTwoWords, &k, &kt)) return kHGeneral;
        const uint32_t w2 = WordAt(data, len, k.after), w3 = WordAt(data, len, k.after + kOneWord);
        if (!VariableConstantOperator(w2, kt) || k.after + kOneWord > len) return kHGeneral;
        const uint32_t op2 = Bc::OpOf(w2);
        if ((op2 == Bc::kAdd || op2 == Bc::kSub) && PopsBack(data, len, k.after + kOneWord, w0, r0) && !argument)
            return kHStepBuiltin;
        if (op2 >= Bc::kSlt && op2 <= Bc::kSgt && (Bc::OpOf(w3) == Bc::kBt || Bc::OpOf(w3) == Bc::kBf) &&
            k.after + kTwoWords <= len)
            return argument ? kHCompareArgument : kHCompareBuiltin;
        // argumentn, a constant and an operator on the two (as in a call's arguments), the one
        // argument of a script's call when that comes next (f(argument0 - 1)).
        if (argument) {
            const uint32_t call = WordAt(data, len, k.after + kOneWord);
            const int32_t f = static_cast<int32_t>(WordAt(data, len, k.after + 2 * kOneWord));
            if ((op2 == Bc::kAdd || op2 == Bc::kSub || op2 == Bc::kMul) && k.after + kOperatorCallBytes <= len &&
                Bc::OpOf(call) == Bc::kCall && Bc::T1Of(call) == Bc::kInt && Bc::ImmOf(call) == 1 &&
                f >= kScriptIndexBase && f < kExtensionIndexBase)
                return static_cast<uint8_t>(kHArgumentCall + (op2 == Bc::kAdd ? 0 : op2 == Bc::kSub ? 1 : 2));
            return kHArgumentConstant;
        }
        return kHGeneral;
    }
    if (!PlainRead(w0, r0)) return kHGeneral;
    const uint32_t w1 = WordAt(data, len, at + kTwoWords);
    if (PlainRead(w1, WordAt(data, len, at + kTwoWords + kOneWord))) {
        const uint32_t w2 = WordAt(data, len, at + kSecondOperatorAt);
        if ((w2 & 0xFFFF0000u) == 0x08550000u && PopsBack(data, len, at + kTwoOperandsBytes, w0, r0)) return kHAppendVariable;
        // push.v x, push.v y, then an operator on two values.
        if ((w2 & 0x00FF0000u) == 0x00550000u && at + kTwoOperandsBytes <= len)
            for (uint32_t op : kArithOps)
                if (Bc::OpOf(w2) == op) return kHVariableVariable;
        return kHGeneral;
    }
    if (!NumberConstant(data, len, at + kTwoWords, &k, &kt)) return kHGeneral;
    const uint32_t w2 = WordAt(data, len, k.after), w3 = WordAt(data, len, k.after + kOneWord);
    if (!VariableConstantOperator(w2, kt) || k.after + kOneWord > len) return kHGeneral;
    const uint32_t op2 = Bc::OpOf(w2);
    if ((op2 == Bc::kAdd || op2 == Bc::kSub) && PopsBack(data, len, k.after + kOneWord, w0, r0)) return kHStepVariable;
    if (op2 >= Bc::kSlt && op2 <= Bc::kSgt && (Bc::OpOf(w3) == Bc::kBt || Bc::OpOf(w3) == Bc::kBf) && k.after + kTwoWords <= len)
        return kHCompareBranch;
    return kHVariableConstant;
}

// Where the constant of a fused handler that takes one stands, -1 for any other handler.
int32_t ConstantOffset(uint8_t h, int32_t at) {
    switch (h) {
        case kHConstantOperand: return at;
        case kHStepVariable:
        case kHCompareBranch:
        case kHVariableConstant:
        case kHStepBuiltin:
        case kHCompareBuiltin:
        case kHCompareArgument:
        case kHArgumentCall:
        case kHArgumentCall + 1:
        case kHArgumentCall + 2:
        case kHArgumentConstant: return at + kTwoWords;
        default: return -1;
    }
}

// Keeps k in the unit's table of constants for the handler h at `at`, its number in the three
// decoded bytes after the handler byte; kHGeneral when the table is full.
uint8_t KeepInTable(const VMBuffer* code, int32_t at, uint8_t h, const VMConstant& k) {
    constexpr size_t kMost = 0xFFFFFF;
    if (code->constants.size() >= kMost) return kHGeneral;
    const uint32_t n = static_cast<uint32_t>(code->constants.size());
    code->constants.push_back(k);
    uint8_t* dec = code->decoded.data() + at;
    dec[1] = static_cast<uint8_t>(n);
    dec[2] = static_cast<uint8_t>(n >> 8);
    dec[3] = static_cast<uint8_t>(n >> 16);
    return h;
}

// Keeps the constant of the handler h at `at` (see KeepInTable).
uint8_t KeepConstant(const VMBuffer* code, int32_t at, uint8_t h) {
    const int32_t where = ConstantOffset(h, at);
    if (where < 0) return h;
    VMConstant k;
    uint32_t t;
    if (!NumberConstant(code->data, code->size, where, &k, &t)) return kHGeneral;
    return KeepInTable(code, at, h, k);
}

// A call.i of a script keeps its callee at a site of its own in the same table (see
// VMConstant).
uint8_t KeepCallSite(const VMBuffer* code, int32_t at, uint8_t h) {
    return h == kHCallScript ? KeepInTable(code, at, h, VMConstant{}) : h;
}

// push.v or pop.v of a plain local (the word and its reference).
bool LocalAccess(uint32_t w, uint32_t ref) {
    return (Bc::OpOf(w) == Bc::kPush || Bc::OpOf(w) == Bc::kPop) && Bc::T1Of(w) == Bc::kVar &&
           Bc::ImmOf(w) == kInstLocal && (ref & kSimpleRefMask) == kSimpleRef && (ref & Bc::kVarIdMask) >= 10000;
}

// push.v or pop.v that can reach the locals: one naming them, or one whose instance is
// taken from the stack at run time.
bool ReachesLocals(uint32_t w, uint32_t ref) {
    if ((Bc::OpOf(w) != Bc::kPush && Bc::OpOf(w) != Bc::kPop) || Bc::T1Of(w) != Bc::kVar) return false;
    if (!(ref & Bc::kVarInstImmediate)) return true;
    return !(ref & Bc::kVarInstIdOffset) && Bc::ImmOf(w) == kInstLocal;
}

// The handlers of their own for a call of a script and for ret.v.
uint8_t CallHandler(uint32_t w, const uint8_t* opnd) {
    if (Bc::OpOf(w) == Bc::kRet && Bc::T1Of(w) == Bc::kVar) return kHReturnValue;
    if (Bc::OpOf(w) != Bc::kCall || Bc::T1Of(w) != Bc::kInt) return kHGeneral;
    const int32_t f = static_cast<int32_t>(VM_ReadWord(opnd));
    if (f >= kScriptIndexBase && f < kExtensionIndexBase) return kHCallScript;
    const BuiltinFunction* fn = Code_Function_Get(f);
    return fn && fn->routine && fn->argc == Bc::ImmOf(w) ? static_cast<uint8_t>(kHCallBuiltin) : static_cast<uint8_t>(kHGeneral);
}

// One argument of a call made with its arguments where they lie (see VMBuiltinCall): the push
// at `at` of a plain user variable, or of a constant made a value by the conversion after it.
// False for anything else; `text` is then the string table's number of a text constant.
bool ArgumentPush(const uint8_t* data, int32_t len, int32_t at, VMBuiltinCall::Arg* a, int32_t* text, int32_t* after) {
    if (at + kTwoWords > len) return false;
    const uint32_t w = VM_ReadWord(data + at);
    if (Bc::OpOf(w) != Bc::kPush) return false;
    // The conversion that makes the pushed constant of stack type t a value.
    auto madeValue = [&](int32_t p, uint32_t t) {
        if (p + kOneWord > len) return false;
        const uint32_t c = VM_ReadWord(data + p);
        return Bc::OpOf(c) == Bc::kConv && Bc::T1Of(c) == t && Bc::T2Of(c) == Bc::kVar;
    };
    switch (Bc::T1Of(w)) {
        case Bc::kVar: {
            const uint32_t ref = VM_ReadWord(data + at + kOneWord);
            const int32_t inst = Bc::ImmOf(w);
            if ((ref & kSimpleRefMask) != kSimpleRef || (ref & Bc::kVarIdMask) < 10000) return false;
            if (inst != kInstLocal && inst != kInstSelf && inst != kInstUnspecified && inst != kInstGlobal) return false;
            a->form = VMBuiltinCall::kVariable;
            a->at = at;
            *after = at + kTwoWords;
            return true;
        }
        case Bc::kString:
            if (!madeValue(at + kTwoWords, Bc::kString)) return false;
            *text = static_cast<int32_t>(VM_ReadWord(data + at + kOneWord));
            if (!Code_String_Get(*text)) return false;
            a->form = VMBuiltinCall::kText;
            *after = at + kThreeWords;
            return true;
        default: {
            VMConstant k;
            uint32_t type;
            if (!NumberConstant(data, len, at, &k, &type) || !madeValue(k.after, type)) return false;
            a->form = VMBuiltinCall::kNumber;
            a->k = k.value;
            *after = k.after + kOneWord;
            return true;
        }
    }
}

// kHCallBuiltinArgs for the first of the argument pushes (see ArgumentPush) that are all the
// arguments of the call right after them, of a built-in that keeps to its arguments and takes
// exactly that many; the call's number in the decoded bytes after the handler. The pushes keep
// their own handlers, for a jump into their midst and for when the call cannot be made so.
void DecodeBuiltinCalls(const VMBuffer* code) {
    const uint8_t* data = code->data;
    const int32_t len = code->size;
    code->builtinCalls.clear();
    code->texts.clear();
    for (int32_t at = 0; at < len; at += static_cast<int32_t>(Bc::InstrSize(VM_ReadWord(data + at)))) {
        VMBuiltinCall call;
        int32_t texts[kMaxArguments];
        int32_t m = 0, p = at;
        while (m < kMaxArguments && ArgumentPush(data, len, p, &call.args[m], &texts[m], &p)) ++m;
        if (m == 0 || p + kTwoWords > len) continue;
        const uint32_t w = VM_ReadWord(data + p);
        if (Bc::OpOf(w) != Bc::kCall || Bc::T1Of(w) != Bc::kInt || Bc::ImmOf(w) != m) continue;
        call.function = static_cast<int32_t>(VM_ReadWord(data + p + kOneWord));
        const BuiltinFunction* fn = Code_Function_Get(call.function);
        if (!fn || !fn->routine || !fn->keepsToArguments || fn->argc != m) continue;
        if (code->builtinCalls.size() >= 0xFFFFFF) return;
        call.argc = m;
        call.next = p + kTwoWords;
        // Pushed in order, so the last push is the first argument.
        std::reverse(call.args, call.args + m);
        std::reverse(texts, texts + m);
        for (int32_t i = 0; i < m; ++i) {
            if (call.args[i].form != VMBuiltinCall::kText) continue;
            call.args[i].text = static_cast<uint32_t>(code->texts.size());
            code->texts.emplace_back(Code_String_Get(texts[i]));
        }
        const uint32_t n = static_cast<uint32_t>(code->builtinCalls.size());
        code->builtinCalls.push_back(call);
        uint8_t* dec = code->decoded.data() + at;
        dec[0] = kHCallBuiltinArgs;
        dec[1] = static_cast<uint8_t>(n);
        dec[2] = static_cast<uint8_t>(n >> 8);
        dec[3] = static_cast<uint8_t>(n >> 16);
    }
}

// kHCallLocals for the first of the pushes of locals that are all the arguments of a script's
// call, kHCallBuiltinLocals for the first of those right before a built-in's call, its last
// arguments or all of them and values below (their count kept in the decoded byte after the
// handler), else kHPushLocal.
uint8_t CallOfLocals(const VMBuffer* code, int32_t at) {
    const uint8_t* data = code->data;
    int32_t m = 0, p = at;
    while (m < kMaxArguments && p + kTwoWords <= code->size && LocalAccess(VM_ReadWord(data + p), VM_ReadWord(data + p + kOneWord)) &&
           Bc::OpOf(VM_ReadWord(data + p)) == Bc::kPush) {
        ++m;
        p += kTwoWords;
    }
    if (p + kTwoWords > code->size) return kHPushLocal;
    const uint32_t w = VM_ReadWord(data + p);
    const uint8_t call = CallHandler(w, data + p + kOneWord);
    const bool script = call == kHCallScript && Bc::ImmOf(w) == m;
    if (!script && (call != kHCallBuiltin || m == 0)) return kHPushLocal;
    code->decoded[static_cast<size_t>(at) + 1] = static_cast<uint8_t>(m);
    return script ? kHCallLocals : kHCallBuiltinLocals;
}

// kHCallBuiltinLocals only where the sites of its pushes follow each other, as the call reads
// them; elsewhere (past the last site the table holds) the first push runs alone.
void KeepCallSites(const VMBuffer* code) {
    uint8_t* dec = code->decoded.data();
    for (int32_t at = 0; at < code->size; at += static_cast<int32_t>(Bc::InstrSize(VM_ReadWord(code->data + at)))) {
        if (dec[at] != kHCallBuiltinLocals) continue;
        const int32_t m = dec[at + 1];
        uint32_t first, site;
        std::memcpy(&first, dec + at + kOneWord, 4);
        bool follow = first != 0;
        for (int32_t i = 1; follow && i < m; ++i) {
            std::memcpy(&site, dec + at + kTwoWords * i + 4, 4);
            follow = site == first + static_cast<uint32_t>(i * sizeof(VMSite));
        }
        if (!follow) dec[at] = kHPushLocal;
    }
}

// What the instructions after the built-in call at `at` do with its result (see ResultUseAt).
uint8_t ResultUse(const VMBuffer* code, int32_t at) {
    const uint8_t* dec = code->decoded.data();
    const int32_t next = at + kTwoWords;
    if (dec[next] == kHPopz && Bc::T1Of(VM_ReadWord(code->data + next)) == Bc::kVar) return kResultDropped;
    if (dec[next] != kHAddPop) return kResultPushed;
    return LocalAccess(VM_ReadWord(code->data + next + kOneWord), VM_ReadWord(code->data + next + kTwoWords)) ? kResultAddedLocal
                                                                                               : kResultAdded;
}

// Each built-in call's use of its result noted (see ResultUseAt), once every other handler is
// chosen: the call's next handler says what comes after it. A run of pushes of locals into
// such a call whose first push is no argument but the number the result is added to, stored
// into a local (`x = y + f(a, ...)`), gets a handler of its own, which keeps that number in a
// register across the call; the run is found from its own start, never by counting back from
// the call across words of unknown length.
void NoteResultUses(const VMBuffer* code) {
    uint8_t* dec = code->decoded.data();
    for (int32_t at = 0; at < code->size; at += static_cast<int32_t>(Bc::InstrSize(VM_ReadWord(code->data + at)))) {
        if (dec[at] == kHCallBuiltin) {
            if (const uint8_t use = ResultUse(code, at); use != kResultPushed) dec[at + 1] = use;
        } else if (dec[at] == kHCallBuiltinLocals) {
            const int32_t m = dec[at + 1];
            const int32_t callAt = at + kTwoWords * m;
            if (m >= 2 && dec[callAt] == kHCallBuiltin && Bc::ImmOf(VM_ReadWord(code->data + callAt)) + 1 == m &&
                ResultUse(code, callAt) == kResultAddedLocal)
                dec[at] = kHAddBuiltinLocals;
        }
    }
}

// The register of an argument handler's push at `at` noted where the handler reads it (see
// ArgumentRegisterAt): the push's word says which built-in it reads, and only the player's
// own argumentn are given these handlers.
void NoteArgumentRegister(const VMBuffer* code, int32_t at, uint8_t h) {
    const bool reads = (h >= kHPushArgument && h < kHPushArgument + kMaxArguments) || h == kHArgumentConstant || (h >= kHArgumentCall && h < kHArgumentCall + 3) ||
                       h == kHCompareArgument || h == kHArgumentArgument;
    if (!reads) return;
    auto note = [&](int32_t push) {
        const int32_t id = static_cast<int32_t>(VM_ReadWord(code->data + push + kOneWord) & Bc::kVarIdMask);
        code->decoded[static_cast<size_t>(push) + 4] = static_cast<uint8_t>(Variable_BuiltIn_ArgumentRegister(id));
    };
    note(at);
    if (h == kHArgumentArgument) note(at + kTwoWords);
}

// Gives the local access at `at` (8 bytes long) a site of its own, its number in the decoded
// bytes of the operand word, and answers the handler to run there: a step or a test of
// the local against a constant keeps the constant and its targets in the site. Past the
// last number every access shares site 0, which keeps nothing.
uint8_t NumberSite(const VMBuffer* code, int32_t at, uint8_t h) {
    constexpr size_t kNoSite = 0xFFFFFF;
    if (code->sites.size() >= kNoSite) return h;
    const uint32_t n = static_cast<uint32_t>(code->sites.size());
    VMSite& s = code->sites.emplace_back();
    const uint32_t offset = n * static_cast<uint32_t>(sizeof(VMSite));
    std::memcpy(code->decoded.data() + at + kOneWord, &offset, 4);
    if (h != kHStepVariable && h != kHCompareBranch) return h;
    // The same reading of the constant and the words after it as the general handler's.
    const uint8_t* words = code->data;
    const VMConstant& kept = code->constants[ConstantNumber(code->decoded.data(), at)];
    const double k = kept.value;
    const int32_t at2 = kept.after;
    const uint32_t w2 = VM_ReadWord(words + at2);
    if (h == kHStepVariable) {
        s.k = Bc::OpOf(w2) == Bc::kAdd ? k : -k;
        s.next = at2 + kOneWord + kTwoWords;
        return kHStepLocal;
    }
    const int32_t at3 = at2 + kOneWord;
    const uint32_t w3 = VM_ReadWord(words + at3);
    s.k = k;
    s.op = Bc::OpOf(w2);
    s.branchIfTrue = Bc::OpOf(w3) == Bc::kBt;
    s.taken = at3 + kOneWord * Bc::BranchOf(w3);
    s.next = at3 + kOneWord;
    return kHCompareLocal;
}

// The handlers a statement run as one step may take the place of: each does no more than
// the statement's instructions would (most of them only its first).
bool ExpressionMayStart(uint8_t h) {
    return h == kHPushLocal || h == kHPushE || h == kHPushI || h == kHPush8 || h == kHVariableVariable ||
           h == kHAppendVariable || h == kHVariableConstant || h == kHConstantOperand || h == kHIndexedVariable ||
           h == kHIndexed2D || h == kHPushSelf || h == kHPushUnspecified || h == kHPushGlobal;
}

// The second pass of the decoding, once every site is numbered: statements that run as one
// step, and loops whose step goes straight on to their test.
void DecodeStatements(const VMBuffer* code) {
    const uint8_t* data = code->data;
    const int32_t len = code->size;
    uint8_t* dec = code->decoded.data();
    // The statements found, gathered where no unit's check allocates again (execute_string
    // checks one unit after another) and handed to the unit in one piece.
    static thread_local std::vector<VMExpr> found;
    found.clear();
    // Statements found in the place of the text append's handler (`s += v` on two plain
    // variables), with the decoded word they took the place of.
    struct Taken {
        uint32_t expr;
        int32_t at;
        uint32_t word;
    };
    static thread_local std::vector<Taken> appends;
    appends.clear();
    VMExpr e;
    // A statement starts where the one before it ended (a store, a dropped value, a branch,
    // a with, a return) or at the start: only there is a statement looked for.
    uint32_t before = Bc::kB;
    for (int32_t at = 0; at < len;) {
        const uint32_t w = VM_ReadWord(data + at);
        const uint8_t h = dec[at];
        const bool start = before == Bc::kPop || before == Bc::kPopz || Bc::IsBranchOp(before) ||
                           before == Bc::kRet || before == Bc::kExit;
        before = Bc::OpOf(w);
        if (start && ExpressionMayStart(h) && found.size() < 0xFFFFFF && DecodeExpression(data, len, at, &e)) {
            const uint32_t n = static_cast<uint32_t>(found.size());
            if (h == kHAppendVariable) {
                uint32_t word;
                std::memcpy(&word, dec + at, 4);
                appends.push_back({n, at, word});
            }
            found.push_back(e);
            dec[at] = kHExprLocal;
            dec[at + 1] = static_cast<uint8_t>(n);
            dec[at + 2] = static_cast<uint8_t>(n >> 8);
            dec[at + 3] = static_cast<uint8_t>(n >> 16);
        } else if (h == kHStepLocal) {
            uint32_t offset;
            std::memcpy(&offset, dec + at + kOneWord, 4);
            VMSite& s = code->sites[offset / sizeof(VMSite)];
            if (s.next + kOneWord <= len && Bc::OpOf(VM_ReadWord(data + s.next)) == Bc::kB) {
                const int64_t t = s.next + kOneWord * static_cast<int64_t>(Bc::BranchOf(VM_ReadWord(data + s.next)));
                if (t >= 0 && t < len && dec[t] == kHCompareLocal) {
                    s.taken = static_cast<int32_t>(t);
                    dec[at] = kHStepLoop;
                    std::memcpy(&offset, dec + t + kOneWord, 4);
                    const VMSite& test = code->sites[offset / sizeof(VMSite)];
                    if (offset && VM_ReadWord(data + t + kOneWord) == VM_ReadWord(data + at + kOneWord) && test.op >= Bc::kSlt &&
                        test.op <= Bc::kSgt) {
                        s.limit = test.k;
                        s.op = test.op;
                        s.onTrue = test.branchIfTrue ? test.taken : test.next;
                        s.onFalse = test.branchIfTrue ? test.next : test.taken;
                        dec[at] = static_cast<uint8_t>(kHForLoop + (test.op - Bc::kSlt));
                        // A body of one statement, which the step follows: the loop turns inside it.
                        if (s.onTrue >= 0 && s.onTrue < len && dec[s.onTrue] == kHExprLocal) {
                            const uint32_t n = dec[s.onTrue + 1] | dec[s.onTrue + 2] << 8 | dec[s.onTrue + 3] << 16;
                            VMExpr& body = found[n];
                            const int32_t id = static_cast<int32_t>(VM_ReadWord(data + at + kOneWord) & Bc::kVarIdMask);
                            for (int j = 0; j < body.localCount && body.next == at; ++j)
                                if (body.ids[j] == id) {
                                    body.loopAt = at;
                                    body.loopLocal = static_cast<int8_t>(j);
                                    body.loopOp = static_cast<uint8_t>(test.op);
                                    body.loopExit = s.onFalse;
                                    body.loopStep = s.k;
                                    body.loopLimit = s.limit;
                                    CarryStore(body);
                                }
                        }
                    }
                }
            }
        }
        at += static_cast<int32_t>(Bc::InstrSize(w));
    }
    // Such a statement stays only where its loop turns inside it: elsewhere the append's own
    // road for two numbers is as fast (faster on an instance's variables), and texts reach
    // the append without a statement's failed try first.
    for (const Taken& t : appends)
        if (found[t.expr].loopAt < 0) std::memcpy(dec + t.at, &t.word, 4);
    code->exprs.assign(found.begin(), found.end());
}

bool Refuse(char* reason, int32_t size, const char* fmt, int32_t at) {
    if (reason && size > 0) std::snprintf(reason, static_cast<size_t>(size), fmt, at);
    return false;
}

bool VariableIdKnown(int32_t id) {
    if (id < kUserVariableBase) return Variable_BuiltIn_Get(id) != nullptr;
    return id - kUserVariableBase < Code_Variable_Count();
}

bool CheckUnit(const VMBuffer* code, char* reason, int32_t size) {
    if (!code || code->size < 0 || (code->size > 0 && !code->data))
        return Refuse(reason, size, "no code%.0d", 0);
    int32_t len = code->size;
    if (len % 4) return Refuse(reason, size, "length %d is not whole words", len);
    // Kept between checks: units made at run time (execute_string) are checked one after
    // another, and two allocations each would cost more than the check of a short unit.
    static thread_local std::vector<uint8_t> boundary;
    static thread_local std::vector<int32_t> branches;
    boundary.assign(static_cast<size_t>(len / kOneWord) + 1, 0);
    branches.clear();
    size_t localSites = 0;  // the sites the decoding adds, so that their table is sized once
    bool usesLocals = false;
    for (int32_t at = 0; at < len;) {
        boundary[static_cast<size_t>(at / 4)] = 1;
        uint32_t w = VM_ReadWord(code->data + at);
        uint32_t op = Bc::OpOf(w);
        int64_t next = static_cast<int64_t>(at) + Bc::InstrSize(w);
        if (next > len) return Refuse(reason, size, "operand beyond the end at %08x", at);
        const uint8_t* opnd = code->data + at + kOneWord;
        if (next - at == 8 && LocalAccess(w, VM_ReadWord(opnd))) ++localSites;
        if (next - at == 8 && ReachesLocals(w, VM_ReadWord(opnd))) usesLocals = true;
        switch (op) {
            case Bc::kCall: {
                if (Bc::T1Of(w) != Bc::kInt) break;  // refused when it runs
                int32_t n = Bc::ImmOf(w);
                if (n < 0 || n > kMaxArguments) return Refuse(reason, size, "bad argument count at %08x", at);
                int32_t f = static_cast<int32_t>(VM_ReadWord(opnd));
                bool ok;
                if (f < 0) ok = false;
                else if (f < kScriptIndexBase) ok = Code_Function_Get(f) != nullptr;
                else if (f < kExtensionIndexBase) {
                    VMScriptInfo info;
                    ok = Script_VMInfo(f - kScriptIndexBase, &info);
                } else {
                    ok = Extension_Exists(f - kExtensionIndexBase);
                }
                if (!ok) return Refuse(reason, size, "unknown function at %08x", at);
                break;
            }
            case Bc::kPush:
                if (Bc::T1Of(w) == Bc::kString && !Code_String_Get(static_cast<int32_t>(VM_ReadWord(opnd))))
                    return Refuse(reason, size, "unknown string at %08x", at);
                if (Bc::T1Of(w) == Bc::kVar && !VariableIdKnown(static_cast<int32_t>(VM_ReadWord(opnd) & Bc::kVarIdMask)))
                    return Refuse(reason, size, "unknown variable at %08x", at);
                break;
            case Bc::kPop:
                if (Bc::T1Of(w) == Bc::kVar && !VariableIdKnown(static_cast<int32_t>(VM_ReadWord(opnd) & Bc::kVarIdMask)))
                    return Refuse(reason, size, "unknown variable at %08x", at);
                break;
            case Bc::kPopEnv:
                if (((w >> 16) & 0xFF) == 0xF0) break;  // the break-out form does not jump
                [[fallthrough]];
            case Bc::kB:
            case Bc::kBt:
            case Bc::kBf:
            case Bc::kPushEnv:
                branches.push_back(at);
                break;
            default:
                break;
        }
        at = static_cast<int32_t>(next);
    }
    for (int32_t at : branches) {
        int64_t target = static_cast<int64_t>(at) + kOneWord * static_cast<int64_t>(Bc::BranchOf(VM_ReadWord(code->data + at)));
        if (target < 0 || target > len || (target < len && !boundary[static_cast<size_t>(target / 4)]))
            return Refuse(reason, size, "branch target outside the code at %08x", at);
    }
    code->usesLocals = usesLocals;
    // One entry per byte of code, so that the loop finds the handler at the offset itself.
    code->decoded.assign(static_cast<size_t>(len) + 1, kHGeneral);
    code->sites.reserve(localSites + 1);
    code->sites.assign(1, VMSite{});
    code->constants.clear();
    for (int32_t at = 0; at < len;) {
        uint32_t w = VM_ReadWord(code->data + at);
        uint8_t h = KeepConstant(code, at, DecodeSequence(code->data, len, at));
        if (h == kHGeneral) h = DecodeHandler(w, code->data + at + kOneWord);
        if (h == kHGeneral) h = KeepCallSite(code, at, CallHandler(w, code->data + at + kOneWord));
        if (Bc::InstrSize(w) == 8 && LocalAccess(w, VM_ReadWord(code->data + at + kOneWord))) h = NumberSite(code, at, h);
        if (h == kHPushLocal) h = CallOfLocals(code, at);
        NoteArgumentRegister(code, at, h);
        code->decoded[static_cast<size_t>(at)] = h;
        at += static_cast<int32_t>(Bc::InstrSize(w));
    }
    code->decoded[static_cast<size_t>(len)] = kHEnd;
    KeepCallSites(code);
    DecodeBuiltinCalls(code);
    DecodeStatements(code);
    DecodePure(code);
    NoteResultUses(code);
    return true;
}

}  // namespace vmc

using namespace vmc;

bool VM_Verify(const VMBuffer* code, char* reason, int32_t size) {
    if (reason && size > 0) reason[0] = 0;
    if (!code) return Refuse(reason, size, "no code%.0d", 0);
    if (code->verified == 1) return true;
    bool ok = CheckUnit(code, reason, size);
    code->verified = ok ? 1 : -1;
    return ok;
}
