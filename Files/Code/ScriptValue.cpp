#include "Files/Code/ScriptValue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/MemoryManager.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool Text_IsAscii(const char* p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step where the processor has them.
    __m128i wide = _mm_setzero_si128();
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48));
        wide = _mm_or_si128(wide, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
    }
    for (; i + 16 <= n; i += 16) wide = _mm_or_si128(wide, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    if (_mm_movemask_epi8(wide)) return false;
#endif
    uint64_t any = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        any |= w;
    }
    for (; i < n; ++i) any |= static_cast<unsigned char>(p[i]);
    return (any & 0x8080808080808080ull) == 0;
}

// What is kept of a text is a cache of what str holds: filling it in does not change the
// value, so the measures below write it even through a const value.
size_t ScriptValue_MeasureText(const ScriptValue* v) {
    const size_t n = std::strlen(v->str);
    const uint32_t known = v->textInfo & kTextLengthMask;
#ifndef NDEBUG
    // Checked builds measure every time, so that a writer that moved str without setting the
    // length shows at once rather than as a text cut short somewhere else.
    if (known && known - 1 != n) {
        std::fprintf(stderr, "ScriptValue: a text of %zu bytes carries the length %u\n", n, known - 1);
        std::abort();
    }
#endif
    if (!known) const_cast<ScriptValue*>(v)->textInfo = ScriptValue_KnownLength(n);
    return n;
}

bool ScriptValue_MeasureAscii(const ScriptValue* v) {
    const size_t n = ScriptValue_Length(v);
    const bool ascii = Text_IsAscii(v->str, n);
#ifndef NDEBUG
    if ((v->textInfo & kTextAsciiKnown) && ((v->textInfo & kTextAscii) != 0) != ascii) {
        std::fprintf(stderr, "ScriptValue: a text of %zu bytes is kept as %sASCII\n", n, ascii ? "not " : "");
        std::abort();
    }
#endif
    // Kept only beside a kept length, so that a writer that clears the length clears it too.
    if (v->textInfo & kTextLengthMask)
        const_cast<ScriptValue*>(v)->textInfo = (v->textInfo & kTextLengthMask) | kTextAsciiKnown | (ascii ? kTextAscii : 0u);
    return ascii;
}

void ScriptValue_Free(ScriptValue* v) {
    if (v->kind == VALUE_STRING && v->str) {
        MEM_FREE(v->str);
        v->str = nullptr;
        v->textInfo = 0;
    }
}

void ScriptValue_DropBlock(ScriptValue* v) {
    MEM_FREE(v->str);
    v->str = nullptr;
    v->textInfo = 0;
}

void ScriptValue_SetStringN(ScriptValue* v, const char* text, int64_t len) {
    v->kind = VALUE_STRING;
    if (!text) {
        MEM_FREE(v->str);
        v->str = nullptr;
        v->textInfo = 0;
        return;
    }
    if (v->str && MemoryManager::GetSize(v->str) >= static_cast<uint64_t>(len) + 1 &&
        (text < v->str || text >= v->str + MemoryManager::GetSize(v->str))) {
        std::memcpy(v->str, text, static_cast<size_t>(len));
        v->str[len] = 0;
        v->textInfo = ScriptValue_KnownLength(static_cast<size_t>(len));
        return;
    }
    char* block = MemoryManager::StrDupN(text, static_cast<size_t>(len), __FILE__, __LINE__);
    MEM_FREE(v->str);
    v->str = block;
    v->textInfo = block ? ScriptValue_KnownLength(static_cast<size_t>(len)) : 0;
}

void ScriptValue_SetString(ScriptValue* v, const char* text) {
    ScriptValue_SetStringN(v, text, text ? static_cast<int64_t>(std::strlen(text)) : 0);
}

void ScriptValue_TakeString(ScriptValue* v, char* block) {
    if (v->str && v->str != block) MEM_FREE(v->str);
    v->kind = VALUE_STRING;
    v->str = block;
    v->textInfo = 0;
}

void ScriptValue_TakeStringN(ScriptValue* v, char* block, size_t len) {
    ScriptValue_TakeString(v, block);
    if (block) v->textInfo = ScriptValue_KnownLength(len);
}

void ScriptValue_AssignText(ScriptValue* dst, const ScriptValue* src) {
    const int32_t kind = dst->kind;
    ScriptValue_SetStringN(dst, src->str, static_cast<int64_t>(ScriptValue_Length(src)));
    // The same bytes: whatever is known of them holds for the copy.
    if (dst->str && (src->textInfo & kTextLengthMask)) dst->textInfo = src->textInfo;
    dst->kind = kind;
}

void ScriptValue_Copy(ScriptValue* dst, const ScriptValue* src) {
    if (dst == src) return;
    if ((src->kind & 0xFFFF) == VALUE_STRING) {
        ScriptValue_AssignText(dst, src);
        dst->kind = src->kind;
        dst->val = src->val;
    } else {
        if (dst->str) {
            MEM_FREE(dst->str);
            dst->str = nullptr;
            dst->textInfo = 0;
        }
        dst->kind = src->kind;
        dst->val = src->val;
    }
}
