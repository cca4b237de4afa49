/*
 * Keeps the table of classic sounds and the list of wave images, and gives sounds their back-end
 * slots. Start-up has a fixed order: Sound_Init fills the table from records, Wave_Init reads the
 * waves and links them to sounds by audoIndex, and Sound_Prepare creates back-end sounds for those
 * marked preload. The others get theirs at the first GetHardwareId. Sounds loaded from files at
 * run time carry their own data instead of a wave. Sounds point into the wave list, so both are
 * cleared together.
 */
#include "Files/Sound/Sound_Main.h"

#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Option/Option.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Support/Resource_Table.h"
#include "Platform/MemoryManager.h"

namespace {

ResourceTable<CSound> g_sounds;
std::vector<WaveEntry> g_waves;

char* CopyText(const char* text) { return text ? MEM_STRDUP(text) : nullptr; }

// The part of a path after its last folder separator (either kind).
const char* NamePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// The extension of the name part, dot included ("" when it has none).
const char* ExtensionPart(const char* path) {
    // Searching only the name part keeps a dot in a folder from counting: "my.dir/hit" has no
    // extension, "my.dir/hit.wav" has ".wav".
    const char* dot = std::strrchr(NamePart(path), '.');
    return dot ? dot : "";
}

// The sound's name in the table, null when it has none (only asked when a load failed).
const char* NameOf(const CSound* sound) {
    for (int32_t i = 0; i < g_sounds.count; ++i)
        if (g_sounds.items[i] == sound) return g_sounds.names[i];
    return nullptr;
}

}  // namespace

bool SoundRecord_Read(FileView chunk, uint32_t offset, SoundRecord* out) {
    // The record is nine 32-bit fields, 36 bytes, so one check covers the reads of all of them.
    if (!chunk.Has(offset, 36)) return false;
    FileView file = chunk;
    *out = SoundRecord{};
    out->name = file.TextOrNull(file.U32(offset));
    out->kind = file.I32(offset + 4);
    out->extension = file.TextOrNull(file.U32(offset + 8));
    out->fileName = file.TextOrNull(file.U32(offset + 12));
    out->effects = file.I32(offset + 16);
    out->volume = file.F32(offset + 20);
    out->pan = file.F32(offset + 24);
    out->preload = file.I32(offset + 28);
    out->audoIndex = file.I32(offset + 32);
    // A text offset that leads out of the file shows up only here, so *out may be partly filled
    // when the answer is false.
    return file.ok();
}

// The list is built in a local vector and moved into place only after the last entry has passed,
// so a failure leaves no list rather than half of one.
bool Wave_ReadList(FileView chunk) {
    g_waves.clear();
    const uint64_t lo = chunk.lo();
    const int32_t n = chunk.I32(lo);
    // The count is widened before multiplying: 0x40000000 entries times 4 would wrap to 0 in 32
    // bits and pass the check.
    if (!chunk.ok() || n < 0 || !chunk.Has(lo + 4, uint64_t(n) * 4)) return false;
    FileView file = chunk;
    std::vector<WaveEntry> waves;
    waves.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t off = chunk.U32(lo + 4 + 4 * uint64_t(i));
        // An absent entry still takes its place, so later indices keep matching the sounds'
        // audoIndex.
        if (off == 0) continue;
        GameFile_AtRecord(i);
        // An entry is a 32-bit length followed by that many bytes. A negative length is refused
        // before it can turn into a huge unsigned one.
        const int32_t length = file.I32(off);
        const uint8_t* bytes = length >= 0 ? file.Bytes(uint64_t(off) + 4, uint64_t(length)) : nullptr;
        if (!file.ok() || !bytes) return false;
        waves[size_t(i)] = WaveEntry{bytes, length};
    }
    g_waves = std::move(waves);
    return true;
}

// The pointer goes into g_waves, so it holds only until the list is read again or cleared.
const WaveEntry* Wave_Get(int32_t index) {
    if (index < 0 || size_t(index) >= g_waves.size() || !g_waves[size_t(index)].data) return nullptr;
    return &g_waves[size_t(index)];
}

// ---- CSound

void CSound::Clear() {
    // The destructor and both loaders come through here, so it must bear repeating: the id and the
    // pointers are reset once their resources are given back.
    if (hardwareId >= 0) Sound_FreeHardwareSlot(hardwareId);
    MEM_FREE(extension);
    MEM_FREE(fileName);
    MEM_FREE(data);
    kind = -1;
    extension = fileName = nullptr;
    data = nullptr;
    dataSize = 0;
    preload = true;
    effects = 0;
    volume = 1.0;
    pan = 0.0;
    hardwareId = -1;
    // The wave belongs to g_waves, so it is dropped here and not freed.
    wave = nullptr;
    audoIndex = -1;
}

// The record's texts belong to the loaded file, so they are copied into blocks that Clear can
// free. The wave stays null until Wave_Init links it.
bool CSound::LoadFromRecord(const SoundRecord& r) {
    Clear();
    kind = r.kind;
    extension = CopyText(r.extension);
    fileName = CopyText(r.fileName);
    effects = r.effects;
    volume = r.volume;
    pan = r.pan;
    preload = r.preload != 0;
    audoIndex = r.audoIndex;
    return true;
}

