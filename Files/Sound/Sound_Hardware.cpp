/*
 * Plays the classic sounds through OpenAL samples and the single music track through media control
 * commands. A sound id indexes a slot table; Sound_Play, Sound_Stop and Sound_IsPlaying choose
 * between the music track and the slot's sample by file name, then hand over to the SoundHardware
 * object. Sound_CreateHardware must run first, Sound_Tick advances fades and frees retired
 * samples, and Sound_Quit tears everything down while the context still exists. The device,
 * context, slot table and music state are file-wide, so they belong to the program rather than to
 * a SoundHardware instance.
 */
#include "Files/Sound/Sound_Hardware.h"

#include <AL/alc.h>
#include <AL/alut.h>
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sound/Audio_Main.h"
#include "Port/Mci/Mci.h"
#include "Win32/TavelorinM.h"

namespace {

// Only its address matters: SetVolume compares against it to pick the music, and Play, Stop and
// Playing ignore it because it has no sources of its own.
SoundSample g_musicMarker;

SoundHardware* g_hardware = nullptr;
ALCdevice* g_device = nullptr;
ALCcontext* g_context = nullptr;
bool g_alutStarted = false;

// Every slot below g_slotsFreeFrom is in use, so a run of new sounds does not walk the table.
MemoryManager::Vector<HardwareSoundSlot> g_slots;
size_t g_slotsFreeFrom = 0;
// Samples whose slot was given back while a source still played; freed by the tick.
std::vector<SoundSample*> g_retired;

std::string g_currentMusic;   // empty: no music
// Each opened track gets the next number in its alias, MediaFile1, MediaFile2 and so on; the stop,
// volume and status commands address the latest one.
int32_t g_aliasNumber = 0;
float g_musicVolume = 1.0f;
float g_musicFadeStep = 0.0f;
int32_t g_musicFadeSteps = 0;
std::string g_rememberedMusic;  // the classic sound last sent to the music track
bool g_hasRememberedMusic = false;
char g_mciError[1024];

bool On() { return no_audio_flag == 0; }

// The bytes must match exactly, so case counts. The length test comes first because n - m would
// wrap around for a text shorter than the suffix.
bool EndsWith(const char* text, const char* suffix) {
    size_t n = std::strlen(text), m = std::strlen(suffix);
    return n >= m && std::memcmp(text + n - m, suffix, m) == 0;
}

// The error text is replaced only when a command fails, so print g_mciError right after a nonzero
// result and before the next command.
uint32_t Mci(const char* command, char* reply = nullptr, uint32_t size = 0) {
    uint32_t err = Mci_SendString(command, reply, size);
    if (err) Mci_GetErrorString(err, g_mciError, sizeof g_mciError);
    return err;
}

void DeleteSample(SoundSample* s) {
    // Sources go before the buffer: OpenAL refuses to delete a buffer that is still attached to a
    // source. Deleting the sample then gives its charged bytes back to the memory manager.
    alDeleteSources(4, s->sources);
    alDeleteBuffers(1, &s->buffer);
    delete s;
}

bool AnySourcePlays(const SoundSample* s) {
    for (ALuint src : s->sources) {
        ALint state = 0;
        alGetSourcei(src, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) return true;
    }
    return false;
}

// Compacts the list in place: keep never passes the element being read, so moving survivors
// forward overwrites only entries already handled. With all set, playing samples are deleted too,
// which suits shut-down.
void FreeRetired(bool all) {
    size_t keep = 0;
    for (SoundSample* s : g_retired) {
        if (all || !AnySourcePlays(s)) DeleteSample(s);
        else g_retired[keep++] = s;
    }
    g_retired.resize(keep);
}

// A step of at least one millisecond, also at room speed 0 or above 1000.
int32_t FadeStepLength() {
    CRoom* room = Room_Current();
    int32_t speed = room ? room->speed : 30;
    int32_t step = speed > 0 ? 1000 / speed : 1000;
    return step < 1 ? 1 : step;
}

void MciPlay(const char* name, bool loop) {
    char path[kLoadSavePathSize];
    const int32_t n = ++g_aliasNumber;
    // The 64 extra bytes hold the fixed words and the alias number around the longest path.
    char command[kLoadSavePathSize + 64];
    // A quote would close the command's quoted path and let the name add words of its own.
    const bool mapped = std::strchr(name, '"') == nullptr && LoadSave_ResolveBundlePath(path, sizeof path, name);
    if (!mapped) {
        Mci_GetErrorString(kMciErrFileNotFound, g_mciError, sizeof g_mciError);
        g_pConsole->Output("error opening mp3 file %s - %s\n", name, g_mciError);
        // The messages below print path, so it must hold a readable name even when no file was
        // resolved.
        std::snprintf(path, sizeof path, "%s", name);
    } else {
        std::snprintf(command, sizeof command, "open \"%s\" type mpegvideo alias MediaFile%d", path, n);
        if (Mci(command)) g_pConsole->Output("error opening mp3 file %s - %s\n", path, g_mciError);
    }
    std::snprintf(command, sizeof command, "set MediaFile%d time format milliseconds", n);
    if (Mci(command)) g_pConsole->Output("error opening set file time format for %s - %s\n", path, g_mciError);
    std::snprintf(command, sizeof command, "set MediaFile%d seek exactly on", n);
    if (Mci(command)) g_pConsole->Output("error opening set file seek exactly for %s - %s\n", path, g_mciError);
    std::snprintf(command, sizeof command, loop ? "play MediaFile%d repeat" : "play MediaFile%d", n);
    if (Mci(command)) g_pConsole->Output("error playing file for %s - %s\n", path, g_mciError);
}

void MciStop() {
    char command[64];
    std::snprintf(command, sizeof command, "seek MediaFile%d to start", g_aliasNumber);
    if (Mci(command)) g_pConsole->Output("error stopping mp3 file seeking - %s\n", g_mciError);
    std::snprintf(command, sizeof command, "stop MediaFile%d", g_aliasNumber);
    if (Mci(command)) g_pConsole->Output("error stopping mp3 - %s\n", g_mciError);
}

void MciSetVolume(float volume) {
    char command[96];
    // The command takes thousandths: a volume of 0.5 is sent as 500.
    const int32_t v = Real_Truncate(double(volume) * 1000.0);
    std::snprintf(command, sizeof command, "setaudio MediaFile%d volume to %d", g_aliasNumber, v);
    if (Mci(command)) g_pConsole->Output("error setting mp3 volume to %g(%d) - %s\n", double(volume), v, g_mciError);
}

bool MciIsPlaying() {
    char command[64];
    // Starts empty so that a command that writes no reply reads as not playing.
    char reply[1024] = "";
    std::snprintf(command, sizeof command, "status MediaFile%d mode", g_aliasNumber);
    if (Mci(command, reply, sizeof reply)) g_pConsole->Output("error getting mp3 status - %s\n", g_mciError);
    return strcasecmp(reply, "playing") == 0;
}

// Checks only the range, not inUse. A slot that was given back is still returned, but its sample
// is null, which the SoundHardware calls accept.
HardwareSoundSlot* Slot(int32_t id) {
    return id >= 0 && size_t(id) < g_slots.size() ? &g_slots[size_t(id)] : nullptr;
}

}  // namespace

