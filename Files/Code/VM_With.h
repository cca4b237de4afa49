// `with` environments: the instances a walk visits, kept in a frame on the stack.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Internal.h"
#include "Files/Code/VM_Stack.h"
#include "Files/Object/Instance.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace vmc {

uint8_t* PushEnv(VMContext& c, uint8_t* sp, uint32_t w, int32_t at);

// The next instance of the `with` walk whose frame is at sp, taken from the end of its list;
// false when none is left.
TAV_VM_INLINE bool NextOfWalk(uint8_t* sp, CInstance** self) {
    int64_t remaining;
    std::memcpy(&remaining, sp + offsetof(VMWithFrame, remaining), sizeof remaining);
    if (remaining <= 0) return false;
    CInstance** list;
    std::memcpy(&list, sp + offsetof(VMWithFrame, list), sizeof list);
    *self = list[--remaining];
    std::memcpy(sp + offsetof(VMWithFrame, remaining), &remaining, sizeof remaining);
    return true;
}

uint8_t* PopEnv(VMContext& c, uint8_t* sp, uint32_t w, int32_t at);

}  // namespace vmc
