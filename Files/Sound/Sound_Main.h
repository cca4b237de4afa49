// The classic sound resources: the sound table read from the SOND chunk, the WAV images of the
// AUDO chunk, sounds added from files at run time, and their back-end sounds.
#pragma once
#include <cstdint>

#include "Files/DataFile/FileView.h"
#include "Files/Sound/Sound_Hardware.h"
#include "Platform/MemoryManager.h"

// One record of the SOND chunk, read out of the file (texts point into the loaded file).
struct SoundRecord {
    const char* name = nullptr;
    int32_t kind = 0;
    const char* extension = nullptr;
    const char* fileName = nullptr;
    int32_t effects = 0;
    float volume = 1.0f;
    float pan = 0.0f;
    int32_t preload = 0;
    int32_t audoIndex = -1;
};
// Reads the record at the file offset; false when it or one of its texts leaves the file.
bool SoundRecord_Read(FileView chunk, uint32_t offset, SoundRecord* out);

// The AUDO list: every entry checked to lie inside the file. False (and no list) otherwise.
bool Wave_ReadList(FileView chunk);
// The entry at index, null outside the list.
const WaveEntry* Wave_Get(int32_t index);

class CSound : public MemoryManager::Managed {
public:
    int32_t kind = -1;
    char* extension = nullptr;
    char* fileName = nullptr;
    uint8_t* data = nullptr;  // a sound file read at run time (memory-manager block)
    int32_t dataSize = 0;
    bool preload = true;
    int32_t effects = 0;
    double volume = 1.0;
    double pan = 0.0;
    int32_t hardwareId = -1;
    const WaveEntry* wave = nullptr;
    int32_t audoIndex = -1;

    ~CSound() { Clear(); }
    // Back to the defaults; a back-end sound it had is given back.
    void Clear();
    bool LoadFromRecord(const SoundRecord& record);
    bool LoadFromFile(const char* path, int32_t kind, bool preload);
    int32_t CreateHardwareSound();
    int32_t GetHardwareId();
    // Forgets the back-end sound (its slot is given back) and answers its old id.
    int32_t Discard();
    void Preload();
};

int32_t Sound_Count();
bool Sound_Exists(int32_t index);
CSound* Sound_Get(int32_t index);
// A new memory-manager copy of the name ("<undefined>" for an index that is not present).
char* Sound_GetName(int32_t index);
int32_t Sound_FindByName(const char* name);
// What a sound name in game code stands for: the classic sound of that name, else the audio
// system's (whose table the classic lookup never sees), else -1.
int32_t Sound_ResolveName(const char* name);
int32_t Sound_Add(const char* path, int32_t kind, bool preload);
bool Sound_Replace(int32_t index, const char* path, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);