SoundSample* const SoundHardware::kMusic = &g_musicMarker;

bool Sound_HasDevice() { return On() && g_context != nullptr; }
SoundHardware* Sound_GetHardware() { return g_hardware; }

void Sound_CheckErrors() {
    if (!Sound_HasDevice()) return;
    // Reading an OpenAL error also clears it, so calling this straight after an operation ties the
    // printed line to that operation.
    ALenum al = alGetError();
    if (al != AL_NO_ERROR) g_pConsole->Output("AL Error : %08x(%d)\n", unsigned(al), int(al));
    ALenum alut = alutGetError();
    if (alut != ALUT_ERROR_NO_ERROR) g_pConsole->Output("ALUT Error : %s\n", alutGetErrorString(alut));
}

bool Sound_IsPlayableWave(const uint8_t* image, int64_t length, const char** why) {
    auto refuse = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    auto u32 = [&](int64_t at) {
        // Copied with memcpy because a chunk may begin at an address that is not aligned for the
        // type.
        uint32_t v;
        std::memcpy(&v, image + at, 4);
        return v;
    };
    auto u16 = [&](int64_t at) {
        uint16_t v;
        std::memcpy(&v, image + at, 2);
        return v;
    };
    if (!image || length < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
        return refuse("it is not a RIFF WAVE file");
    const int64_t riff = u32(4);
    if (riff < 4) return refuse("its RIFF header is damaged");
    // The header's count leaves out its own first 8 bytes: a file of 100 bytes allows at most 92.
    // Bytes beyond that count are ignored by the walk.
    if (riff > length - 8) return refuse("the wave is cut short: its header gives more bytes than the file has");
    const int64_t end = 8 + riff;
    bool format = false;
    for (int64_t at = 12; at + 8 <= end;) {
        const int64_t size = u32(at + 4);
        // Offsets are 64-bit, so even the largest 32-bit chunk size cannot overflow here or in the
        // step to the next chunk.
        if (size > end - at - 8) return refuse("the wave is cut short: a chunk runs past the end of the file");
        const uint8_t* id = image + at;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            // The fields read below end at byte 16 of the chunk body, the bits per sample being
            // its last two bytes.
            if (size < 16) return refuse("its format chunk is cut short");
            const uint16_t tag = u16(at + 8), channels = u16(at + 10), bits = u16(at + 22);
            const uint32_t rate = u32(at + 12);
            if (tag != 1 || (bits != 8 && bits != 16)) return refuse("only 8- and 16-bit PCM waves play");
            if (channels != 1 && channels != 2) return refuse("only waves of 1 or 2 channels play");
            if (rate == 0) return refuse("its sample rate is 0");
            format = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            // The first data chunk settles the answer, and chunks after it are not examined.
            return format || refuse("its data comes before its format chunk");
        }
        // Chunks are padded to even length: one of size 19 at offset 12 is followed by the next at
        // 12 + 8 + 19 + 1 = 40.
        at += 8 + size + (size & 1);
    }
    return refuse("it has no data chunk");
}

