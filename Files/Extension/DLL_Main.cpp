/*
 * Keeps a table of functions in dynamic libraries and calls them with script values, each known to
 * its caller by an index. Defining one turns the given name into a real file in the game's folder
 * or the temporary folder, opens the library or shares the module already open for that path, and
 * looks up the entry point. A call then needs only the index and matching arguments. Freeing a
 * library leaves its definitions in the table without a module, so indices stay stable until the
 * whole table is deleted.
 */
#include "Files/Extension/DLL_Main.h"

#include <strings.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_Steps.h"
#include "Platform/MemoryManager.h"

namespace {

// The definition table: item pointers that grow by 5 and the count in use.
struct DLLTable {
    CDLLDefinition** items = nullptr;
    int32_t length = 0;
    int32_t count = 0;

    // New slots are set to null because Clear and DLL_Define delete whatever a slot holds, used or
    // not. When the allocation fails, the old table and its length stay as they were.
    bool Grow() {
        int32_t n = length + 5;
        auto** grown = static_cast<CDLLDefinition**>(MEM_REALLOC(items, static_cast<int64_t>(n) * sizeof(void*)));
        if (!grown) return false;
        for (int32_t i = length; i < n; ++i) grown[i] = nullptr;
        items = grown;
        length = n;
        return true;
    }
    void Clear() {
        // Runs to length, not count, because a failed definition can sit in the slot just past the
        // last counted one.
        for (int32_t i = 0; i < length; ++i) delete items[i];
        MEM_FREE(items);
        items = nullptr;
        length = count = 0;
    }
};
DLLTable g_table;

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// True when path (links followed) is a regular file inside folder.
bool InsideFolder(const std::string& path, const char* folder, std::string* real) {
    if (!folder || !*folder) return false;
    char target[PATH_MAX], base[PATH_MAX];
    if (!realpath(path.c_str(), target) || !realpath(folder, base)) return false;
    size_t n = std::strlen(base);
    // The character after the prefix must be a slash, so folder /tmp/run does not accept
    // /tmp/run2/a.so. The root folder is the exception, since its own slash is already the whole
    // prefix.
    if (std::strncmp(target, base, n) != 0 || (target[n] != '/' && !(n == 1 && base[0] == '/'))) return false;
    if (!IsRegularFile(target)) return false;
    *real = target;
    return true;
}

// One candidate name: the bundle mapping (the game's folder), else a path inside the run's
// temporary folder.
bool ResolveOne(const std::string& name, std::string* out) {
    char mapped[kLoadSavePathSize];
    if (LoadSave_ResolveBundlePath(mapped, sizeof mapped, name.c_str()) && IsRegularFile(mapped)) {
        *out = mapped;
        return true;
    }
    // Only the temporary-folder try gets the name with its backslashes turned; the bundle mapping
    // above received it as given.
    std::string slashed = name;
    for (char& c : slashed)
        if (c == '\\') c = '/';
    return InsideFolder(slashed, File_GetTempDirectoryPath(), out);
}

bool IsLive(int32_t index) {
    return index >= 0 && index < g_table.count && g_table.items[index] && g_table.items[index]->module;
}

}  // namespace

// The module is left open here, because other definitions of the same library may share it.
CDLLDefinition::~CDLLDefinition() {
    MEM_FREE(path);
    MEM_FREE(name);
}

bool DLL_ResolvePath(const char* name, char* out, int32_t outSize) {
    if (out && outSize > 0) out[0] = 0;
    if (!name || !*name || !out || outSize <= 0) return false;
    std::string given = name, found;
    bool ok = ResolveOne(given, &found);
    size_t len = given.size();
    // A Windows library name falls back to its .so neighbour: fx.DLL is tried as given first, then
    // as fx.so.
    if (!ok && len > 4 && strcasecmp(given.c_str() + len - 4, ".dll") == 0)
        ok = ResolveOne(given.substr(0, len - 4) + ".so", &found);
    if (!ok || found.size() >= static_cast<size_t>(outSize)) return false;
    std::memcpy(out, found.c_str(), found.size() + 1);
    return true;
}

// Type 0 counts 8 bytes and any other type 4, so two of type 0 and one text give 20.
int32_t DLL_ArgumentBytes(int32_t argc, const int32_t* argTypes) {
    int32_t bytes = 0;
    for (int32_t i = 0; i < argc && i < kDLLMaxArguments; ++i) bytes += argTypes[i] == 0 ? 8 : 4;
    return bytes;
}

// The units digit is the result and each further digit an argument, the first in the tens: type 0,
// then text, with a type 0 result gives 1 + 10 + 200 = 211. Above four arguments only their number
// is kept, so five give 500001.
int32_t DLL_SignatureCode(int32_t argc, const int32_t* argTypes, int32_t resultType) {
    int32_t units = resultType == 0 ? 1 : 2;
    if (argc > 4) return argc * 100000 + units;
    int32_t code = units, digit = 10;
    for (int32_t i = 0; i < argc; ++i, digit *= 10) code += digit * (argTypes[i] == 0 ? 1 : 2);
    return code;
}

