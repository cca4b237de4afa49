/*
 * Keeps the sound table, a pool of OpenAL sources and the voices that play on them, and hands
 * music to the sound back end. Load sounds with Audio_Load, then tie them to waves with
 * Audio_WAVs, then let Audio_Prepare make the buffers; Audio_Init makes the source pool. Each play
 * picks a source through Audio_GetSource, fills in a voice and returns its id, which later calls
 * accept in place of a sound index. Voices and sources point at each other by index, so a change
 * to one side has to go through NewVoice or Release. The emitter and listener position setters
 * only store values, and Audio_Update passes them on to OpenAL.
 */
#include "Files/Sound/Audio_Main.h"

#include <AL/alut.h>

#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Option/Option.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Sound/Sound_Hardware.h"
#include "Files/Sound/Sound_Main.h"
#include "Platform/MemoryManager.h"
#include "Win32/TavelorinM.h"

namespace {

// Borrowed: Audio_Quit clears the pointer without deleting the object.
SoundHardware* g_backEnd = nullptr;
// Indexed by sound number. A record with offset 0 leaves a null slot, so the numbers of later
// sounds do not shift.
std::vector<CAudioSound*> g_sounds;
// Voices are reused but not removed before Audio_Quit, so an index into this table stays good
// while other voices come and go.
std::vector<CAudioVoice*> g_voices;
// Game code makes emitters without bound: the table and the emitters are held to the memory
// ceiling. Every slot below g_emittersFreeFrom is in use, so a run of creations does not walk it.
MemoryManager::Vector<CAudioEmitter*> g_emitters;
size_t g_emittersFreeFrom = 0;
// Made by Audio_Init and deleted by Audio_Quit; Audio_SetChannelCount takes a non-null listener as
// the sign that a pool may already be built.
CAudioListener* g_listener = nullptr;
// OpenAL source names. A voice stores an index into this table, not the name itself.
std::vector<ALuint> g_pool;
// The voice (table index) that holds each source of the pool, -1 for none.
std::vector<int32_t> g_sourceVoice;
// The size asked for. It can differ from the pool's real size, which is 0 without a device or when
// the sources could not be made.
int32_t g_channelCount = 128;
// Ids start at kFirstVoiceId, so one number can name either a sound (below it) or a single voice
// (from it upwards).
int32_t g_nextVoiceId = kFirstVoiceId;

bool Flag() { return g_Options.useAudio; }
bool Dev() { return Sound_HasDevice(); }

// The pending OpenAL error, 0 when none (or when OpenAL may not be called).
ALenum Error() { return Dev() ? alGetError() : AL_NO_ERROR; }
// alGetError clears the error it returns. A call placed before a group of OpenAL calls therefore
// also removes stale errors that would otherwise be blamed on that group.
void Report(const char* message) {
    if (Error() != AL_NO_ERROR) g_pConsole->Output("%s", message);
}
// AL_NO_ERROR is 0, so the condition holds only for a real error. The format must take one int.
void ReportCode(const char* format) {
    if (ALenum e = Error()) g_pConsole->Output(format, int(e));
}

// The length test comes first, since a text shorter than the suffix would make the compare start
// before the text. Upper and lower case differ.
bool EndsWith(const char* text, const char* suffix) {
    size_t n = std::strlen(text), m = std::strlen(suffix);
    return n >= m && std::memcmp(text + n - m, suffix, m) == 0;
}

// Takes a pool index, not an OpenAL name, and does not check its range or the device; callers do
// that first. The preset value makes a query that fails read as stopped.
ALint SourceState(int32_t source) {
    ALint state = AL_STOPPED;
    alGetSourcei(g_pool[size_t(source)], AL_SOURCE_STATE, &state);
    return state;
}

int32_t VoiceIndex(const CAudioVoice* v) {
    for (size_t i = 0; i < g_voices.size(); ++i)
        if (g_voices[i] == v) return int32_t(i);
    return -1;
}

// The voice no longer belongs to a play: it leaves its source and its emitter's list.
void Release(CAudioVoice* v) {
    // Release does not stop the OpenAL source. Callers either stop it beforehand, found it already
    // at rest, or are about to delete the whole pool.
    v->inUse = false;
    v->evicted = false;
    // The entry is cleared only if it still points at this voice, so a source that has passed to
    // another voice keeps its new holder.
    if (v->source >= 0 && size_t(v->source) < g_sourceVoice.size() && g_sourceVoice[size_t(v->source)] >= 0 &&
        g_voices[size_t(g_sourceVoice[size_t(v->source)])] == v)
        g_sourceVoice[size_t(v->source)] = -1;
    v->source = -1;
    if (v->emitter >= 0 && size_t(v->emitter) < g_emitters.size() && g_emitters[size_t(v->emitter)]) {
        // The slot is set to null rather than erased: the other voices keep their emitterEntry,
        // and Audio_Update can release a voice while it walks this same list.
        auto& list = g_emitters[size_t(v->emitter)]->voices;
        if (v->emitterEntry >= 0 && size_t(v->emitterEntry) < list.size() && list[size_t(v->emitterEntry)] == v)
            list[size_t(v->emitterEntry)] = nullptr;
    }
    v->emitter = -1;
    v->emitterEntry = -1;
}

void ReleaseAll() {
    for (CAudioVoice* v : g_voices)
        if (v->inUse) Release(v);
}

// Both tables always get the same length, because a source index is used in each of them.
void MakePool(int32_t count) {
    g_pool.assign(size_t(count), 0);
    g_sourceVoice.assign(size_t(count), -1);
    if (count == 0 || !Dev()) {
        if (!Dev()) g_pool.clear(), g_sourceVoice.clear();
        return;
    }
    // Drops any earlier error, so the check after alGenSources speaks only about that call.
    alGetError();
    alGenSources(count, g_pool.data());
    if (ALenum e = alGetError()) {
        g_pConsole->Output("Error creating audio sources %d\n", int(e));
        // Names that were never made cannot be played or deleted: the pool stays empty.
        g_pool.clear();
        g_sourceVoice.clear();
    }
}

// Release the voices first when they are to live on, as they hold indices into this pool.
void DeletePool() {
    if (Dev() && !g_pool.empty()) alDeleteSources(ALsizei(g_pool.size()), g_pool.data());
    g_pool.clear();
    g_sourceVoice.clear();
}

CAudioEmitter* Emitter(int32_t index) {
    return index >= 0 && size_t(index) < g_emitters.size() ? g_emitters[size_t(index)] : nullptr;
}

// The voice of a new play on source, filled in.
CAudioVoice* NewVoice(int32_t source, int32_t sound, int32_t loop, float priority) {
    const int32_t index = Audio_AllocVoice();
    // Voices are allocated one by one, so this pointer stays good when the table grows.
    CAudioVoice* v = g_voices[size_t(index)];
    v->id = g_nextVoiceId++;
    v->source = source;
    v->sound = sound;
    v->loop = loop > 0;
    v->priority = priority;
    g_sourceVoice[size_t(source)] = index;
    return v;
}

// Every voice named by value: all voices of a sound index, or the one voice of an id.
template <typename Action>
void ForNamed(int32_t value, Action act) {
    // An id is looked up as one voice. With a sound index the action runs for each voice in use
    // with that sound, and it may release the voice because Release does not alter g_voices.
    if (value >= kFirstVoiceId) {
        if (CAudioVoice* v = Audio_FindVoice(value)) act(v, value);
        return;
    }
    for (CAudioVoice* v : g_voices)
        if (v->inUse && v->sound == value) act(v, value);
}

}  // namespace

