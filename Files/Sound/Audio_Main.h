// The positional audio system, in force when the game's options ask for it: sound assets on
// OpenAL buffers, plays as voices on a pool of sources chosen by priority, emitters that
// carry voices and their fall-off, one listener and the distance model. Voice ids start at
// 200000; smaller values name sound indices (every voice of that sound).
#pragma once
#include <AL/al.h>

#include <cstdint>
#include <vector>

#include "Files/DataFile/FileView.h"
#include "Platform/MemoryManager.h"

class SoundHardware;
struct WaveEntry;

constexpr int32_t kFirstVoiceId = 200000;

struct CAudioSound {
    char* name = nullptr;      // memory-manager text; only for names in game code
    char* fileName = nullptr;  // memory-manager text
    float volume = 1.0f;
    bool music = false;
    const WaveEntry* wave = nullptr;
    int32_t audoIndex = -1;
    ALuint buffer = 0;
    ~CAudioSound();
};

struct CAudioVoice {
    bool loop = false;
    bool inUse = false;
    bool evicted = false;
    int32_t source = -1;
    int32_t id = 0;
    int32_t sound = 0;
    float priority = 1.0f;
    // The emitter whose list holds this voice, and the entry there (-1: none).
    int32_t emitter = -1;
    int32_t emitterEntry = -1;
};

struct CAudioEmitter : MemoryManager::Managed {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    bool inUse = false;
    float referenceDistance = 100.0f;
    float maximumDistance = 100000.0f;
    float factor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    std::vector<CAudioVoice*> voices;  // null entries are free
    void AddVoice(CAudioVoice* voice, int32_t emitterIndex);
};

struct CAudioListener {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    float at[3] = {0, 0, 1};
    float up[3] = {0, 1, 0};
    void Apply();
};

// ---- assets and start-up
void Audio_Init(SoundHardware* backEnd);
// Deletes the source pool and the sounds' buffers and forgets every voice and emitter (before
// the OpenAL context goes).
void Audio_Quit();
// Frees the sound table (shut-down).
void Audio_FreeAll();
CAudioSound* Audio_GetSound(int32_t index);
// The first sound with exactly that name, -1 when none.
int32_t Audio_FindByName(const char* name);
int32_t Audio_GetType(int32_t index);
int32_t Audio_GetBuffer(int32_t index);
float Audio_GetVolume(int32_t index);
float Audio_GetSoundLength(int32_t value);
void Audio_PlayMusic(int32_t index, bool loop);
void Audio_StopMusic();

// ---- voices, emitters, listener
int32_t Audio_GetSource(float priority);
int32_t Audio_AllocVoice();
CAudioVoice* Audio_FindVoice(int32_t id);
int32_t Audio_PlaySimpleSound(int32_t sound, float priority, int32_t loop);
int32_t Audio_PlaySound(int32_t emitter, int32_t sound, int32_t loop, float priority);
int32_t Audio_PlaySoundAt(int32_t sound, float x, float y, float z, float reference, float maximum, float factor,
                          int32_t loop, float priority);
void Audio_StopSound(int32_t value);
void Audio_PauseSound(int32_t value);
void Audio_ResumeSound(int32_t value);
void Audio_PauseAll();
void Audio_ResumeAll();
void Audio_StopAll();
bool Audio_IsPlaying(int32_t value);
int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t emitter);
bool Audio_EmitterExists(int32_t emitter);
void Audio_SetEmitterPosition(int32_t emitter, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t emitter, float x, float y, float z);
void Audio_SetEmitterGain(int32_t emitter, float gain);
void Audio_SetEmitterPitch(int32_t emitter, float pitch);
void Audio_SetEmitterFalloff(int32_t emitter, float reference, float maximum, float factor);
void Audio_SetListenerPosition(float x, float y, float z);
void Audio_SetListenerVelocity(float x, float y, float z);
void Audio_SetListenerOrientation(float ax, float ay, float az, float ux, float uy, float uz);
void Audio_SetMasterGain(double gain);
void Audio_SetFalloffModel(int32_t model);
void Audio_SetChannelCount(int32_t count);
void Audio_Update();

// For tests and the benchmark.
int32_t Audio_ChannelCount();
int32_t Audio_PoolSize();
int32_t Audio_VoiceCount();
const CAudioVoice* Audio_VoiceAt(int32_t index);
const CAudioEmitter* Audio_EmitterAt(int32_t index);
int32_t Audio_EmitterCount();
ALuint Audio_PoolSource(int32_t index);
