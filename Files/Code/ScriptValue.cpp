#include "Files/Code/ScriptValue.h"

#include <cstring>

#include "Platform/MemoryManager.h"

void ScriptValue_Free(ScriptValue* v) {
    if (v->kind == VALUE_STRING && v->str) {
        MEM_FREE(v->str);
        v->str = nullptr;
    }
}

void ScriptValue_DropBlock(ScriptValue* v) {
    MEM_FREE(v->str);
    v->str = nullptr;
}

void ScriptValue_SetStringN(ScriptValue* v, const char* text, int64_t len) {
    v->kind = VALUE_STRING;
    if (!text) {
        MEM_FREE(v->str);
        v->str = nullptr;
        return;
    }
    if (v->str && MemoryManager::GetSize(v->str) >= static_cast<uint64_t>(len) + 1 &&
        (text < v->str || text >= v->str + MemoryManager::GetSize(v->str))) {
        std::memcpy(v->str, text, static_cast<size_t>(len));
        v->str[len] = 0;
        return;
    }
    char* block = MemoryManager::StrDupN(text, static_cast<size_t>(len), __FILE__, __LINE__);
    MEM_FREE(v->str);
    v->str = block;
}

void ScriptValue_SetString(ScriptValue* v, const char* text) {
    ScriptValue_SetStringN(v, text, text ? static_cast<int64_t>(std::strlen(text)) : 0);
}

void ScriptValue_TakeString(ScriptValue* v, char* block) {
    if (v->str && v->str != block) MEM_FREE(v->str);
    v->kind = VALUE_STRING;
    v->str = block;
}

void ScriptValue_Copy(ScriptValue* dst, const ScriptValue* src) {
    if (dst == src) return;
    if ((src->kind & 0xFFFF) == VALUE_STRING) {
        int32_t kind = src->kind;
        ScriptValue_SetString(dst, src->str);
        dst->kind = kind;
        dst->val = src->val;
    } else {
        if (dst->str) {
            MEM_FREE(dst->str);
            dst->str = nullptr;
        }
        dst->kind = src->kind;
        dst->val = src->val;
    }
}
