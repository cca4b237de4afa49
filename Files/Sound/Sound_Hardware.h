// The sound back end: OpenAL started through freealut on a context of the player's own,
// samples (one buffer played through four sources in turn), volume fades stepped once a
// frame, the master volume, the one music track played through media control commands, and
// the table of hardware sounds that the classic sounds play through.
//
// Under -noaudio nothing here calls OpenAL, freealut or the media control layer. Without a
// sound device the player runs silent: no freealut call is made without a context.
#pragma once
#include <AL/al.h>

#include <cstdint>
#include <string>

#include "Platform/MemoryManager.h"

// A WAV image inside the game file's AUDO chunk (never copied).
struct WaveEntry {
    const uint8_t* data = nullptr;
    int32_t length = 0;
};

// True when the image is a RIFF WAV whose chunks lie inside it, with 8- or 16-bit PCM in one
// or two channels at a rate above 0, and a data chunk after its format chunk. Only such images
// reach freealut. When it is not, *why (when given) says why in words ("only 8- and 16-bit PCM
// waves play", ...): the writer refuses such a wave with it when packing.
bool Sound_IsPlayableWave(const uint8_t* image, int64_t length, const char** why = nullptr);

// An OpenAL buffer made from a WAV image (a context is current); 0 when it cannot be made, with
// the reason in *why (what Sound_IsPlayableWave finds wrong, else the library's words).
// libraryLines: the library's own console line of the failure ("ALUT error on load ...") is
// written too.
ALuint Sound_BufferFromWave(const uint8_t* image, int64_t length, bool libraryLines, std::string* why);
// The one console line that names a sound, its file and why its wave cannot be played: said
// once, when the game loads the sound.
void Sound_ReportUnloadable(const char* name, const char* fileName, const std::string& why);

// Game code adds sounds without bound: a sample, and the bytes its buffer holds in the
// library, count against the memory ceiling.
struct SoundSample : MemoryManager::Managed {
    SoundSample() = default;
    SoundSample(const SoundSample&) = delete;
    SoundSample& operator=(const SoundSample&) = delete;
    ~SoundSample() { MemoryManager::Discharge(charged); }
    int64_t charged = 0;
    ALuint buffer = 0;
    ALuint sources[4] = {};
    int32_t nextSource = 0;
    float volume = 1.0f;
    float fadeStep = 0.0f;
    int32_t fadeSteps = 0;
};

class SoundHardware {
public:
    float masterVolume = 1.0f;

    // Opens the default device with a context of 4096 mono sources (with four sources a
    // sample, the library's default of 256 would run out at the 65th sample).
    void Init();
    // Deletes every sample, the audio system's sources and buffers and the music track, then
    // closes the context and the device.
    void Quit();
    // A new sample from a WAV image, or null when it cannot be made; then *why (when given)
    // says why, unless there is no sound device at all.
    SoundSample* Load(const uint8_t* image, int32_t length, std::string* why = nullptr);
    void Play(SoundSample* sample, bool loop);
    void Stop(SoundSample* sample);
    bool Playing(SoundSample* sample);
    void SetMasterVolume(float volume) { masterVolume = volume; }
    // Starts a fade of the sample, or of the music for kMusic, to target over time ms.
    void SetVolume(SoundSample* sample, float target, int32_t time);
    void Tick();
    void PlayMP3(const char* name, bool loop);
    void PlayMIDI(const char* name, bool loop);
    void StopMusic();
    bool PlayingMP3();

    // The music marker of SetVolume.
    static SoundSample* const kMusic;
};

// True when OpenAL may be called: sound is on and a context was made.
bool Sound_HasDevice();
// The back end, null before Sound_CreateHardware.
SoundHardware* Sound_GetHardware();
// The console lines of a failed OpenAL or freealut call (nothing when none failed).
void Sound_CheckErrors();

// ---- hardware sounds (ids index the table)
struct HardwareSoundSlot {
    bool inUse = false;
    int32_t kind = 0;
    SoundSample* sample = nullptr;
};
// A free slot of the table (held to the memory ceiling); -1 past it.
int32_t Sound_TakeHardwareSlot(int32_t kind);
// Each takes a slot and makes its sample when its kind has one; a sample that cannot be made
// leaves the slot without one and says why in *why (see SoundHardware::Load).
int32_t Sound_CreateFromWave(const WaveEntry* wave, int32_t kind, std::string* why = nullptr);
int32_t Sound_CreateFromData(const uint8_t* data, int32_t size, int32_t kind, std::string* why = nullptr);
// Gives the slot back; its sample's sources and buffer go once none of them plays.
void Sound_FreeHardwareSlot(int32_t id);
void Sound_SetHardwareVolume(int32_t id, double volume, int32_t time);
void Sound_Play(const char* fileName, int32_t id, bool loop);
void Sound_Stop(const char* fileName, int32_t id);
bool Sound_IsPlaying(const char* fileName, int32_t id);
void Sound_StopAll();
void Sound_SetMasterVolume(float volume);
// Once a frame before the game step: the fades, then the audio system's update.
void Sound_Tick();

// For tests: the table and the music state.
int32_t Sound_HardwareSlotCount();
const HardwareSoundSlot* Sound_HardwareSlot(int32_t id);