// ---- SoundHardware

void SoundHardware::Init() {
    if (!On()) return;
    g_currentMusic.clear();
    // Starting freealut without a context leaves the device and context to the code below, which
    // needs its own attributes.
    if (!alutInitWithoutContext(nullptr, nullptr)) {
        g_pConsole->Output("ALUT Error : %s\n", alutGetErrorString(alutGetError()));
        return;
    }
    g_alutStarted = true;
    g_device = alcOpenDevice(nullptr);
    if (!g_device) return;  // no device: the game runs silent
    const ALCint attributes[] = {ALC_MONO_SOURCES, 4096, 0};
    g_context = alcCreateContext(g_device, attributes);
    // A half-made context is undone completely, since Sound_HasDevice judges by g_context alone.
    // freealut stays started and Quit ends it.
    if (!g_context || !alcMakeContextCurrent(g_context)) {
        if (g_context) alcDestroyContext(g_context);
        g_context = nullptr;
        alcCloseDevice(g_device);
        g_device = nullptr;
        return;
    }
    Sound_CheckErrors();
}

void SoundHardware::Quit() {
    if (!On()) return;
    if (g_context) {
        // Everything made in the context is deleted while it is still current: first the audio
        // system's objects, then the samples in slots, then the retired ones.
        Audio_Quit();
        for (HardwareSoundSlot& s : g_slots)
            if (s.sample) DeleteSample(s.sample);
        g_slots.clear();
        g_slotsFreeFrom = 0;
        FreeRetired(true);
        Mci_CloseAll();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(g_context);
        alcCloseDevice(g_device);
        g_context = nullptr;
        g_device = nullptr;
    }
    if (g_alutStarted) alutExit();
    g_alutStarted = false;
}

