// The sound and audio built-ins in games played in this process on both executors: missing
// sounds, the flag that picks the system, volume and fade as the frames see them, loop
// arguments, emitters that were freed and music that outlives the voices.
#include <AL/al.h>

#include "Files/Code/Code_Function.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Main.h"
#include "tests/Sound/SoundSupport.h"

namespace {

// Errors go to the console only: no dialog stops the game.
void AddSounds(game::Game& g, int count) {
    g.Options().showErrors = false;
    for (int i = 0; i < count; ++i) {
        tavw::SoundInfo s;
        s.name = "snd_" + std::to_string(i);
        s.fileName = s.name + ".wav";
        // Each sound gets its own pitch and lasts 2 seconds, long enough to be still playing when
        // the scripts and frame checks ask.
        s.audoIndex = g.w.Section<tavw::WaveSection>().Add(tavw::Wave_Tone(300 + 100 * i, 2.0));
        g.w.Section<tavw::SoundSection>().Add(s);
    }
}

ALfloat Gain(ALuint source) {
    // A gain is never negative, so -1 shows a query that failed.
    ALfloat g = -1;
    alGetSourcef(source, AL_GAIN, &g);
    return g;
}

TEST(SoundBuiltins, ClassicCallsVolumeAndFade) {
    game::Game g;
    AddSounds(g, 5);
    const int32_t o = g.Object(
        "o", {game::Ev(0, 0,
                       "sound_play(99); show_debug_message(sound_isplaying(99)); sound_volume(snd_1, 0.5);"
                       "sound_play(snd_1); sound_loop(snd_2); sound_fade(snd_2, 0, 1000); sound_pan(snd_3, 1);"
                       "sound_effect_reverb(snd_3, 1, 1, 1, 1); sound_3d_set_sound_cone(99, 0, 0, 0, 0, 0, 0);"
                       "show_debug_message(sound_isplaying(snd_1))")});
    const int32_t r = g.Room("r", {{0, 0, o, ""}});
    // At 30 frames a second a frame is 33 whole milliseconds, so the fade of 1000 ms takes 1000 /
    // 33 = 30 steps.
    g.w.Section<tavw::RoomSection>().rooms[size_t(r)]->speed = 30;
    game::TempDir dir;
    const std::string file = g.Write(dir.path);
    std::vector<float> fade;
    ALfloat startGain = -1, nextGain = -1;
    game::Played p = game::PlayBoth(file, [&](int frame) {
        const HardwareSoundSlot* one = Sound_HardwareSlot(Sound_Get(1)->hardwareId);
        const HardwareSoundSlot* two = Sound_HardwareSlot(Sound_Get(2)->hardwareId);
        // PlayBoth runs this check for two plays, one on each executor, and frames count from 0 in
        // both. Without the reset the second play's values would be added to the first's.
        if (frame == 0) fade.clear();
        if (frame == 0) startGain = Gain(one->sample->sources[0]);
        if (frame == 1) nextGain = Gain(one->sample->sources[0]);
        fade.push_back(two->sample->volume);
        // Frames 0 to 31 give 32 values, one more than is needed to see the fade arrive at 0 in
        // frame 30.
        if (frame == 31) {
            // Panning and effects make the back-end sound and nothing else.
            EXPECT_GE(Sound_Get(3)->hardwareId, 0);
            EXPECT_DOUBLE_EQ(Sound_Get(2)->volume, 1.0);  // a fade leaves the stored volume
            run_flag = 0;
        }
    });
    // Playing the missing sound 99 and setting its cone each report an error, yet the script goes
    // on after both. Asking whether 99 is playing just gives 0.
    EXPECT_EQ(p.out, (std::vector<std::string>{"ERROR!!! :: ERROR in", "action number 1", "of Create Event",
                                               "for object o:", "", "", "Sound does not exist.", "0",
                                               "ERROR!!! :: ERROR in", "action number 1", "of Create Event",
                                               "for object o:", "", "", "Sound does not exist.", "1"}));
    // The play starts at the sample's old volume; the new one arrives with the next tick.
    EXPECT_FLOAT_EQ(startGain, 1.0f);
    EXPECT_FLOAT_EQ(nextGain, 0.5f);
    ASSERT_EQ(fade.size(), 32u);
    EXPECT_FLOAT_EQ(fade[0], 1.0f);
    // Halfway through the 30 steps the volume is 1 - 15/30. Frame 29 is one step short of silence
    // and frame 30 reaches it.
    EXPECT_NEAR(fade[15], 0.5f, 1e-4);
    EXPECT_GT(fade[29], 0.0f);
    EXPECT_FLOAT_EQ(fade[30], 0.0f);
}

TEST(SoundBuiltins, AudioCallsWithTheNewAudioFlag) {
    game::Game g;
    // With this flag the classic calls no longer reach the sounds: sound_play is silent and prints
    // no error, while sound_volume reports snd_0 as missing.
    g.Options().useAudio = true;
    AddSounds(g, 2);
    tavw::SoundInfo music;
    music.name = "snd_tune";
    music.kind = 1;
    music.fileName = "tune.mp3";
    g.w.Section<tavw::SoundSection>().Add(music);
    game::TempDir dir;
    // The music is not packed into the game file; it lies beside it under the name in the sound's
    // entry.
    ASSERT_TRUE(snd::WriteMp3(dir.path + "/tune.mp3", 440, 0.5));
    const int32_t o = g.Object(
        "o", {game::Ev(0, 0,
                       "sound_play(snd_0); show_debug_message(sound_isplaying(snd_0)); sound_volume(snd_0, 1);"
                       "a = audio_play_sound(snd_0, 5, 0.6); b = audio_play_sound(snd_1, 5, 0.4);"
                       "e = audio_emitter_create(); audio_emitter_free(e);"
                       "show_debug_message(audio_play_sound_on(e, snd_0, 0, 1));"
                       "audio_play_music(snd_tune, 1); audio_stop_all();"
                       "show_debug_message(audio_is_playing(a)); show_debug_message(audio_is_playing(snd_tune))")});
    g.Room("r", {{0, 0, o, ""}});
    const std::string file = g.Write(dir.path);
    game::Played p = game::PlayBoth(file, [&](int) { run_flag = 0; });
    // The freed emitter makes the play answer -1 with a message. The last two lines show that
    // audio_stop_all ends voice a but leaves the music playing.
    EXPECT_EQ(p.out, (std::vector<std::string>{"0", "ERROR!!! :: ERROR in", "action number 1", "of Create Event",
                                               "for object o:", "", "", "Sound does not exist.",
                                               "Audio_PlaySound Attempting to play sound on inactive emitter 0",
                                               "-1", "0", "1"}));
}

TEST(SoundBuiltins, LoopArgumentsRoundBeforeTheyCount) {
    game::Game g;
    g.Options().useAudio = true;
    AddSounds(g, 1);
    // The loop argument is rounded to a whole number first: 0.6 becomes 1 and loops, 0.4 becomes 0
    // and plays once.
    const int32_t o = g.Object("o", {game::Ev(0, 0, "a = audio_play_sound(snd_0, 5, 0.6); b = audio_play_sound(snd_0, 5, 0.4)")});
    g.Room("r", {{0, 0, o, ""}});
    game::TempDir dir;
    const std::string file = g.Write(dir.path);
    std::vector<ALint> looping;
    game::PlayBoth(file, [&](int) {
        // Voice ids are handed out in order from kFirstVoiceId, so a and b have the first two in
        // each play.
        for (int32_t id : {kFirstVoiceId, kFirstVoiceId + 1}) {
            ALint loop = -1;
            alGetSourcei(Audio_PoolSource(Audio_FindVoice(id)->source), AL_LOOPING, &loop);
            looping.push_back(loop);
        }
        run_flag = 0;
    });
    // Two pairs, because the check ran once for each executor and both must agree.
    EXPECT_EQ(looping, (std::vector<ALint>{AL_TRUE, AL_FALSE, AL_TRUE, AL_FALSE}));
}

TEST(SoundBuiltins, TheFamilyRegistersInItsOrder) {
    // sound_*, then cd_* and MCI_command, then audio_*, one block of seventy.
    Code_Function_Free();
    // The function table was emptied just before, so the names found below come from this call
    // alone.
    InitSoundFunctions();
    int32_t first = -1, cd = -1, mci = -1, audio = -1, last = -1;
    EXPECT_TRUE(Code_Function_Find("sound_play", &first));
    EXPECT_TRUE(Code_Function_Find("cd_init", &cd));
    EXPECT_TRUE(Code_Function_Find("MCI_command", &mci));
    EXPECT_TRUE(Code_Function_Find("audio_listener_position", &audio));
    EXPECT_TRUE(Code_Function_Find("audio_sound_length", &last));
    // Positions are compared with the first one, so only the order counts: 23 sound functions at 0
    // to 22, 18 cd functions at 23 to 40, MCI_command at 41, and 28 audio functions at 42 to 69. A
    // function added or moved inside the block shifts these numbers.
    EXPECT_EQ(cd - first, 23);
    EXPECT_EQ(mci - first, 41);
    EXPECT_EQ(audio - first, 42);
    EXPECT_EQ(last - first, 69);
    // Leaves the table empty, so that these entries do not carry over into a later test.
    Code_Function_Free();
}

}  // namespace
