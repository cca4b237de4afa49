// The string and conversion built-ins; InitMathFunctions registers them among the maths
// family, in the family's order.
#pragma once
#include <cstdint>

#include "Platform/MemoryManager.h"

// The longest text a built-in makes: the memory manager's largest block less the terminator.
constexpr uint64_t kMaxBuiltinText = uint64_t(MemoryManager::kMaxBlock) - 1;
// Whether a built-in's text result of that many bytes may be made. One past the longest text is
// the run-time error "<builtin> :: Execution Error - String too long", which is not fatal: the
// game goes on and the built-in answers the empty text. "Out of memory." is the ceiling's alone.
bool String_ResultFits(uint64_t bytes, const char* builtin);

// is_real and is_string, which open the family.
void String_AddTypeTests();
// real, string, string_format, the character and the string built-ins, from `real` to
// `string_count`.
void String_AddFunctions();
