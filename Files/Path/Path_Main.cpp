/*
 * Holds the path table and forwards lookups, additions and deletions to it, so callers work with
 * slot indices. Path_Init empties the table and registers the name lookup, so it has to run before
 * Path_Load fills the table from the game file. Path_LoadGame replaces the whole content from a
 * saved game, one slot at a time.
 */
#include "Files/Path/Path_Main.h"

#include "Files/Base/Common.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Path/Path_Class.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Support/Resource_Table.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

namespace {

ResourceTable<CPath> g_paths;

}  // namespace

void Path_Init() {
    g_paths.Clear();
    Code_Constant_SetResourceLookup(RES_PATH, Path_FindByName);
}

void Path_Clear() { g_paths.Clear(); }

bool Path_Load(FileView chunk) {
    return g_paths.Load(chunk, [](CPath* path, FileView& view, uint32_t off, const char** name) {
        return path->LoadFromRecord(view, off, name);
    });
}

int32_t Path_Count() { return g_paths.count; }
bool Path_Exists(int32_t index) { return g_paths.Exists(index); }
CPath* Path_Get(int32_t index) { return g_paths.Get(index); }
const char* Path_GetName(int32_t index) { return g_paths.Name(index); }
int32_t Path_FindByName(const char* name) { return g_paths.FindByName(name); }
int32_t Path_Add() { return g_paths.NewSlot("__newpath"); }
bool Path_Delete(int32_t index) { return g_paths.Delete(index); }
int32_t Path_Duplicate(int32_t index) { return g_paths.Duplicate(index, "__newpath"); }

bool Path_Assign(int32_t target, int32_t source) {
    // The source must exist but the target need only be in range: with 5 slots, a freed slot 4 is
    // accepted and 5 is refused.
    if (!g_paths.Exists(source) || target < 0 || target >= g_paths.count) return false;
    if (target == source) {
        Code_Error_ReportRuntime("ERROR: Can not assign a path to itself!", false);
        return false;
    }
    return g_paths.Assign(target, source);
}

namespace {

// One slot of the saved path section: a flag, then the name and the path record.
bool ReadSlot(CStream* s, int32_t index) {
    // A clear flag marks a free slot, which stays null and counts as read.
    if (!s->ReadBool()) return true;
    char* name = nullptr;
    if (!s->ReadString(&name)) return false;
    g_paths.names[index] = name ? name : MEM_STRDUP("");
    return g_paths.Slot(index)->ReadStream(s);
}

}  // namespace

bool Path_LoadGame(CStream* stream) {
    Path_Clear();
    if (!stream) return false;
    const int32_t version = stream->ReadInt();
    if (version != 420 && version != 800) return false;
    // The size test below works in 64 bits because n * 4 can overflow 32. With 100 bytes left, 25
    // slots pass and 26 fail.
    const int32_t n = stream->ReadInt();
    // Every slot takes at least its four-byte flag.
    if (n < 0 || int64_t(n) * 4 > stream->GetSize() - stream->GetPosition() || !g_paths.Resize(n)) return false;
    // Nulled before any slot is read, so a failure midway leaves the remaining slots free.
    for (int32_t i = 0; i < n; ++i) g_paths.items[i] = nullptr, g_paths.names[i] = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        bool ok;
        if (version == 800) {
            CStream* block = stream->ReadCompressed();
            ok = block && ReadSlot(block, i);
            CStream::Delete(block);
        } else {
            ok = ReadSlot(stream, i);
        }
        if (!ok) return false;
    }
    return true;
}