// The names are this object's own copies, made in Audio_Load.
CAudioSound::~CAudioSound() {
    MEM_FREE(name);
    MEM_FREE(fileName);
}

// Takes the first slot that is empty or whose voice is no longer in use, so the list grows only
// when full. With slots {A, null, B}, A and B in use, the new voice goes to slot 1. The voice
// remembers both indices so that Release can find the slot again.
void CAudioEmitter::AddVoice(CAudioVoice* voice, int32_t emitterIndex) {
    size_t i = 0;
    while (i < voices.size() && voices[i] && voices[i]->inUse) ++i;
    if (i == voices.size()) voices.push_back(nullptr);
    voices[i] = voice;
    voice->emitter = emitterIndex;
    voice->emitterEntry = int32_t(i);
}

// Calls OpenAL without asking for a device; Audio_Update checks that before it comes here.
void CAudioListener::Apply() {
    alListener3f(AL_POSITION, x, y, z);
    ReportCode("Error setting listener position %d\n");
    alListener3f(AL_VELOCITY, vx, vy, vz);
    ReportCode("Error setting listener velocity %d\n");
    // OpenAL takes the orientation as six floats in one array, the facing vector first and then
    // the up vector.
    const float orientation[6] = {at[0], at[1], at[2], up[0], up[1], up[2]};
    alListenerfv(AL_ORIENTATION, orientation);
    ReportCode("Error setting listener orientation %d\n");
}

