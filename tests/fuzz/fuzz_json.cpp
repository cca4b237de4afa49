// JSON text as json_decode reads it into nested maps and lists, encoded back by json_encode.
#include <string>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_File.h"
#include "FuzzSupport.h"

namespace {
// Gives null when the name isn't registered, since the lookup then leaves the pointer as it was
// set here.
BuiltinRoutine Routine(const char* name) {
    int32_t index = -1;
    BuiltinRoutine routine = nullptr;
    const char* found = nullptr;
    int32_t argc = 0;
    if (Code_Function_Find(name, &index)) Code_Function_GetInfo(index, &found, &routine, &argc);
    return routine;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        Http_AddFunctions();
        return true;
    }();
    (void)registered;
    // Looked up once, so this must stay below the registration: a null found here would be kept,
    // and every later input would return at once.
    static BuiltinRoutine decode = Routine("json_decode"), encode = Routine("json_encode");
    if (!decode || !encode) return 0;
    ScriptValue text{}, map{}, back{};
    ScriptValue_SetStringN(&text, reinterpret_cast<const char*>(data), static_cast<int64_t>(size));
    decode(&map, nullptr, nullptr, 1, &text);
    // Only a number of zero or more is passed on as a map; a string or -1 skips the encoding.
    if (!ScriptValue_IsString(&map) && map.val >= 0) encode(&back, nullptr, nullptr, 1, &map);
    ScriptValue_Free(&text);
    ScriptValue_Free(&map);
    ScriptValue_Free(&back);
    // Keeps structures decoded from one input from piling up into the next.
    DataStructures_FreeAll();
    return 0;
}