bool CSound::LoadFromFile(const char* path, int32_t newKind, bool newPreload) {
    // The old sound goes before the path is even checked, so a failed load leaves an empty sound
    // with kind -1.
    Clear();
    char mapped[kLoadSavePathSize];
    if (!path || !ResourceTable_ResolveReadable(path, mapped, sizeof mapped)) return false;
    int32_t size = 0;
    uint8_t* bytes = LoadSave_ReadWholeFile(mapped, &size);
    if (!bytes) return false;
    extension = CopyText(ExtensionPart(path));
    fileName = CopyText(NamePart(path));
    // The sound takes over the block that was read, and Clear frees it.
    data = bytes;
    dataSize = size;
    kind = newKind;
    preload = newPreload;
    if (preload) CreateHardwareSound();
    return true;
}

int32_t CSound::CreateHardwareSound() {
    // A cleared sound or one whose load failed has kind -1 and takes no slot.
    if (kind < 0) return hardwareId;
    // Re-creating (sound_restore) gives the old slot back instead of leaving it taken for good.
    const int32_t old = hardwareId;
    int32_t id = -1;
    // Kind 3 takes a bare slot with no sample behind it. The other kinds prefer the linked wave
    // over data read from a file.
    if (kind != 3) {
        std::string why;
        if (wave) id = Sound_CreateFromWave(wave, kind, &why);
        else if (data) id = Sound_CreateFromData(data, dataSize, kind, &why);
        else return kind;
        // Said once, here: the sound keeps its slot without a sample, and every play of it is
        // silent without another word.
        if (!why.empty()) Sound_ReportUnloadable(NameOf(this), fileName, why);
    } else {
        id = Sound_TakeHardwareSlot(1);
    }
    if (old >= 0) Sound_FreeHardwareSlot(old);
    hardwareId = id;
    // Effects and panning have no counterpart here; the volume takes effect at the next tick.
    if (hardwareId >= 0) Sound_SetHardwareVolume(hardwareId, volume, 0);
    return hardwareId;
}

int32_t CSound::GetHardwareId() {
    // A sound that still has no slot tries again at each call.
    if (hardwareId < 0) CreateHardwareSound();
    return hardwareId;
}

int32_t CSound::Discard() {
    const int32_t old = hardwareId;
    if (old >= 0) Sound_FreeHardwareSlot(old);
    hardwareId = -1;
    return old;
}

void CSound::Preload() {
    if (preload) CreateHardwareSound();
}

// ---- the table

void Sound_Clear() {
    g_sounds.Clear();
    g_waves.clear();
    Audio_FreeAll();
}

bool Sound_Init(FileView chunk) {
    g_pConsole->Output("Sound_Init()\n");
    return g_sounds.Load(chunk, [](CSound* s, FileView c, uint32_t off, const char** name) {
        SoundRecord r;
        if (!SoundRecord_Read(c, off, &r)) return false;
        *name = r.name;
        return s->LoadFromRecord(r);
    });
}

bool Wave_Init(FileView chunk) {
    g_pConsole->Output("Wave_Init()\n");
    if (!Wave_ReadList(chunk)) return false;
    // Reading the list replaced the storage the old pointers went into, so the sounds are linked
    // anew. An audoIndex of -1 gives a null wave.
    for (int32_t i = 0; i < g_sounds.count; ++i)
        if (CSound* s = g_sounds.items[i]) s->wave = Wave_Get(s->audoIndex);
    return true;
}

bool Sound_Prepare() {
    for (int32_t i = 0; i < g_sounds.count; ++i)
        if (CSound* s = g_sounds.items[i]) s->Preload();
    return true;
}

void Sound_FreeAll() {
    g_sounds.Clear();
    g_waves.clear();
    Audio_FreeAll();
}

int32_t Sound_Count() { return g_sounds.count; }
bool Sound_Exists(int32_t index) { return g_sounds.Exists(index); }
CSound* Sound_Get(int32_t index) { return g_sounds.Get(index); }

char* Sound_GetName(int32_t index) {
    if (!g_sounds.Exists(index)) return MEM_STRDUP("<undefined>");
    return CopyText(g_sounds.names[index]);
}

int32_t Sound_FindByName(const char* name) { return g_sounds.FindByName(name); }

int32_t Sound_ResolveName(const char* name) {
    const int32_t classic = Sound_FindByName(name);
    return classic >= 0 ? classic : Audio_FindByName(name);
}

int32_t Sound_Add(const char* path, int32_t kind, bool preload) {
    const int32_t index = g_sounds.NewSlot("__newsound");
    if (index < 0) return -1;
    return g_sounds.items[index]->LoadFromFile(path, kind, preload) ? index : -1;
}

bool Sound_Replace(int32_t index, const char* path, int32_t kind, bool preload) {
    if (index < 0 || index >= g_sounds.count) return false;
    // Only the object is exchanged. The index and the name in the table stay, so references to the
    // sound remain valid.
    delete g_sounds.items[index];
    g_sounds.items[index] = new CSound();
    return g_sounds.items[index] && g_sounds.items[index]->LoadFromFile(path, kind, preload);
}

bool Sound_Delete(int32_t index) { return g_sounds.Delete(index); }
