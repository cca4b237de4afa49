// The string and conversion built-ins; InitMathFunctions registers them among the maths
// family, in the family's order.
#pragma once

// is_real and is_string, which open the family.
void String_AddTypeTests();
// real, string, string_format, the character and the string built-ins, from `real` to
// `string_count`.
void String_AddFunctions();