// ---- assets

bool Audio_Load(FileView chunk) {
    g_pConsole->Output("Audio_Load()\n");
    Audio_FreeAll();
    const uint64_t lo = chunk.lo();
    const int32_t n = chunk.I32(lo);
    // The chunk starts with a count, followed by one 32-bit offset per sound. The size is worked
    // out in 64 bits, so a huge count cannot wrap round and pass: a count of 3 needs 12 bytes
    // after the count itself.
    if (!chunk.ok() || n < 0 || !chunk.Has(lo + 4, uint64_t(n) * 4)) return false;
    g_sounds.assign(size_t(n), nullptr);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t off = chunk.U32(lo + 4 + 4 * uint64_t(i));
        if (off == 0) continue;
        GameFile_AtRecord(i);
        SoundRecord r;
        if (!SoundRecord_Read(chunk, off, &r)) {
            // A record that cannot be read empties the whole table, so no half-loaded list is left
            // behind.
            Audio_FreeAll();
            return false;
        }
        auto* s = new CAudioSound();
        s->name = r.name ? MEM_STRDUP(r.name) : nullptr;
        s->fileName = r.fileName ? MEM_STRDUP(r.fileName) : nullptr;
        s->volume = r.volume;
        s->music = r.kind > 0;
        s->audoIndex = r.audoIndex;
        g_sounds[size_t(i)] = s;
    }
    return true;
}

bool Audio_WAVs(FileView chunk) {
    g_pConsole->Output("Audio_WAVs()\n");
    if (!Wave_ReadList(chunk)) return false;
    // Needs the table from Audio_Load, since each sound picks its wave by its own audoIndex.
    for (CAudioSound* s : g_sounds)
        if (s) s->wave = Wave_Get(s->audoIndex);
    return true;
}

void Audio_Init(SoundHardware* backEnd) {
    g_backEnd = backEnd;
    if (no_audio_flag) {
        // Turning the option off here makes the Flag() checks in the other calls fail, so they
        // return early.
        g_Options.useAudio = false;
        return;
    }
    if (!Flag()) return;
    if (!g_listener) g_listener = new CAudioListener();
    // Uses the count a previous Audio_SetChannelCount may have stored, else the default.
    MakePool(g_channelCount);
    if (Dev()) alDistanceModel(AL_INVERSE_DISTANCE);
    *g_listener = CAudioListener{};
}

// Needs the waves from Audio_WAVs. Music is skipped because the back end plays it from its file
// name, not from a buffer.
void Audio_Prepare() {
    if (!Flag() || !Dev()) return;
    for (CAudioSound* s : g_sounds) {
        if (!s || !s->wave || s->music) continue;
        // A wave that cannot be played leaves the sound without a buffer, named once here.
        std::string why;
        s->buffer = Sound_BufferFromWave(s->wave->data, s->wave->length, false, &why);
        if (!s->buffer) Sound_ReportUnloadable(s->name, s->fileName, why);
    }
}

void Audio_Quit() {
    if (Dev()) {
        // Sources go before buffers: OpenAL refuses to delete a buffer that is still attached to a
        // source.
        DeletePool();
        for (CAudioSound* s : g_sounds)
            if (s && s->buffer) alDeleteBuffers(1, &s->buffer);
    }
    // The sound table itself outlives this call, so the buffer names are zeroed to keep deleted
    // ones from being used again.
    for (CAudioSound* s : g_sounds)
        if (s) s->buffer = 0;
    g_pool.clear();
    g_sourceVoice.clear();
    for (CAudioVoice* v : g_voices) delete v;
    g_voices.clear();
    for (CAudioEmitter* e : g_emitters) delete e;
    g_emitters.clear();
    g_emittersFreeFrom = 0;
    delete g_listener;
    g_listener = nullptr;
    g_backEnd = nullptr;
    g_channelCount = 128;
    g_nextVoiceId = kFirstVoiceId;
}

