// The sound, CD and audio built-ins.
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Option/Option.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/CD_Audio.h"
#include "Files/Sound/Sound_Main.h"
#include "Port/Mci/Mci.h"
#include "Win32/TavelorinM.h"

namespace {

using Args = ScriptValue*;

// Real_ToInt rounds, so 2.7 selects index 3 and 0.3 selects index 0. A positive real too large for
// 32 bits comes back as INT32_MIN, so it reaches the callees as a negative index, and a loop
// argument of that size counts as off.
int32_t Int(const ScriptValue& v) { return Real_ToInt(v.val); }
// Narrows the script's double to single precision, which the audio calls below take for
// coordinates, gains and pitches. Values such as 0.1 therefore arrive as the nearest float. The
// sound_* volumes skip this helper and stay double.
float F(const ScriptValue& v) { return float(v.val); }
// A loop argument of the audio functions: rounded, then "loop" above 0.
int32_t Loop(const ScriptValue& v) { return Int(v) > 0 ? 1 : 0; }

// The sound of the first argument, or null after the error that says it is missing.
CSound* SoundArg(const ScriptValue& v) {
    // The index is not range checked here; a null from Sound_Get is the sign that no such sound
    // exists.
    CSound* s = Sound_Get(Int(v));
    // Reporting does not leave the function: null is still returned afterwards, so every caller
    // has to test the pointer before using it.
    if (!s) Code_Error_ReportRuntime("Sound does not exist.", false);
    return s;
}

// Shared body of sound_play and sound_loop, which differ only in the loop flag. The useAudio test
// comes before the lookup, so with that option on even a bad index returns quietly, without the
// missing-sound error.
void PlayClassic(Args a, bool loop) {
    if (g_Options.useAudio) return;
    CSound* s = SoundArg(a[0]);
    if (!s) return;
    // Fetched once, so that the play and the volume call below address the same back-end sound.
    const int32_t id = s->GetHardwareId();
    Sound_Play(s->fileName, id, loop);
    // Playing is followed by the volume kept in the CSound, so a level set earlier by sound_volume
    // holds for this play too. The last argument is the one sound_fade fills from its third script
    // argument; 1 is used wherever the change is not meant as a fade.
    Sound_SetHardwareVolume(id, s->volume, 1);
}

// The result parameter is unnamed here and in the other built-ins that have no answer: they leave
// the result exactly as the caller prepared it, where the miscellaneous family writes 0 first.
void F_SoundPlay(ScriptValue*, CInstance*, CInstance*, int, Args a) { PlayClassic(a, false); }
void F_SoundLoop(ScriptValue*, CInstance*, CInstance*, int, Args a) { PlayClassic(a, true); }

// Same gate as PlayClassic: with useAudio on nothing is looked up or stopped, and a missing sound
// is not reported.
void F_SoundStop(ScriptValue*, CInstance*, CInstance*, int, Args a) {
    if (g_Options.useAudio) return;
    if (CSound* s = SoundArg(a[0])) Sound_Stop(s->fileName, s->GetHardwareId());
}

void F_SoundStopAll(ScriptValue*, CInstance*, CInstance*, int, Args) {
    if (!g_Options.useAudio) Sound_StopAll();
}

// Asks Sound_Get directly instead of SoundArg, so a missing sound simply answers 0 and a script
// can poll any index without raising an error. Unlike play and stop, it does not look at useAudio.
void F_SoundIsPlaying(ScriptValue* r, CInstance*, CInstance*, int, Args a) {
    CSound* s = Sound_Get(Int(a[0]));
    // The && binds tighter than the ?:, and it short-circuits, so a null s is never dereferenced.
    ScriptValue_SetReal(r, s && Sound_IsPlaying(s->fileName, s->GetHardwareId()) ? 1.0 : 0.0);
}

// Changes both the stored volume and the sounding one. There is no useAudio gate, so the stored
// value changes in either mode, and the number is passed on without clamping.
void F_SoundVolume(ScriptValue*, CInstance*, CInstance*, int, Args a) {
    CSound* s = SoundArg(a[0]);
    if (!s) return;
    // Kept for later plays: after sound_volume(3, 0.5), a sound_play(3) ends by setting 0.5 again
    // in PlayClassic. Without this line the next play would go back to the older level.
    s->volume = a[1].val;
    Sound_SetHardwareVolume(s->GetHardwareId(), a[1].val, 1);
}

// Leaves s->volume alone, so a fade does not outlast the next play. With a stored volume of 0.8,
// fading to 0 and then calling sound_play brings the sound back at 0.8. The third argument is
// rounded to a whole number before it is passed on.
void F_SoundFade(ScriptValue*, CInstance*, CInstance*, int, Args a) {
    if (CSound* s = SoundArg(a[0])) Sound_SetHardwareVolume(s->GetHardwareId(), a[1].val, Int(a[2]));
}

// Panning, effects and 3D placement have nothing to act on here; the back-end sound is made
// all the same, as a later play would make it.
void F_SoundNoEffect(ScriptValue*, CInstance*, CInstance*, int, Args a) {
    // The id is dropped on purpose; the call is made for its side effect. A missing sound is still
    // reported, as it is for the built-ins that do act.
    if (CSound* s = SoundArg(a[0])) s->GetHardwareId();
}

// For built-ins that are accepted and ignored. It reads no argument, so no value passed to it can
// raise an error.
void F_Nothing(ScriptValue*, CInstance*, CInstance*, int, Args) {}

// Sets one level for the back end and leaves the volumes stored in the single sounds unchanged.
void F_SoundGlobalVolume(ScriptValue*, CInstance*, CInstance*, int, Args a) { Sound_SetMasterVolume(F(a[0])); }

// ---- CD audio and raw commands

void F_CdInit(ScriptValue*, CInstance*, CInstance*, int, Args) { CD_Init(); }
void F_CdPresent(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetReal(r, CD_IsPresent() ? 1 : 0); }
void F_CdNumber(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetReal(r, CD_GetTrackCount()); }
void F_CdPlaying(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetReal(r, CD_IsPlaying() ? 1 : 0); }
void F_CdPaused(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetReal(r, CD_IsPaused() ? 1 : 0); }
void F_CdTrack(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetReal(r, CD_GetTrack()); }
void F_CdLength(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetReal(r, CD_GetLength()); }
// The track number is only rounded, with no check against cd_number; the CD layer receives
// whatever the script gave.
void F_CdTrackLength(ScriptValue* r, CInstance*, CInstance*, int, Args a) {
    ScriptValue_SetReal(r, CD_GetTrackLength(Int(a[0])));
}
void F_CdPosition(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetReal(r, CD_GetPosition()); }
void F_CdTrackPosition(ScriptValue* r, CInstance*, CInstance*, int, Args) {
    ScriptValue_SetReal(r, CD_GetTrackPosition());
}
void F_CdPlay(ScriptValue*, CInstance*, CInstance*, int, Args a) { CD_Play(Int(a[0]), Int(a[1])); }
void F_CdStop(ScriptValue*, CInstance*, CInstance*, int, Args) { CD_Stop(); }
void F_CdPause(ScriptValue*, CInstance*, CInstance*, int, Args) { CD_Pause(); }
void F_CdResume(ScriptValue*, CInstance*, CInstance*, int, Args) { CD_Resume(); }
void F_CdSetPosition(ScriptValue*, CInstance*, CInstance*, int, Args a) { CD_SetPosition(Int(a[0])); }
void F_CdSetTrackPosition(ScriptValue*, CInstance*, CInstance*, int, Args a) { CD_SetTrackPosition(Int(a[0])); }
void F_CdOpenDoor(ScriptValue*, CInstance*, CInstance*, int, Args) { CD_OpenDoor(); }
void F_CdCloseDoor(ScriptValue*, CInstance*, CInstance*, int, Args) { CD_CloseDoor(); }

void F_MciCommand(ScriptValue* r, CInstance*, CInstance*, int, Args a) {
    // Starts as an empty text, so that with no_audio_flag set, when no command is sent, the script
    // still gets a string back rather than an unset result.
    char reply[256] = "";
    if (!no_audio_flag) Mci_SendString(ScriptValue_Text(&a[0]), reply, sizeof reply);
    ScriptValue_SetString(r, reply);
}

// ---- audio

void F_AudioListenerPosition(ScriptValue*, CInstance*, CInstance*, int, Args a) {
    Audio_SetListenerPosition(F(a[0]), F(a[1]), F(a[2]));
}
void F_AudioListenerVelocity(ScriptValue*, CInstance*, CInstance*, int, Args a) {
    Audio_SetListenerVelocity(F(a[0]), F(a[1]), F(a[2]));
}
void F_AudioListenerOrientation(ScriptValue*, CInstance*, CInstance*, int, Args a) {
    Audio_SetListenerOrientation(F(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4]), F(a[5]));
}
void F_AudioEmitterPosition(ScriptValue*, CInstance*, CInstance*, int, Args a) {
    Audio_SetEmitterPosition(Int(a[0]), F(a[1]), F(a[2]), F(a[3]));
}
void F_AudioEmitterVelocity(ScriptValue*, CInstance*, CInstance*, int, Args a) {
    Audio_SetEmitterVelocity(Int(a[0]), F(a[1]), F(a[2]), F(a[3]));
}
void F_AudioEmitterCreate(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetReal(r, Audio_CreateEmitter()); }
void F_AudioEmitterFree(ScriptValue*, CInstance*, CInstance*, int, Args a) { Audio_FreeEmitter(Int(a[0])); }
// The float comes before the loop flag here, while audio_play_sound_on and audio_play_sound_at
// take the loop flag first and a float last. Mixing up the orders still compiles, since each
// argument is a ScriptValue.
void F_AudioPlaySound(ScriptValue* r, CInstance*, CInstance*, int, Args a) {
    ScriptValue_SetReal(r, Audio_PlaySimpleSound(Int(a[0]), F(a[1]), Loop(a[2])));
}
void F_AudioPlaySoundOn(ScriptValue* r, CInstance*, CInstance*, int, Args a) {
    ScriptValue_SetReal(r, Audio_PlaySound(Int(a[0]), Int(a[1]), Loop(a[2]), F(a[3])));
}
// Reads a[0] to a[8]: an index, six floats, the loop flag at a[7] and a final float. This is the
// longest argument list in the family and matches the 9 it is registered with.
void F_AudioPlaySoundAt(ScriptValue* r, CInstance*, CInstance*, int, Args a) {
    ScriptValue_SetReal(r, Audio_PlaySoundAt(Int(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4]), F(a[5]), F(a[6]),
                                             Loop(a[7]), F(a[8])));
}
void F_AudioFalloffSetModel(ScriptValue*, CInstance*, CInstance*, int, Args a) { Audio_SetFalloffModel(Int(a[0])); }
void F_AudioStopSound(ScriptValue*, CInstance*, CInstance*, int, Args a) { Audio_StopSound(Int(a[0])); }
void F_AudioPauseSound(ScriptValue*, CInstance*, CInstance*, int, Args a) { Audio_PauseSound(Int(a[0])); }
void F_AudioResumeSound(ScriptValue*, CInstance*, CInstance*, int, Args a) { Audio_ResumeSound(Int(a[0])); }
void F_AudioPauseAll(ScriptValue*, CInstance*, CInstance*, int, Args) { Audio_PauseAll(); }
void F_AudioResumeAll(ScriptValue*, CInstance*, CInstance*, int, Args) { Audio_ResumeAll(); }
void F_AudioIsPlaying(ScriptValue* r, CInstance*, CInstance*, int, Args a) {
    ScriptValue_SetReal(r, Audio_IsPlaying(Int(a[0])) ? 1 : 0);
}
// Hands over the real as it is, without the narrowing through F that the emitter gain gets.
void F_AudioMasterGain(ScriptValue*, CInstance*, CInstance*, int, Args a) { Audio_SetMasterGain(a[0].val); }
void F_AudioEmitterExists(ScriptValue* r, CInstance*, CInstance*, int, Args a) {
    ScriptValue_SetReal(r, Audio_EmitterExists(Int(a[0])) ? 1 : 0);
}
void F_AudioGetType(ScriptValue* r, CInstance*, CInstance*, int, Args a) { ScriptValue_SetReal(r, Audio_GetType(Int(a[0]))); }
void F_AudioEmitterGain(ScriptValue*, CInstance*, CInstance*, int, Args a) { Audio_SetEmitterGain(Int(a[0]), F(a[1])); }
void F_AudioEmitterPitch(ScriptValue*, CInstance*, CInstance*, int, Args a) { Audio_SetEmitterPitch(Int(a[0]), F(a[1])); }
void F_AudioEmitterFalloff(ScriptValue*, CInstance*, CInstance*, int, Args a) {
    Audio_SetEmitterFalloff(Int(a[0]), F(a[1]), F(a[2]), F(a[3]));
}
void F_AudioChannelNum(ScriptValue*, CInstance*, CInstance*, int, Args a) { Audio_SetChannelCount(Int(a[0])); }
// Loop yields 1 or 0 as an integer; the comparison turns that into the bool passed here, so a loop
// argument of 0.3 or -1 plays the music once through the non-looping path.
void F_AudioPlayMusic(ScriptValue*, CInstance*, CInstance*, int, Args a) { Audio_PlayMusic(Int(a[0]), Loop(a[1]) != 0); }
void F_AudioStopMusic(ScriptValue*, CInstance*, CInstance*, int, Args) { Audio_StopMusic(); }
void F_AudioStopAll(ScriptValue*, CInstance*, CInstance*, int, Args) { Audio_StopAll(); }
void F_AudioSoundLength(ScriptValue* r, CInstance*, CInstance*, int, Args a) {
    ScriptValue_SetReal(r, Audio_GetSoundLength(Int(a[0])));
}

}  // namespace