int32_t DLL_Define(const char* path, const char* name, int32_t callType, int32_t argc, const int32_t* argTypes,
                   int32_t resultType) {
    if (argc < 0 || argc > kDLLMaxArguments || !path || !name || (argc > 0 && !argTypes)) return -1;
    // More than four arguments are accepted only when all are of type 0.
    if (argc > 4)
        for (int32_t i = 0; i < argc; ++i)
            if (argTypes[i] != 0) return -1;
    char resolved[kLoadSavePathSize];
    if (!DLL_ResolvePath(path, resolved, sizeof resolved)) return -1;
    // Definitions of one library share its module; the last one of that path wins, so a
    // library released and defined again is loaded again.
    void* module = nullptr;
    for (int32_t i = 0; i < g_table.count; ++i)
        if (std::strcmp(g_table.items[i]->path, resolved) == 0) module = g_table.items[i]->module;
    if (!module) module = Port::Dll_Open(resolved);
    if (!module) return -1;
    if (g_table.count == g_table.length && !g_table.Grow()) return -1;
    CDLLDefinition*& slot = g_table.items[g_table.count];
    delete slot;  // the leftover of a definition whose name was not found
    slot = new CDLLDefinition();
    CDLLDefinition& d = *slot;
    d.module = module;
    d.path = MEM_STRDUP(resolved);
    d.name = MEM_STRDUP(name);
    if (!d.path || !d.name) return -1;  // past the memory ceiling (reported)
    d.entry = Port::Dll_Symbol(module, name);
    if (!d.entry) {
        char decorated[512];
        // Second try with the stdcall decoration, such as _add@16 for two arguments of type 0.
        std::snprintf(decorated, sizeof decorated, "_%s@%d", name, DLL_ArgumentBytes(argc, argTypes));
        d.entry = Port::Dll_Symbol(module, decorated);
    }
    bool text[kDLLMaxArguments]{};
    for (int32_t i = 0; i < argc; ++i) text[i] = argTypes[i] != 0;
    if (!d.entry || !Port::Dll_Prepare(&d.shape, argc, text, resultType != 0)) return -1;
    d.callType = callType;
    d.argc = argc;
    for (int32_t i = 0; i < argc; ++i) d.argTypes[i] = argTypes[i];
    d.resultType = resultType;
    d.signature = DLL_SignatureCode(argc, argTypes, resultType);
    // The count moves only on success, so a failed attempt gets no index and its slot is reused by
    // the next definition.
    return g_table.count++;
}

void DLL_Call(int32_t index, int32_t argc, const ScriptValue* args, ScriptValue* result) {
    // Set first, so that every early return below leaves the caller a real 0.
    ScriptValue_SetReal(result, 0.0);
    if (!IsLive(index)) return;
    const CDLLDefinition& d = *g_table.items[index];
    if (argc != d.argc || (argc > 0 && !args)) return;
    double reals[kDLLMaxArguments + 1] = {};
    const char* texts[kDLLMaxArguments + 1] = {};
    for (int32_t i = 0; i < argc; ++i) {
        reals[i] = args[i].val;
        texts[i] = ScriptValue_IsString(&args[i]) ? ScriptValue_Text(&args[i]) : nullptr;
    }
    double real = 0.0;
    const char* text = nullptr;
    Port::Dll_Invoke(d.shape, d.entry, reals, texts, &real, &text);
    if (d.resultType == 0) {
        ScriptValue_SetReal(result, real);
    } else if (text) {
        ScriptValue_SetString(result, text);
    } else {
        // A text result without a text: the kind says text, no string is held.
        result->kind = VALUE_STRING;
        result->str = nullptr;
    }
}

void DLL_Free(const char* path) {
    if (!path) return;
    char resolved[kLoadSavePathSize];
    // The path may no longer resolve, for instance when the file is gone, so the loop also
    // compares the text as given with the stored path.
    bool mapped = DLL_ResolvePath(path, resolved, sizeof resolved);
    bool released = false;
    for (int32_t i = 0; i < g_table.count; ++i) {
        CDLLDefinition& d = *g_table.items[i];
        if (!d.module || (std::strcmp(d.path, path) != 0 && !(mapped && std::strcmp(d.path, resolved) == 0))) continue;
        // The shared module is closed once, at the first match, and every matching definition then
        // loses its pointer to it.
        if (!released) Port::Dll_Close(d.module);
        released = true;
        d.module = nullptr;
    }
}

void DLL_FreeAll() {
    // DLL_Free clears the module of all definitions with that path, so this test skips the ones
    // already handled.
    for (int32_t i = 0; i < g_table.count; ++i)
        if (g_table.items[i]->module) DLL_Free(g_table.items[i]->path);
}

int32_t DLL_DefinitionCount() { return g_table.count; }
const CDLLDefinition* DLL_Definition(int32_t index) {
    return index >= 0 && index < g_table.count ? g_table.items[index] : nullptr;
}
// Closes no module, and the handles are lost with the records, so DLL_FreeAll belongs before it.
// Earlier indices and definition pointers are invalid afterwards.
void DLL_DeleteDefinitions() { g_table.Clear(); }
