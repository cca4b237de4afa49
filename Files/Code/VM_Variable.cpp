// Variable reads and writes of the VM: the general push and pop and their errors.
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
#include "Files/Code/VM_Variable.h"
#include "Files/Object/Instance.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace vmc {

bool ReadVariable(VMContext& c, int32_t inst, int32_t id, int32_t index, ScriptValue* out) {
    switch (inst) {
        case kInstLocal: return c.locals && c.locals->GetValue(id, index, out);
        case kInstNoone: return true;
        case kInstUnspecified:
            if (Variable_Global_IsDeclared(id)) return Variable_Global_GetValue(id, index, out);
            return Variable_GetValue(c.self, id, index, out);
        case kInstSelf: return Variable_GetValue(c.self, id, index, out);
        case kInstGlobal: return Variable_Global_GetValue(id, index, out);
        case kInstOther: return Variable_GetValue(c.other, id, index, out);
        default: return Variable_GetValueByTarget(inst, id, index, out);
    }
}

bool WriteVariable(VMContext& c, int32_t inst, int32_t id, int32_t index, ScriptValue* v) {
    RegistersUnknown();  // a built-in variable's setter may write the registers
    switch (inst) {
        case kInstLocal:
            if (!c.locals) return false;
            c.locals->SetValue(id, index, v);
            return true;
        case kInstUnspecified:
            if (Variable_Global_IsDeclared(id)) {
                Variable_Global_SetValue(id, index, v);
                return true;
            }
            return Variable_SetValue(c.self, id, index, v);
        case kInstGlobal:
            Variable_Global_SetValue(id, index, v);
            return true;
        case kInstNoone: return true;
        case kInstOther: return Variable_SetValue(c.other, id, index, v);
        case kInstSelf: return Variable_SetValue(c.self, id, index, v);
        default: return Variable_SetValueByTarget(inst, id, index, v);
    }
}

// Takes the index and the instance of a variable reference off the stack.
bool DecodeReference(VMContext& c, uint8_t*& p, uint32_t w, uint32_t ref, int32_t* inst, int32_t* index) {
    *index = 0;
    if (!(ref & Bc::kVarNoIndex) && !PopInt(c, p, index)) return false;
    if (ref & Bc::kVarInstImmediate) {
        *inst = Bc::ImmOf(w);
        if (ref & Bc::kVarInstIdOffset) *inst += kInstanceIdBase;
        return true;
    }
    return PopInt(c, p, inst);
}

uint8_t* PushVariable(VMContext& c, uint8_t* sp, uint32_t w, uint32_t ref) {
    int32_t inst, index;
    uint8_t* p = sp;
    if (!DecodeReference(c, p, w, ref, &inst, &index)) {
        VM_Error(&c, "Push :: Execution Error - Stack underflow");
        return nullptr;
    }
    int32_t id = static_cast<int32_t>(ref & Bc::kVarIdMask);
    ScriptValue v{};
    *IndexErrorFlag() = 0;
    if (!ReadVariable(c, inst, id, index, &v)) {
        FreeValue(&v);
        if (*IndexErrorFlag())
            VM_Error(&c, "Push :: Execution Error - Variable Index out of range %s", Code_Variable_GetName(id));
        else
            VM_Error(&c, "Push :: Execution Error - Variable Get %s", Code_Variable_GetName(id));
        return nullptr;
    }
    DropTextOfReal(&v);
    PushValue(c, p, v);
    return p;
}

// The error of a store that the variable store refused: an index out of range, else the
// setter's refusal. Every road that stores words it here, once: the store is never tried again.
void StoreFailed(VMContext& c, int32_t id) {
    if (*IndexErrorFlag())
        VM_Error(&c, "Pop :: Execution Error - Variable index out of range %s", Code_Variable_GetName(id));
    else
        VM_Error(&c, "Pop :: Execution Error - Variable set problem %s", Code_Variable_GetName(id));
}

uint8_t* PopVariable(VMContext& c, uint8_t* sp, uint32_t w, uint32_t ref) {
    if (Bc::T1Of(w) != Bc::kVar) {
        VM_Error(&c, "Pop :: Execution Error - Instruction malformed");
        return nullptr;
    }
    int32_t inst, index;
    uint8_t* p = sp;
    if (!DecodeReference(c, p, w, ref, &inst, &index)) {
        VM_Error(&c, "Pop :: Execution Error - Stack underflow");
        return nullptr;
    }
    uint32_t t2 = Bc::T2Of(w);
    if (t2 == Bc::kFloat || VM_StackSize(t2) == 0) {
        VM_Error(&c, "Pop :: Execution Engine");
        return nullptr;
    }
    ScriptValue v;
    uint32_t size;
    if (!TakeAsValue(c, p, t2, &v, &size)) {
        VM_Error(&c, "Pop :: Execution Error - Stack underflow");
        return nullptr;
    }
    int32_t id = static_cast<int32_t>(ref & Bc::kVarIdMask);
    *IndexErrorFlag() = 0;
    bool ok = WriteVariable(c, inst, id, index, &v);
    // Until here the stack still owns the value; an error leaves it there to be released.
    if (!ok || *IndexErrorFlag()) {
        StoreFailed(c, id);
        return nullptr;
    }
    FreeValue(&v);
    return p + size;
}

VariableNode* KeepLocal(const VMContext& c, VMSite* sites, VMSite& s, int32_t id) {
    if (!c.locals) return nullptr;
    VariableNode* n = FindNode(c.locals, id);
    if (n && &s != sites) {
        s.node = n;
        s.stamp = c.localsStamp;
    }
    return n;
}

// The nodes of a statement's locals, kept for this run of the locals; false when one has
// no node yet (the instructions then make it).
bool KeepNodes(const VMContext& c, VMExpr& e) {
    if (!c.locals) return false;
    for (int j = 0; j < e.localCount; ++j)
        if (!(e.nodes[j] = FindNode(c.locals, e.ids[j]))) return false;
    e.stamp = c.localsStamp;
    return true;
}

}  // namespace vmc