// Frees the sound objects only. Their OpenAL buffers are deleted in Audio_Quit, which finds them
// through this table and so has to run first.
void Audio_FreeAll() {
    for (CAudioSound* s : g_sounds) delete s;
    g_sounds.clear();
}

CAudioSound* Audio_GetSound(int32_t i) { return i >= 0 && size_t(i) < g_sounds.size() ? g_sounds[size_t(i)] : nullptr; }

// With duplicate names the lowest index wins. Null slots and sounds without a name are passed
// over.
int32_t Audio_FindByName(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < g_sounds.size(); ++i)
        if (g_sounds[i] && g_sounds[i]->name && std::strcmp(g_sounds[i]->name, name) == 0) return int32_t(i);
    return -1;
}

// Answers 1 for music, 0 for other sounds and -1 when there is no such sound or audio is off.
int32_t Audio_GetType(int32_t index) {
    CAudioSound* s = Flag() ? Audio_GetSound(index) : nullptr;
    return s ? (s->music ? 1 : 0) : -1;
}

// -1 means there is no such sound, while 0 means the sound exists but has no buffer, as with
// music.
int32_t Audio_GetBuffer(int32_t index) {
    CAudioSound* s = Audio_GetSound(index);
    return s ? int32_t(s->buffer) : -1;
}

float Audio_GetVolume(int32_t index) {
    CAudioSound* s = Audio_GetSound(index);
    return s ? s->volume : 1.0f;
}

float Audio_GetSoundLength(int32_t value) {
    if (!Flag() || !Dev()) return -1.0f;
    int32_t buffer = -1;
    if (value < kFirstVoiceId) {
        buffer = Audio_GetBuffer(value);
    } else {
        CAudioVoice* v = Audio_FindVoice(value);
        if (!v) return -1.0f;
        buffer = Audio_GetBuffer(v->sound);
    }
    if (buffer == -1) return -1.0f;
    ALint size = 0, bits = 0, channels = 0, frequency = 0;
    // Clears older errors, so the single check below covers just the four queries.
    alGetError();
    alGetBufferi(ALuint(buffer), AL_SIZE, &size);
    alGetBufferi(ALuint(buffer), AL_BITS, &bits);
    alGetBufferi(ALuint(buffer), AL_CHANNELS, &channels);
    alGetBufferi(ALuint(buffer), AL_FREQUENCY, &frequency);
    // These tests also guard the divisions: bits below 8 would make bits / 8 zero.
    if (alGetError() != AL_NO_ERROR || channels <= 0 || bits < 8 || frequency <= 0) return -1.0f;
    // Size is in bytes for all channels together. For 176400 bytes of 16-bit stereo at 44100 Hz,
    // 176400 / 2 / 2 gives 44100 samples, which is 1.0 second.
    const int64_t samples = (int64_t(size) / channels) / (bits / 8);
    return float(double(samples) / double(frequency));
}

void Audio_PlayMusic(int32_t index, bool loop) {
    CAudioSound* s = Audio_GetSound(index);
    if (!g_backEnd || !s || !s->fileName) return;
    // The file name's ending picks the player; a file with any other ending starts nothing.
    if (EndsWith(s->fileName, ".mp3")) g_backEnd->PlayMP3(s->fileName, loop);
    else if (EndsWith(s->fileName, ".mid") || EndsWith(s->fileName, ".midi")) g_backEnd->PlayMIDI(s->fileName, loop);
}

void Audio_StopMusic() {
    if (g_backEnd) g_backEnd->StopMusic();
}

// ---- voices

int32_t Audio_GetSource(float priority) {
    // Returns a pool index or -1. A source at rest is preferred, and only when none is found does
    // a playing voice lose its source.
    if (!Dev()) return -1;
    const size_t n = g_voices.size();
    ReportCode("Error prior to getting sound source %d\n");
    for (size_t s = 0; s < g_pool.size(); ++s) {
        const ALint state = SourceState(int32_t(s));
        // A paused source counts as busy, so a paused sound is not lost to this first search.
        if (state != AL_STOPPED && state != AL_INITIAL) continue;
        if (g_sourceVoice[s] >= 0) Release(g_voices[size_t(g_sourceVoice[s])]);
        return int32_t(s);
    }
    CAudioVoice* lowest = nullptr;
    for (size_t i = 0; i < n; ++i) {
        CAudioVoice* v = g_voices[i];
        // Only a strictly lower priority can be displaced. For a play at 5 against voices at 3, 2
        // and 2, the first voice at 2 gives way; if all are at 5 the result is -1.
        if (!v->inUse || v->evicted || v->source < 0 || v->priority >= priority) continue;
        if (!lowest || v->priority < lowest->priority) lowest = v;
    }
    if (!lowest) return -1;
    // Copied before Release, which sets the voice's source to -1.
    const int32_t source = lowest->source;
    alSourceStop(g_pool[size_t(source)]);
    ReportCode("Error stopping sample %d\n");
    // An evicted voice can never sound again: it is released now instead of lingering in use.
    Release(lowest);
    return source;
}

