/*
 * Defines a zero-filled byte table and its length for other files to link against.
 */
#include <cstdint>
// A const at namespace scope is private to its file unless declared extern, so both definitions
// need the keyword. The size must equal the number of bytes listed.
extern const uint8_t g_BuiltinImageTable[] = {0, 0, 0, 0};
extern const uint64_t g_BuiltinImageTableSize = 4;