ALuint Sound_BufferFromWave(const uint8_t* image, int64_t length, bool libraryLines, std::string* why) {
    // Every failure writes *why, so the caller must pass a real string here, unlike in Load, where
    // why may be null.
    const auto alutFailed = [&](ALenum code, const char* reason) {
        if (libraryLines)
            g_pConsole->Output("ALUT error on load %08x(%d) : %s\n", unsigned(code), int(code), alutGetErrorString(code));
        *why = reason ? reason : alutGetErrorString(code);
        return ALuint(0);
    };
    // A wave the library would take for damaged is refused before it, with what is wrong.
    const char* wrong = nullptr;
    if (!Sound_IsPlayableWave(image, length, &wrong)) return alutFailed(ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA, wrong);
    ALuint buffer = alutCreateBufferFromFileImage(image, ALsizei(length));
    ALenum alut = alutGetError();
    if (alut != ALUT_ERROR_NO_ERROR) return alutFailed(alut, nullptr);
    ALenum al = alGetError();
    // freealut can succeed while an OpenAL error is pending, so both are asked before the buffer
    // is handed out.
    if (al != AL_NO_ERROR) {
        if (libraryLines) g_pConsole->Output("AL error on load %08x(%d)\n", unsigned(al), int(al));
        *why = "the audio library refused it (AL error " + std::to_string(int(al)) + ")";
        return 0;
    }
    return buffer;
}

void Sound_ReportUnloadable(const char* name, const char* fileName, const std::string& why) {
    // Without a file name the bracketed part disappears; with one the line reads: Cannot load the
    // sound "boom" (boom.wav): its sample rate is 0; it plays silent.
    const bool file = fileName && *fileName;
    g_pConsole->Output("Cannot load the sound \"%s\"%s%s%s: %s; it plays silent\n", name ? name : "", file ? " (" : "",
                       file ? fileName : "", file ? ")" : "", why.c_str());
}

SoundSample* SoundHardware::Load(const uint8_t* image, int32_t length, std::string* why) {
    if (!Sound_HasDevice()) return nullptr;
    std::string reason;
    const ALuint buffer = Sound_BufferFromWave(image, length, true, &reason);
    const auto failed = [&](std::string text) {
        if (why) *why = std::move(text);
        return nullptr;
    };
    if (!buffer) return failed(reason);
    ALint bytes = 0;
    // The ceiling is charged with what the buffer holds in the library, not with the length of the
    // image.
    alGetBufferi(buffer, AL_SIZE, &bytes);
    auto* s = new SoundSample();
    if (!s || !MemoryManager::Charge(bytes)) {  // past the memory ceiling (reported)
        alDeleteBuffers(1, &buffer);
        delete s;
        return failed("past the memory ceiling");
    }
    // Set only after the charge succeeded: the destructor discharges this amount, so a sample
    // refused above gives back 0, while one deleted further down gives back the full sum.
    s->charged = bytes;
    s->buffer = buffer;
    alGenSources(4, s->sources);
    ALenum err = alGetError();
    if (err != AL_NO_ERROR) {
        // Sources that were never made have no names to use or delete.
        g_pConsole->Output("AL Error : %08x(%d)\n", unsigned(err), int(err));
        alDeleteBuffers(1, &buffer);
        delete s;
        return failed("no sources to play it on (AL error " + std::to_string(int(err)) + ")");
    }
    for (ALuint src : s->sources) {
        alSourcei(src, AL_BUFFER, ALint(buffer));
        Sound_CheckErrors();
    }
    return s;
}

