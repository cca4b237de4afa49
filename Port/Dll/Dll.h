// Shared libraries for the external calls of game code: loading, symbol look-up and one call
// path built with libffi. Both calling conventions a game may name are the platform's C
// convention here; only 64-bit reals and pointers to zero-terminated texts cross.
#pragma once
#include <cstdint>

#include <ffi.h>

namespace Port {

constexpr int32_t kDllMaxArguments = 16;

// dlopen with RTLD_NOW | RTLD_LOCAL; null when the library cannot be loaded.
void* Dll_Open(const char* path);
void* Dll_Symbol(void* module, const char* name);
void Dll_Close(void* module);

// A prepared call: argument kinds (false real, true text) and the result kind. Prepared once
// when a function is defined, so a call only fills the value pointers.
struct DllShape {
    ffi_cif cif{};
    ffi_type* types[kDllMaxArguments]{};
    int32_t argc = 0;
    bool textArg[kDllMaxArguments]{};
    bool textResult = false;
};
// False when libffi refuses the shape (or argc is outside 0..16).
bool Dll_Prepare(DllShape* shape, int32_t argc, const bool* textArgs, bool textResult);

// Calls entry with reals[i] for real arguments and texts[i] for text arguments. A real result
// goes to *real, a text result's pointer to *text (the library keeps owning it).
void Dll_Invoke(const DllShape& shape, void* entry, const double* reals, const char* const* texts, double* real,
                const char** text);

}  // namespace Port
