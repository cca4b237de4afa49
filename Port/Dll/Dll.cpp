/*
 * Loads shared objects and calls their functions through libffi with reals and texts as arguments.
 * A module from Dll_Open gives entries through Dll_Symbol; Dll_Prepare describes a signature once,
 * and Dll_Invoke then uses that shape for each call. An entry must not be called after its module
 * is closed.
 */
#include "Port/Dll/Dll.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace Port {

void* Dll_Open(const char* path) { return path && *path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr; }

void* Dll_Symbol(void* module, const char* name) {
    if (!module || !name) return nullptr;
    if (void* entry = dlsym(module, name)) return entry;
    // A decorated name "_Name@16" is stored in a shared object as the symbol "_Name" of
    // version "16".
    const char* at = std::strrchr(name, '@');
    // Both sides of the last '@' must hold text: "_Name@16" splits into "_Name" and "16", while
    // "@16" and "_Name@" give null.
    if (!at || at == name || !at[1]) return nullptr;
    std::string base(name, static_cast<size_t>(at - name));
    return dlvsym(module, base.c_str(), at + 1);
}

void Dll_Close(void* module) {
    if (module) dlclose(module);
}

bool Dll_Prepare(DllShape* shape, int32_t argc, const bool* textArgs, bool textResult) {
    if (argc < 0 || argc > kDllMaxArguments) return false;
    shape->argc = argc;
    shape->textResult = textResult;
    for (int32_t i = 0; i < argc; ++i) {
        shape->textArg[i] = textArgs[i];
        shape->types[i] = textArgs[i] ? &ffi_type_pointer : &ffi_type_double;
    }
    // The cif keeps a pointer to shape->types, so a prepared shape must stay at its address: a
    // copy's cif would still point into the first one.
    return ffi_prep_cif(&shape->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(argc),
                        textResult ? &ffi_type_pointer : &ffi_type_double, shape->types) == FFI_OK;
}

void Dll_Invoke(const DllShape& shape, void* entry, const double* reals, const char* const* texts, double* real,
                const char** text) {
    // libffi takes the address of each argument, so a text passes the address of its pointer, not
    // the pointer itself.
    void* values[kDllMaxArguments];
    for (int32_t i = 0; i < shape.argc; ++i)
        values[i] = shape.textArg[i] ? const_cast<void*>(static_cast<const void*>(&texts[i]))
                                     : const_cast<void*>(static_cast<const void*>(&reals[i]));
    // libffi widens a returned pointer into a full register-sized slot.
    union {
        double d;
        void* p;
        ffi_arg raw;
    } out{};
    ffi_call(const_cast<ffi_cif*>(&shape.cif), reinterpret_cast<void (*)()>(entry), &out, values);
    if (shape.textResult) {
        if (text) *text = static_cast<const char*>(out.p);
    } else if (real) {
        *real = out.d;
    }
}

}  // namespace Port