// Both the sound_* and the audio_* names are registered whatever useAudio says; the option is read
// inside the calls, so it takes effect at each play or stop. The last number is the argument
// count. The handlers ignore the count they are passed and index their arguments directly, so it
// must be at least one more than the highest index read.
void InitSoundFunctions() {
    Code_Function_Add("sound_play", F_SoundPlay, 1);
    Code_Function_Add("sound_loop", F_SoundLoop, 1);
    Code_Function_Add("sound_stop", F_SoundStop, 1);
    Code_Function_Add("sound_stop_all", F_SoundStopAll, 0);
    Code_Function_Add("sound_isplaying", F_SoundIsPlaying, 1);
    Code_Function_Add("sound_volume", F_SoundVolume, 2);
    Code_Function_Add("sound_fade", F_SoundFade, 3);
    // F_SoundNoEffect reads only the first argument, so one handler serves built-ins of 2 to 8
    // arguments. The full counts are kept so that script calls keep their usual shape.
    Code_Function_Add("sound_pan", F_SoundNoEffect, 2);
    Code_Function_Add("sound_background_tempo", F_Nothing, 1);
    Code_Function_Add("sound_global_volume", F_SoundGlobalVolume, 1);
    Code_Function_Add("sound_set_search_directory", F_Nothing, 1);
    Code_Function_Add("sound_effect_set", F_SoundNoEffect, 2);
    Code_Function_Add("sound_effect_chorus", F_SoundNoEffect, 8);
    Code_Function_Add("sound_effect_compressor", F_SoundNoEffect, 7);
    Code_Function_Add("sound_effect_echo", F_SoundNoEffect, 6);
    Code_Function_Add("sound_effect_flanger", F_SoundNoEffect, 8);
    Code_Function_Add("sound_effect_gargle", F_SoundNoEffect, 3);
    Code_Function_Add("sound_effect_equalizer", F_SoundNoEffect, 4);
    Code_Function_Add("sound_effect_reverb", F_SoundNoEffect, 5);
    Code_Function_Add("sound_3d_set_sound_position", F_SoundNoEffect, 4);
    Code_Function_Add("sound_3d_set_sound_velocity", F_SoundNoEffect, 4);
    Code_Function_Add("sound_3d_set_sound_distance", F_SoundNoEffect, 3);
    Code_Function_Add("sound_3d_set_sound_cone", F_SoundNoEffect, 7);

    Code_Function_Add("cd_init", F_CdInit, 0);
    Code_Function_Add("cd_present", F_CdPresent, 0);
    Code_Function_Add("cd_number", F_CdNumber, 0);
    Code_Function_Add("cd_playing", F_CdPlaying, 0);
    Code_Function_Add("cd_paused", F_CdPaused, 0);
    Code_Function_Add("cd_track", F_CdTrack, 0);
    Code_Function_Add("cd_length", F_CdLength, 0);
    Code_Function_Add("cd_track_length", F_CdTrackLength, 1);
    Code_Function_Add("cd_position", F_CdPosition, 0);
    Code_Function_Add("cd_track_position", F_CdTrackPosition, 0);
    Code_Function_Add("cd_play", F_CdPlay, 2);
    Code_Function_Add("cd_stop", F_CdStop, 0);
    Code_Function_Add("cd_pause", F_CdPause, 0);
    Code_Function_Add("cd_resume", F_CdResume, 0);
    Code_Function_Add("cd_set_position", F_CdSetPosition, 1);
    Code_Function_Add("cd_set_track_position", F_CdSetTrackPosition, 1);
    Code_Function_Add("cd_open_door", F_CdOpenDoor, 0);
    Code_Function_Add("cd_close_door", F_CdCloseDoor, 0);
    Code_Function_Add("MCI_command", F_MciCommand, 1);

    Code_Function_Add("audio_listener_position", F_AudioListenerPosition, 3);
    Code_Function_Add("audio_listener_velocity", F_AudioListenerVelocity, 3);
    Code_Function_Add("audio_listener_orientation", F_AudioListenerOrientation, 6);
    Code_Function_Add("audio_emitter_position", F_AudioEmitterPosition, 4);
    Code_Function_Add("audio_emitter_velocity", F_AudioEmitterVelocity, 4);
    Code_Function_Add("audio_emitter_create", F_AudioEmitterCreate, 0);
    Code_Function_Add("audio_emitter_free", F_AudioEmitterFree, 1);
    Code_Function_Add("audio_play_sound", F_AudioPlaySound, 3);
    Code_Function_Add("audio_play_sound_on", F_AudioPlaySoundOn, 4);
    Code_Function_Add("audio_play_sound_at", F_AudioPlaySoundAt, 9);
    Code_Function_Add("audio_falloff_set_model", F_AudioFalloffSetModel, 1);
    Code_Function_Add("audio_stop_sound", F_AudioStopSound, 1);
    Code_Function_Add("audio_pause_sound", F_AudioPauseSound, 1);
    Code_Function_Add("audio_resume_sound", F_AudioResumeSound, 1);
    Code_Function_Add("audio_pause_all", F_AudioPauseAll, 0);
    Code_Function_Add("audio_resume_all", F_AudioResumeAll, 0);
    Code_Function_Add("audio_is_playing", F_AudioIsPlaying, 1);
    Code_Function_Add("audio_master_gain", F_AudioMasterGain, 1);
    Code_Function_Add("audio_emitter_exists", F_AudioEmitterExists, 1);
    Code_Function_Add("audio_get_type", F_AudioGetType, 1);
    Code_Function_Add("audio_emitter_gain", F_AudioEmitterGain, 2);
    Code_Function_Add("audio_emitter_pitch", F_AudioEmitterPitch, 2);
    Code_Function_Add("audio_emitter_falloff", F_AudioEmitterFalloff, 4);
    Code_Function_Add("audio_channel_num", F_AudioChannelNum, 1);
    Code_Function_Add("audio_play_music", F_AudioPlayMusic, 2);
    Code_Function_Add("audio_stop_music", F_AudioStopMusic, 0);
    Code_Function_Add("audio_stop_all", F_AudioStopAll, 0);
    Code_Function_Add("audio_sound_length", F_AudioSoundLength, 1);
}