// Reuses the first free voice before making another. It only marks the voice as in use, so the
// caller has to fill in the rest, as NewVoice does.
int32_t Audio_AllocVoice() {
    for (size_t i = 0; i < g_voices.size(); ++i)
        if (!g_voices[i]->inUse) {
            g_voices[i]->inUse = true;
            g_voices[i]->evicted = false;
            return int32_t(i);
        }
    auto* v = new CAudioVoice();
    v->inUse = true;
    g_voices.push_back(v);
    return int32_t(g_voices.size() - 1);
}

// A released voice still carries its old id, so the inUse test is what makes a finished play's id
// unknown.
CAudioVoice* Audio_FindVoice(int32_t id) {
    for (CAudioVoice* v : g_voices)
        if (v->inUse && v->id == id) return v;
    return nullptr;
}

int32_t Audio_PlaySimpleSound(int32_t sound, float priority, int32_t loop) {
    if (!Flag()) return -1;
    const int32_t source = Audio_GetSource(priority);
    const int32_t buffer = Audio_GetBuffer(sound);
    if (source == -1 || buffer == -1) return -1;
    Report("Error before playing sample\n");
    CAudioVoice* v = NewVoice(source, sound, loop, priority);
    const ALuint src = g_pool[size_t(source)];
    alSourcef(src, AL_MAX_DISTANCE, 100000.0f);
    alSourcei(src, AL_BUFFER, buffer);
    alSourcei(src, AL_LOOPING, loop > 0 ? AL_TRUE : AL_FALSE);
    alSourcef(src, AL_GAIN, Audio_GetVolume(sound));
    alSourcef(src, AL_PITCH, 1.0f);
    // Relative to the listener and at distance zero, the sound is neither panned nor weakened by
    // distance. Position, velocity and pitch are set each time because the source may carry values
    // from an earlier play.
    alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(src, AL_POSITION, 0, 0, 0);
    alSource3f(src, AL_VELOCITY, 0, 0, 0);
    alSourcePlay(src);
    Report("Error playing simple sound\n");
    return v->id;
}

int32_t Audio_PlaySound(int32_t emitter, int32_t sound, int32_t loop, float priority) {
    if (!Flag()) return -1;
    Report("Error prior to playing sample 2\n");
    if (emitter < 0 || size_t(emitter) >= g_emitters.size()) return -1;
    CAudioEmitter* e = g_emitters[size_t(emitter)];
    if (!e || !e->inUse) {
        g_pConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitter);
        return -1;
    }
    const int32_t source = Audio_GetSource(priority);
    const int32_t buffer = Audio_GetBuffer(sound);
    const float volume = Audio_GetVolume(sound);
    if (source == -1 || buffer == -1) return -1;
    CAudioVoice* v = NewVoice(source, sound, loop, priority);
    // Joining the emitter's list is what lets Audio_Update move this voice and release it when it
    // stops.
    e->AddVoice(v, emitter);
    Report("Error prior to playing sample\n");
    const ALuint src = g_pool[size_t(source)];
    alSourcei(src, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(src, AL_MAX_DISTANCE, e->maximumDistance);
    // Emitter gain scales the sound's own volume: 0.5 with a volume of 0.8 gives 0.4.
    alSourcef(src, AL_GAIN, e->gain * volume);
    alSourcef(src, AL_PITCH, e->pitch);
    alSourcei(src, AL_BUFFER, buffer);
    Report("Error setting sample buffer\n");
    alSourcei(src, AL_LOOPING, loop > 0 ? AL_TRUE : AL_FALSE);
    alSourcePlay(src);
    Report("Error playing sample\n");
    alSourcef(src, AL_REFERENCE_DISTANCE, e->referenceDistance);
    alSourcef(src, AL_ROLLOFF_FACTOR, e->factor);
    return v->id;
}