void SoundHardware::Play(SoundSample* s, bool loop) {
    if (!Sound_HasDevice() || !s || s == kMusic) return;
    ALuint src = s->sources[s->nextSource];
    // The sources take turns 0, 1, 2, 3, 0, so up to four plays of one sample overlap and a fifth
    // restarts the source used longest ago. The mask works because there are four.
    s->nextSource = (s->nextSource + 1) & 3;
    alSourcef(src, AL_GAIN, s->volume * masterVolume);
    Sound_CheckErrors();
    alSourcei(src, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    Sound_CheckErrors();
    alSourcePlay(src);
    Sound_CheckErrors();
}

void SoundHardware::Stop(SoundSample* s) {
    if (!Sound_HasDevice() || !s || s == kMusic) return;
    alSourceStopv(4, s->sources);
    Sound_CheckErrors();
}

bool SoundHardware::Playing(SoundSample* s) {
    if (!Sound_HasDevice() || !s || s == kMusic) return false;
    for (ALuint src : s->sources) {
        ALint state = 0;
        alGetSourcei(src, AL_SOURCE_STATE, &state);
        Sound_CheckErrors();
        if (state == AL_PLAYING) return true;
    }
    return false;
}

// Spreads the change over whole ticks, starting from the present volume, so a new fade replaces a
// running one. At room speed 30 a tick counts as 33 ms: fading from 1 to 0 over 500 ms takes 15
// steps of about -0.067. A time of 0 still gives one step, so the target is reached at the next
// Tick.
void SoundHardware::SetVolume(SoundSample* s, float target, int32_t time) {
    if (!On() || !s) return;
    int32_t steps = time / FadeStepLength();
    if (steps < 1) steps = 1;
    if (s == kMusic) {
        if (!g_currentMusic.empty()) {
            g_musicFadeStep = float((double(target) - double(g_musicVolume)) / steps);
            g_musicFadeSteps = steps;
        } else {
            // With no track there is nothing to send a fade to, so the volume is taken at once.
            g_musicVolume = target;
        }
        return;
    }
    s->fadeStep = float((double(target) - double(s->volume)) / steps);
    s->fadeSteps = steps;
}

void SoundHardware::Tick() {
    if (!On()) return;
    Sound_CheckErrors();
    if (Sound_HasDevice()) {
        for (HardwareSoundSlot& slot : g_slots) {
            SoundSample* s = slot.sample;
            if (!slot.inUse || !s || s->fadeSteps <= 0) continue;
            float v = s->volume + s->fadeStep;
            // Keeps rounding in the summed steps, or a target outside the range, from pushing the
            // volume past 0 or 1.
            s->volume = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
            --s->fadeSteps;
            for (ALuint src : s->sources) {
                ALint state = 0;
                alGetSourcei(src, AL_SOURCE_STATE, &state);
                Sound_CheckErrors();
                // Idle sources are left alone because Play sets the gain again when it starts one.
                if (state == AL_PLAYING) {
                    alSourcef(src, AL_GAIN, s->volume * masterVolume);
                    Sound_CheckErrors();
                }
            }
        }
        if (!g_retired.empty()) FreeRetired(false);
    }
    // Outside the device test, since the music does not go through OpenAL and fades without a
    // sound device too.
    if (g_musicFadeSteps >= 1) {
        --g_musicFadeSteps;
        g_musicVolume += g_musicFadeStep;
        MciSetVolume(g_musicVolume);
    }
}

void SoundHardware::PlayMP3(const char* name, bool loop) {
    if (!On() || !name) return;
    // The old track stops before the new name is checked, so a name that is refused leaves
    // silence, not the previous music.
    if (!g_currentMusic.empty()) StopMusic();
    // The current music name holds at most 255 characters; a longer one is refused.
    if (std::strlen(name) > 255) {
        Mci_GetErrorString(kMciErrFileNotFound, g_mciError, sizeof g_mciError);
        g_pConsole->Output("error opening mp3 file %s - %s\n", name, g_mciError);
        return;
    }
    // Set before the file is opened: a track that fails to open still counts as the current music
    // for SetVolume and for the next PlayMP3.
    g_currentMusic = name;
    MciPlay(name, loop);
}

void SoundHardware::PlayMIDI(const char* name, bool loop) {
    if (!On() || !name) return;
    std::string mp3 = name;
    // Music named as MIDI is played from an MP3 of the same name: "tune.mid" asks for "tune.mp3".
    // The size test keeps the subtraction from wrapping.
    if (mp3.size() >= 3) mp3.replace(mp3.size() - 3, 3, "mp3");
    PlayMP3(mp3.c_str(), loop);
}

void SoundHardware::StopMusic() {
    if (!On()) return;
    // Once the name is empty, SetVolume stores a new music volume directly instead of fading.
    g_currentMusic.clear();
    MciStop();
}

bool SoundHardware::PlayingMP3() { return On() && MciIsPlaying(); }

// ---- hardware sounds

int32_t Sound_TakeHardwareSlot(int32_t kind) {
    size_t i = g_slotsFreeFrom;
    while (i < g_slots.size() && g_slots[i].inUse) ++i;
    if (i == g_slots.size() && !MemoryManager::Guarded([] { g_slots.emplace_back(); })) return -1;
    // Kind 3 is stored as 1, so later tests need only compare with 1: Sound_CreateFromWave loads
    // no sample for it and Sound_SetHardwareVolume sends its volume to the music.
    g_slots[i] = HardwareSoundSlot{true, kind == 3 ? 1 : kind, nullptr};
    // Slots from the old start up to i were just seen in use and i is taken now, so everything
    // below i + 1 is in use.
    g_slotsFreeFrom = i + 1;
    return int32_t(i);
}

// The id is valid even when the sample could not be made; such a sound keeps its slot and plays
// nothing. Only a full table gives -1.
int32_t Sound_CreateFromWave(const WaveEntry* wave, int32_t kind, std::string* why) {
    int32_t id = Sound_TakeHardwareSlot(kind);
    if (id >= 0 && g_slots[size_t(id)].kind != 1 && g_hardware && wave)
        g_slots[size_t(id)].sample = g_hardware->Load(wave->data, wave->length, why);
    return id;
}

int32_t Sound_CreateFromData(const uint8_t* data, int32_t size, int32_t kind, std::string* why) {
    int32_t id = Sound_TakeHardwareSlot(kind);
    if (id >= 0 && g_hardware) g_slots[size_t(id)].sample = g_hardware->Load(data, size, why);
    return id;
}

void Sound_FreeHardwareSlot(int32_t id) {
    HardwareSoundSlot* slot = Slot(id);
    if (!slot || !slot->inUse) return;
    if (slot->sample) {
        // The sample is parked, not deleted, so a sound still being heard can finish while its id
        // is already free for reuse.
        if (Sound_HasDevice()) g_retired.push_back(slot->sample);
        else delete slot->sample;
    }
    *slot = HardwareSoundSlot{};
    // Freeing slot 2 while the mark is at 5 lowers it to 2, so the next sound gets id 2 again.
    if (size_t(id) < g_slotsFreeFrom) g_slotsFreeFrom = size_t(id);
    if (Sound_HasDevice()) FreeRetired(false);
}

void Sound_SetHardwareVolume(int32_t id, double volume, int32_t time) {
    HardwareSoundSlot* slot = Slot(id);
    if (!slot || !g_hardware) return;
    // Sounds of kind 1 have no volume of their own: the call fades the one music track, whichever
    // file is playing.
    if (slot->kind == 1) g_hardware->SetVolume(SoundHardware::kMusic, float(volume), time);
    else g_hardware->SetVolume(slot->sample, float(volume), time);
}

void Sound_Play(const char* fileName, int32_t id, bool loop) {
    if (!On() || !g_hardware) return;
    const char* name = fileName ? fileName : "";
    // The ending decides the route before the id is looked at, so a music file needs no sample in
    // its slot.
    if (EndsWith(name, ".mp3")) {
        g_rememberedMusic = name;
        g_hasRememberedMusic = true;
        g_hardware->PlayMP3(name, loop);
    } else if (EndsWith(name, ".mid") || EndsWith(name, ".midi")) {
        g_rememberedMusic = name;
        g_hasRememberedMusic = true;
        g_hardware->PlayMIDI(name, loop);
    } else if (HardwareSoundSlot* slot = Slot(id)) {
        g_hardware->Play(slot->sample, loop);
    }
}

void Sound_Stop(const char* fileName, int32_t id) {
    if (!On() || !g_hardware) return;
    // Only the name last sent to the music track stops it. After "a.mp3" and then "b.mp3",
    // stopping "a.mp3" leaves b playing and falls through to the slot, where a missing sample is
    // ignored.
    if (g_hasRememberedMusic && fileName && g_rememberedMusic == fileName) {
        g_hardware->StopMusic();
        g_hasRememberedMusic = false;
        g_rememberedMusic.clear();
    } else if (HardwareSoundSlot* slot = Slot(id)) {
        g_hardware->Stop(slot->sample);
    }
}

bool Sound_IsPlaying(const char* fileName, int32_t id) {
    if (!On() || !g_hardware) return false;
    // Follows the same route as Sound_Stop, so both calls speak about the same player for a given
    // name.
    if (g_hasRememberedMusic && fileName && g_rememberedMusic == fileName) return g_hardware->PlayingMP3();
    if (HardwareSoundSlot* slot = Slot(id)) return g_hardware->Playing(slot->sample);
    return false;
}

void Sound_StopAll() {
    if (!On() || !g_hardware) return;
    for (HardwareSoundSlot& s : g_slots) g_hardware->Stop(s.sample);
    g_hardware->StopMusic();
}

// Stores the factor only. A source picks it up at its next Play or fade step, and the music
// track's volume does not include it.
void Sound_SetMasterVolume(float volume) {
    if (g_hardware) g_hardware->SetMasterVolume(volume);
}

void Sound_Tick() {
    if (g_hardware) g_hardware->Tick();
    Audio_Update();
}

// Puts the slot table, fades, alias count and remembered name back to their starting values.
// Audio_Init comes last, so it receives a back end that has already tried to open its context.
void Sound_CreateHardware() {
    delete g_hardware;
    g_hardware = new SoundHardware();
    g_hardware->Init();
    g_slots.clear();
    g_slotsFreeFrom = 0;
    g_musicVolume = 1.0f;
    g_musicFadeStep = 0.0f;
    g_musicFadeSteps = 0;
    g_aliasNumber = 0;
    g_hasRememberedMusic = false;
    g_rememberedMusic.clear();
    Audio_Init(g_hardware);
}

// With a device, Quit has already emptied the table in the right order and the loop below finds
// nothing. The back end is deleted only after Audio_Quit, since Audio_Init was given a pointer to
// it.
void Sound_Quit() {
    if (g_hardware) g_hardware->Quit();
    // Without a device the samples were never made; what is left is bookkeeping.
    for (HardwareSoundSlot& s : g_slots) delete s.sample;
    g_slots.clear();
    g_slotsFreeFrom = 0;
    Audio_Quit();
    delete g_hardware;
    g_hardware = nullptr;
    g_currentMusic.clear();
    g_hasRememberedMusic = false;
    g_rememberedMusic.clear();
}

int32_t Sound_HardwareSlotCount() { return int32_t(g_slots.size()); }
// Null for an id outside the table. The pointer should be used at once, as taking another slot can
// move the table.
const HardwareSoundSlot* Sound_HardwareSlot(int32_t id) { return Slot(id); }
