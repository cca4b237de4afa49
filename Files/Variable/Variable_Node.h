// The nodes of a variable list reached directly, past the list's own routines: both executors
// read and write the variables they find this way in place.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Files/Code/Code_PostPass.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Variable/Variable_Class.h"
#include "Platform/MemoryManager.h"

// Forced inline in optimised builds only: the executors' large routines that use these would
// otherwise get frames too large for deep nesting in unoptimised and sanitised builds.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
#define VARIABLE_NODE_INLINE inline __attribute__((always_inline))
#else
#define VARIABLE_NODE_INLINE inline
#endif

namespace varnode {

// The node of variable id in list; null when the list holds none (it is not made).
VARIABLE_NODE_INLINE VariableNode* FindNode(const CVariableList* list, int32_t id) {
    for (VariableNode* n = list->Bucket(static_cast<int>(static_cast<uint32_t>(id) & 63u)); n; n = n->bucketNext)
        if (n->id == id) return n;
    return nullptr;
}

// y (ly bytes, possibly the node's own text) added to the end of the text in n, in n's own
// block, which keeps spare room so that a text built piece by piece is not copied whole at
// every step. False, with nothing changed, past the text limit or without the memory (the
// plain add then reports it).
VARIABLE_NODE_INLINE bool AppendToNode(VariableNode* n, const char* y, size_t ly) {
    char* x = n->value.str;
    const size_t lx = ScriptValue_Length(&n->value);
    const size_t need = lx + ly + 1;
    if (need - 1 > static_cast<size_t>(kMaxRepeatedString)) return false;
    if (!x || MemoryManager::GetSize(x) < need) {
        const size_t room = need + need / 2;
        char* grown = static_cast<char*>(MEM_ALLOC(static_cast<int64_t>(room), false));
        if (!grown) grown = static_cast<char*>(MEM_ALLOC(static_cast<int64_t>(need), false));
        if (!grown) return false;
        if (lx) std::memcpy(grown, x, lx);
        if (ly) std::memcpy(grown + lx, y, ly);  // y may be x: still the old block
        grown[lx + ly] = 0;
        if (x) MEM_FREE(x);
        n->value.str = grown;
    } else {
        if (ly) std::memmove(x + lx, y, ly);
        x[lx + ly] = 0;
    }
    n->value.kind = VALUE_STRING;
    n->value.textInfo = ScriptValue_KnownLength(lx + ly);
    n->value.val = 0.0;
    return true;
}

}  // namespace varnode
