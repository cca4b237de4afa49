// The general call of the VM and the out-of-line parts of calls and returns.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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
#include "Files/Extension/Extension_Main.h"
#include "Files/Object/Instance.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace vmc {

int32_t g_regHigh = kMaxArguments;

// RegisterMark when the mark is not known (kept out of the call's own road).
__attribute__((noinline)) int32_t FindRegisterMark() {
    int32_t high = kMaxArguments;
    while (high > 0) {
        uint64_t w[kValSlots];
        std::memcpy(w, &g_Arguments[high - 1], sizeof w);
        uint64_t any = 0;
        for (uint64_t x : w) any |= x;
        if (any) break;
        --high;
    }
    return high;
}


// The texts the registers below `high` hold, freed (kept out of the return's own road).
__attribute__((noinline)) void FreeRegisterTexts(int32_t high) {
    for (int32_t i = 0; i < high; ++i)
        if (g_Arguments[i].str) MEM_FREE(g_Arguments[i].str);
}

__attribute__((noinline)) void ReleaseCallee(VMContext& c, uint8_t* sp) {
    const uint8_t* outer = nullptr;  // the `with` frame nearest the floor
    for (const uint8_t* p = sp; p < c.floor; p += Bc::kSlot)
        if (*c.Tag(p) == kTagWith) outer = p;
    if (outer) {
        VMWithFrame fr;
        std::memcpy(&fr, outer, sizeof fr);
        c.self = fr.savedSelf;
        c.other = fr.savedOther;
    }
    VM_ReleaseRange(c, sp, c.floor);
}

uint8_t* ReturnFromScript(VMContext& c, uint8_t* sp, const ScriptValue* v) { return LeaveScript(c, sp, v); }

std::vector<std::unique_ptr<KnownScript>> g_knownScripts;
// Records a newer answer replaced: a frame of a run still going may point at one.
static std::vector<std::unique_ptr<KnownScript>> g_replacedScripts;

KnownScript* LookUpScript(int32_t index) {
    VMScriptInfo info;
    if (!Script_VMInfo(index, &info)) return nullptr;
    const size_t i = static_cast<size_t>(index);
    if (i >= g_knownScripts.size()) g_knownScripts.resize(i + 1);
    std::unique_ptr<KnownScript>& known = g_knownScripts[i];
    if (known && known->info.code == info.code && known->info.debug == info.debug &&
        known->info.source == info.source && known->info.name == info.name) {
        // The same answer: the record stands (frames point at it). Its code may still be new
        // code at a freed one's address, so whether it is checked is asked of the code again.
        known->epoch = g_ScriptEpoch;
        known->callable = false;
        return known.get();
    }
    if (known) g_replacedScripts.push_back(std::move(known));
    known = std::make_unique<KnownScript>(KnownScript{g_ScriptEpoch, info, false});
    return known.get();
}

uint8_t* DoCall(VMContext& c, uint8_t* sp, uint32_t w, int32_t f) {
    if (Bc::T1Of(w) != Bc::kInt) {
        VM_Error(&c, "DoCall :: Execution Engine type error");
        return nullptr;
    }
    int32_t n = Bc::ImmOf(w);
    if (n < 0 || n > kMaxArguments || !VM_Has(c, sp, static_cast<uint64_t>(n) * kValSize)) {
        VM_Error(&c, "DoCall :: Execution Error - Stack underflow");
        return nullptr;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (!VM_IsTag(c, sp + static_cast<int64_t>(i) * kValSize, kTagVal)) {
            VM_Error(&c, "DoCall :: Execution Error - Stack malformed");
            return nullptr;
        }
    }
    ScriptValue* args = reinterpret_cast<ScriptValue*>(sp);
    ScriptValue result;  // real 0, by three stores (a cleared block would be a slow string store)
    StoreNumber(reinterpret_cast<uint8_t*>(&result), VALUE_REAL, 0.0);
    if (f >= 0 && f < kScriptIndexBase) {
        BuiltinFunction* fn = Code_Function_Get(f);
        if (!fn) {
            VM_Error(&c, "DoCall :: Execution Error - Unknown function %d", f);
            return nullptr;
        }
        if (g_trace && g_pConsole) g_pConsole->Output("func call = %s\n", fn->name);
        if (fn->routine) fn->routine(&result, c.self, c.other, n, args);
        RegistersUnknown();
        return FinishCall(c, sp, n, result);
    }
    if (f >= kExtensionIndexBase) {
        // A failing extension script has reported itself; the call still leaves one value.
        ScriptArgList list{n, args};
        Extension_Call(f - kExtensionIndexBase, c.self, c.other, n, &list, &result);
        RegistersUnknown();
        return FinishCall(c, sp, n, result);
    }
    if (f < 0) {
        VM_Error(&c, "DoCall :: Execution Error - Unknown function %d", f);
        return nullptr;
    }
    const VMScriptInfo* known = ScriptInfo(f - kScriptIndexBase);  // a look-up only
    if (!known || !known->code || known->code->size <= 0) return FinishCall(c, sp, n, result);
    const VMScriptInfo& info = *known;  // a record that stays (see KnownScript)
    if (info.code->verified != 1) {
        char reason[128];
        if (!VM_Verify(info.code, reason, sizeof reason)) {
            VM_Error(&c, "DoCall :: Invalid code in %s - %s", info.name ? info.name : "<script>", reason);
            return nullptr;
        }
    }
    if (!LocalsReadyFor(info)) return nullptr;
    if (g_trace && g_pConsole) g_pConsole->Output("script call = %s\n", info.name ? info.name : "");
    // The frame covers the arguments' place: the arguments step aside (only as many as there
    // are), the caller's registers move into the frame, then the arguments into the registers.
    uint8_t* top = sp + static_cast<int64_t>(n) * kValSize;
    ScriptValue incoming[kMaxArguments];
    for (int32_t i = 0; i < n; ++i) incoming[i] = args[i];
    uint8_t* fp = top - sizeof(VMCallFrame);
    // Only the registers below the mark can hold anything: only they are saved and cleared.
    const int32_t high = RegisterMark();
    VMCallFrame* fr = reinterpret_cast<VMCallFrame*>(fp);
    for (int32_t i = 0; i < high; ++i) fr->args[i] = g_Arguments[i];
    for (int32_t i = 0; i < n; ++i) g_Arguments[i] = incoming[i];
    for (int32_t i = n; i < high; ++i) g_Arguments[i] = ScriptValue{};
    return OpenFrame(c, fp, c.Tag(fp), info, n, high, c.pc);
}

}  // namespace vmc