int32_t Audio_PlaySoundAt(int32_t sound, float x, float y, float z, float reference, float maximum, float factor,
                          int32_t loop, float priority) {
    if (!Flag()) return -1;
    const int32_t buffer = Audio_GetBuffer(sound);
    const int32_t source = Audio_GetSource(priority);
    const float volume = Audio_GetVolume(sound);
    if (source == -1 || buffer == -1) return -1;
    // This voice joins no emitter, so Audio_Update does not touch it. After it ends it stays in
    // use until it is stopped or its source is taken for a new play.
    CAudioVoice* v = NewVoice(source, sound, loop, priority);
    Report("Error prior to playing sample\n");
    const ALuint src = g_pool[size_t(source)];
    alSourcei(src, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(src, AL_GAIN, volume);
    // A fixed-position play starts at normal pitch, not at whatever the source's last play had.
    alSourcef(src, AL_PITCH, 1.0f);
    alSourcei(src, AL_BUFFER, buffer);
    Report("Error setting sample buffer\n");
    alSourcePlay(src);
    alSourcef(src, AL_MAX_DISTANCE, maximum);
    Report("Error playing sample\n");
    alSourcef(src, AL_REFERENCE_DISTANCE, reference);
    alSourcef(src, AL_ROLLOFF_FACTOR, factor);
    alSource3f(src, AL_POSITION, x, y, z);
    alSourcei(src, AL_LOOPING, loop > 0 ? AL_TRUE : AL_FALSE);
    alSource3f(src, AL_VELOCITY, 0, 0, 0);
    Report("Error updating sample position\n");
    return v->id;
}

void Audio_StopSound(int32_t value) {
    if (!Flag()) return;
    ForNamed(value, [](CAudioVoice* v, int32_t named) {
        if (!v->evicted && v->source >= 0 && Dev()) {
            alSourceStop(g_pool[size_t(v->source)]);
            if (ALenum e = Error())
                g_pConsole->Output("Error stopping sound %d error code %d\n",
                                   named >= kFirstVoiceId ? named : VoiceIndex(v), int(e));
        }
        // Release comes after the stop because it forgets which source the voice had.
        Release(v);
    });
}

namespace {

// Pauses a playing voice or resumes a paused one; the message names `named` (the value game
// code gave, or the voice's table index).
void PauseOrResume(CAudioVoice* v, bool pause, int32_t named) {
    // Acts only on the exact opposite state. Without this, resuming a sound that has ended would
    // make alSourcePlay start it again from the beginning.
    if (v->evicted || v->source < 0 || SourceState(v->source) != (pause ? AL_PLAYING : AL_PAUSED)) return;
    const ALuint src = g_pool[size_t(v->source)];
    if (pause) alSourcePause(src);
    else alSourcePlay(src);
    if (ALenum e = Error())
        g_pConsole->Output(pause ? "Error pausing sound %d error code %d\n" : "Error resuming sound %d error code %d\n",
                           named, int(e));
}

void PauseOrResumeNamed(int32_t value, bool pause) {
    if (!Flag() || !Dev()) return;
    ForNamed(value, [pause](CAudioVoice* v, int32_t named) { PauseOrResume(v, pause, named); });
}

void PauseOrResumeAll(bool pause) {
    if (!Flag() || !Dev()) return;
    for (size_t i = 0; i < g_voices.size(); ++i)
        if (g_voices[i]->inUse) PauseOrResume(g_voices[i], pause, int32_t(i));
}

}  // namespace

void Audio_PauseSound(int32_t value) { PauseOrResumeNamed(value, true); }
void Audio_ResumeSound(int32_t value) { PauseOrResumeNamed(value, false); }
void Audio_PauseAll() { PauseOrResumeAll(true); }
void Audio_ResumeAll() { PauseOrResumeAll(false); }

// Stops voices only; music played by the back end is left to Audio_StopMusic.
void Audio_StopAll() {
    if (!Flag()) return;
    for (size_t i = 0; i < g_voices.size(); ++i) {
        CAudioVoice* v = g_voices[i];
        if (!v->inUse) continue;
        if (!v->evicted && v->source >= 0 && Dev()) {
            alSourceStop(g_pool[size_t(v->source)]);
            if (ALenum e = Error()) g_pConsole->Output("Error stopping sound %d error code %d\n", int(i), int(e));
        }
        Release(v);
    }
}

bool Audio_IsPlaying(int32_t value) {
    if (!Flag() || !Dev()) return false;
    if (value >= kFirstVoiceId) {
        CAudioVoice* v = Audio_FindVoice(value);
        return v && !v->evicted && v->source >= 0 && SourceState(v->source) == AL_PLAYING;
    }
    const int32_t type = Audio_GetType(value);
    // Music has no voice here, so the back end is asked, and only for .mp3 files.
    if (type == 1) {
        CAudioSound* s = Audio_GetSound(value);
        return s->fileName && EndsWith(s->fileName, ".mp3") && g_backEnd && g_backEnd->PlayingMP3();
    }
    if (type != 0) return false;
    // True as soon as one voice of the sound is playing; paused voices do not count.
    for (CAudioVoice* v : g_voices)
        if (v->inUse && !v->evicted && v->sound == value && v->source >= 0 && SourceState(v->source) == AL_PLAYING)
            return true;
    return false;
}

// ---- emitters and listener

int32_t Audio_CreateEmitter() {
    if (!Flag()) return -1;
    size_t i = g_emittersFreeFrom;
    // Slots may be null, since the table grows by 8 at a time and an emitter is made only when its
    // slot is first needed.
    for (; i < g_emitters.size(); ++i) {
        if (!g_emitters[i] && !(g_emitters[i] = new CAudioEmitter())) return -1;  // past the ceiling
        if (!g_emitters[i]->inUse) break;
    }
    if (i == g_emitters.size()) {
        if (!MemoryManager::Guarded([] { g_emitters.resize(g_emitters.size() + 8, nullptr); })) return -1;
        if (!(g_emitters[i] = new CAudioEmitter())) return -1;
    }
    g_emitters[i]->inUse = true;
    // All slots up to i are now in use. If 0 to 4 are taken and 2 is freed, the mark drops to 2;
    // the next creation returns 2 and moves it to 3, and the one after walks past 3 and 4 to reach
    // 5.
    g_emittersFreeFrom = i + 1;
    return int32_t(i);
}

// The object stays in its slot for a later creation to take over; Audio_Quit deletes it.
void Audio_FreeEmitter(int32_t emitter) {
    if (CAudioEmitter* e = Flag() ? Emitter(emitter) : nullptr) {
        e->inUse = false;
        if (size_t(emitter) < g_emittersFreeFrom) g_emittersFreeFrom = size_t(emitter);
    }
}

bool Audio_EmitterExists(int32_t emitter) { return Flag() && Emitter(emitter) != nullptr; }

void Audio_SetEmitterPosition(int32_t emitter, float x, float y, float z) {
    if (CAudioEmitter* e = Flag() ? Emitter(emitter) : nullptr) e->x = x, e->y = y, e->z = z;
}

void Audio_SetEmitterVelocity(int32_t emitter, float x, float y, float z) {
    if (CAudioEmitter* e = Flag() ? Emitter(emitter) : nullptr) e->vx = x, e->vy = y, e->vz = z;
}

// The value is read when a sound starts on the emitter, so voices already playing keep their gain.
// Negative values and NaN are ignored.
void Audio_SetEmitterGain(int32_t emitter, float gain) {
    CAudioEmitter* e = Flag() ? Emitter(emitter) : nullptr;
    if (e && gain >= 0) e->gain = gain;
}

void Audio_SetEmitterPitch(int32_t emitter, float pitch) {
    CAudioEmitter* e = Flag() ? Emitter(emitter) : nullptr;
    if (e && pitch >= 0) e->pitch = pitch;
}

void Audio_SetEmitterFalloff(int32_t emitter, float reference, float maximum, float factor) {
    CAudioEmitter* e = Flag() ? Emitter(emitter) : nullptr;
    if (!e) return;
    e->referenceDistance = reference;
    e->maximumDistance = maximum;
    e->factor = factor;
    if (!Dev()) return;
    // Unlike gain and pitch, falloff is also passed to voices already on the emitter, paused ones
    // included.
    for (CAudioVoice* v : e->voices) {
        if (!v || !v->inUse || v->evicted || v->source < 0) continue;
        const ALint state = SourceState(v->source);
        Report("Error getting source state\n");
        if (state == AL_STOPPED) continue;
        const ALuint src = g_pool[size_t(v->source)];
        alSourcef(src, AL_MAX_DISTANCE, maximum);
        alSourcef(src, AL_REFERENCE_DISTANCE, reference);
        alSourcef(src, AL_ROLLOFF_FACTOR, factor);
        Report("Error updating emitter\n");
    }
}

void Audio_SetListenerPosition(float x, float y, float z) {
    if (g_listener && Flag()) g_listener->x = x, g_listener->y = y, g_listener->z = z;
}

void Audio_SetListenerVelocity(float x, float y, float z) {
    if (g_listener && Flag()) g_listener->vx = x, g_listener->vy = y, g_listener->vz = z;
}

void Audio_SetListenerOrientation(float ax, float ay, float az, float ux, float uy, float uz) {
    if (!g_listener || !Flag()) return;
    g_listener->at[0] = ax, g_listener->at[1] = ay, g_listener->at[2] = az;
    g_listener->up[0] = ux, g_listener->up[1] = uy, g_listener->up[2] = uz;
}

void Audio_SetMasterGain(double gain) {
    if (!Flag()) return;
    if (gain < 0) gain = 0;
    // Listener gain scales everything played through OpenAL. Music does not go through these
    // sources, so the back end is told separately.
    if (Dev()) alListenerf(AL_GAIN, float(gain));
    if (g_backEnd) g_backEnd->SetVolume(SoundHardware::kMusic, float(gain), 10);
}

void Audio_SetFalloffModel(int32_t model) {
    // The model number is the index into this table, so the order must not change. The setting
    // applies to all sources at once.
    static const ALenum models[] = {AL_NONE,
                                    AL_INVERSE_DISTANCE,
                                    AL_INVERSE_DISTANCE_CLAMPED,
                                    AL_LINEAR_DISTANCE,
                                    AL_LINEAR_DISTANCE_CLAMPED,
                                    AL_EXPONENT_DISTANCE,
                                    AL_EXPONENT_DISTANCE_CLAMPED};
    if (model < 0 || model > 6) {
        g_pConsole->Output("Attempting to set audio falloff to unknown model\n");
        return;
    }
    if (Dev()) alDistanceModel(models[model]);
}

void Audio_SetChannelCount(int32_t count) {
    if (!Flag()) return;
    if (count < 0) count = 0;
    // Before Audio_Init there is no listener and the count is merely stored for it. Afterwards the
    // pool is rebuilt at once, which ends every current play.
    if (g_listener) {
        // The old sources go, so no voice may keep one.
        ReleaseAll();
        DeletePool();
        MakePool(count);
    }
    g_channelCount = count;
}

void Audio_Update() {
    if (!Flag() || !Dev()) return;
    if (g_listener) g_listener->Apply();
    for (CAudioEmitter* e : g_emitters) {
        if (!e || !e->inUse) continue;
        for (CAudioVoice* v : e->voices) {
            if (!v || !v->inUse || v->evicted || v->source < 0) continue;
            const ALint state = SourceState(v->source);
            Report("Error getting source state\n");
            if (state == AL_STOPPED) {
                // Puts null into the list being walked without changing its length, so the loop
                // can go on.
                Release(v);
                continue;
            }
            const ALuint src = g_pool[size_t(v->source)];
            alSource3f(src, AL_POSITION, e->x, e->y, e->z);
            alSource3f(src, AL_VELOCITY, e->vx, e->vy, e->vz);
            Report("Error updating emitter\n");
        }
    }
}

// The requested count; Audio_PoolSize tells how many sources really exist.
int32_t Audio_ChannelCount() { return g_channelCount; }
int32_t Audio_PoolSize() { return int32_t(g_pool.size()); }
// Counts every voice object made, including those now free for reuse.
int32_t Audio_VoiceCount() { return int32_t(g_voices.size()); }
const CAudioVoice* Audio_VoiceAt(int32_t i) { return i >= 0 && size_t(i) < g_voices.size() ? g_voices[size_t(i)] : nullptr; }
const CAudioEmitter* Audio_EmitterAt(int32_t i) { return Emitter(i); }
int32_t Audio_EmitterCount() { return int32_t(g_emitters.size()); }
ALuint Audio_PoolSource(int32_t i) { return i >= 0 && size_t(i) < g_pool.size() ? g_pool[size_t(i)] : 0; }
