// The positional audio system on OpenAL Soft's null device, in games whose options ask for it:
// assets, voice ids, the source pool chosen by priority, emitters, the listener and the
// queries, and what the system answers while it is off.
#include <AL/al.h>

#include "Files/Option/Option.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Main.h"
#include "tests/Sound/SoundSupport.h"

using tavw::SoundInfo;
using tavw::Wave_Tone;

namespace {

struct AudioGame {
    game::Game g;
    game::TempDir dir;
    AudioGame() {
        g.Options().useAudio = true;
        g.Room("r", {});
    }
    int32_t Sound(const std::string& name, int32_t kind = 0, std::vector<uint8_t> wave = Wave_Tone(440, 2.0),
                  const std::string& file = "") {
        SoundInfo s;
        s.name = name;
        s.kind = kind;
        s.fileName = file.empty() ? name + ".wav" : file;
        if (!wave.empty()) s.audoIndex = g.w.Section<tavw::WaveSection>().Add(std::move(wave));
        return g.w.Section<tavw::SoundSection>().Add(s);
    }
    game::Played Run(std::function<void()> check, std::vector<std::string> options = {}) {
        std::string file = g.Write(dir.path);
        return game::Play(file, options, [&](int frame) {
            if (frame == 0) check();
            run_flag = 0;
        }, 2);
    }
};

TEST(Audio, AssetsAndTheirQueries) {
    AudioGame game;
    game.Sound("fx");
    game.Sound("tune", 1, {}, "tune.mp3");
    game.Sound("song", 1, {}, "song.ogg");
    // 176400 bytes of 16-bit stereo at 44100 Hz: one second.
    game.Sound("second", 0, Wave_Tone(100, 1.0, 44100, 2, 16));
    game.Sound("nowave", 0, {});
    game.Run([&] {
        EXPECT_EQ(Audio_GetType(0), 0);
        EXPECT_EQ(Audio_GetType(1), 1);
        EXPECT_EQ(Audio_GetType(5), -1);
        EXPECT_EQ(Audio_GetBuffer(1), 0);  // music gets no buffer
        EXPECT_FLOAT_EQ(Audio_GetVolume(99), 1.0f);
        EXPECT_FLOAT_EQ(Audio_GetSoundLength(3), 1.0f);
        EXPECT_FLOAT_EQ(Audio_GetSoundLength(0), 2.0f);
        EXPECT_FLOAT_EQ(Audio_GetSoundLength(1), -1.0f);
        EXPECT_FLOAT_EQ(Audio_GetSoundLength(4), -1.0f);
        const int32_t v = Audio_PlaySimpleSound(3, 1, 0);
        EXPECT_FLOAT_EQ(Audio_GetSoundLength(v), 1.0f);
        // Sound names stay with the classic table, which is empty now.
        EXPECT_EQ(Sound_Count(), 0);
        snd::MciRecorder mci;
        Audio_PlayMusic(2, false);  // .ogg: not music
        EXPECT_TRUE(mci.commands.empty());
        Audio_PlayMusic(1, true);
        ASSERT_FALSE(mci.commands.empty());
        EXPECT_NE(mci.commands[0].find("/tune.mp3\" type mpegvideo alias MediaFile1"), std::string::npos);
    });
}

TEST(Audio, VoiceIdsSourcesAndStopping) {
    AudioGame game;
    game.Sound("a");
    game.Sound("b");
    game.Run([&] {
        EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 0), 200000);
        EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 1), 200001);
        EXPECT_EQ(Audio_PlaySimpleSound(1, 1, 0), 200002);
        EXPECT_EQ(Audio_PlaySimpleSound(7, 1, 0), -1);  // no such sound
        EXPECT_TRUE(Audio_IsPlaying(0));
        EXPECT_TRUE(Audio_IsPlaying(200001));
        Audio_StopSound(200000);
        EXPECT_FALSE(Audio_IsPlaying(200000));
        EXPECT_TRUE(Audio_IsPlaying(200001));
        Audio_PauseSound(0);
        EXPECT_FALSE(Audio_IsPlaying(0));
        Audio_ResumeAll();
        EXPECT_TRUE(Audio_IsPlaying(0));
        Audio_StopSound(0);
        EXPECT_FALSE(Audio_IsPlaying(0));
        EXPECT_TRUE(Audio_IsPlaying(1));
        Audio_StopAll();
        EXPECT_FALSE(Audio_IsPlaying(1));
    });
}

TEST(Audio, AFullPoolGivesItsLowestPriorityVoiceOnlyToAHigherPriority) {
    AudioGame game;
    game.Sound("a");
    game.Run([&] {
        std::vector<int32_t> ids;
        for (int i = 0; i < 128; ++i) ids.push_back(Audio_PlaySimpleSound(0, i == 5 ? 0.5f : 1.0f, 1));
        EXPECT_EQ(Audio_PlaySimpleSound(0, 0.5f, 0), -1);  // equal to the lowest: refused
        const int32_t first = Audio_PlaySimpleSound(0, 2, 0);
        EXPECT_GT(first, ids.back());
        EXPECT_FALSE(Audio_IsPlaying(ids[5]));  // the lowest went first
        const int32_t second = Audio_PlaySimpleSound(0, 2, 0);
        EXPECT_GT(second, first);
        EXPECT_FALSE(Audio_IsPlaying(ids[0]));  // then the first of the equal ones
        EXPECT_TRUE(Audio_IsPlaying(ids[1]));
        // An evicted voice is released at once: the table does not grow with every eviction.
        for (int i = 0; i < 500; ++i) Audio_PlaySimpleSound(0, 3.0f + float(i), 0);
        EXPECT_LE(Audio_VoiceCount(), 129);
        Audio_SetChannelCount(0);
        EXPECT_EQ(Audio_PoolSize(), 0);
        EXPECT_EQ(Audio_PlaySimpleSound(0, 100, 0), -1);
        Audio_SetChannelCount(-4);
        EXPECT_EQ(Audio_ChannelCount(), 0);
        Audio_SetChannelCount(2);
        EXPECT_EQ(Audio_PoolSize(), 2);
        EXPECT_NE(Audio_PlaySimpleSound(0, 1, 0), -1);
        for (int i = 0; i < Audio_VoiceCount(); ++i) {
            if (Audio_VoiceAt(i)->inUse) {
                EXPECT_LT(Audio_VoiceAt(i)->source, 2);
            }
        }
    });
}

TEST(Audio, EmittersCarryTheirVoicesAndSettings) {
    AudioGame game;
    game.Sound("a");
    game::Played p = game.Run([&] {
        const int32_t e = Audio_CreateEmitter();
        EXPECT_EQ(e, 0);
        Audio_SetEmitterGain(e, 0.5f);
        Audio_SetEmitterGain(e, -0.5f);  // ignored
        Audio_SetEmitterPitch(e, 1.5f);
        Audio_SetEmitterPosition(e, 30, 40, 0);
        const int32_t v = Audio_PlaySound(e, 0, 1, 1);
        ASSERT_GE(v, kFirstVoiceId);
        const CAudioVoice* voice = Audio_FindVoice(v);
        const ALuint src = Audio_PoolSource(voice->source);
        ALfloat gain = 0, pitch = 0, pos[3] = {1, 1, 1};
        alGetSourcef(src, AL_GAIN, &gain);
        alGetSourcef(src, AL_PITCH, &pitch);
        EXPECT_FLOAT_EQ(gain, 0.5f);
        EXPECT_FLOAT_EQ(pitch, 1.5f);
        Audio_Update();
        alGetSourcefv(src, AL_POSITION, pos);
        EXPECT_FLOAT_EQ(pos[0], 30);
        EXPECT_FLOAT_EQ(pos[1], 40);
        Audio_SetEmitterFalloff(e, 10, 500, 2);
        ALfloat reference = 0;
        alGetSourcef(src, AL_REFERENCE_DISTANCE, &reference);
        EXPECT_FLOAT_EQ(reference, 10);
        // A freed emitter still exists, its voices play on, and it comes back as it was.
        Audio_FreeEmitter(e);
        EXPECT_TRUE(Audio_EmitterExists(e));
        EXPECT_TRUE(Audio_IsPlaying(v));
        EXPECT_EQ(Audio_PlaySound(e, 0, 0, 1), -1);
        EXPECT_EQ(Audio_PlaySound(8, 0, 0, 1), -1);  // outside the table: no message
        EXPECT_EQ(Audio_CreateEmitter(), e);
        EXPECT_FLOAT_EQ(Audio_EmitterAt(e)->gain, 0.5f);
        for (int i = 1; i < 9; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
        EXPECT_EQ(Audio_EmitterCount(), 16);
        // A released voice leaves its emitter's list, so its next play is not moved by it.
        Audio_StopSound(v);
        for (const CAudioVoice* entry : Audio_EmitterAt(e)->voices) EXPECT_EQ(entry, nullptr);
        const int32_t at = Audio_PlaySoundAt(0, 500, 0, 0, 100, 1000, 1, 0, 1);
        const ALuint atSource = Audio_PoolSource(Audio_FindVoice(at)->source);
        EXPECT_EQ(atSource, src);  // the stopped voice's source is the first free one
        Audio_Update();
        alGetSourcefv(atSource, AL_POSITION, pos);
        EXPECT_FLOAT_EQ(pos[0], 500);
        // A fixed-position play starts at normal pitch, not at the emitter play's 1.5.
        alGetSourcef(atSource, AL_PITCH, &pitch);
        EXPECT_FLOAT_EQ(pitch, 1.0f);
        Audio_SetMasterGain(-3);
        ALfloat master = 1;
        alGetListenerf(AL_GAIN, &master);
        EXPECT_FLOAT_EQ(master, 0);
        Audio_SetFalloffModel(7);
        Audio_SetListenerPosition(1, 2, 3);
        Audio_Update();
        alGetListenerfv(AL_POSITION, pos);
        EXPECT_FLOAT_EQ(pos[2], 3);
    });
    EXPECT_NE(p.trace.find("Audio_PlaySound Attempting to play sound on inactive emitter 0\n"), std::string::npos);
    EXPECT_EQ(p.trace.find("inactive emitter 8"), std::string::npos);
    EXPECT_NE(p.trace.find("Attempting to set audio falloff to unknown model\n"), std::string::npos);
}

TEST(Audio, OffWithoutTheFlagOrUnderNoAudio) {
    for (bool flag : {false, true}) {
        AudioGame game;
        game.g.Options().useAudio = flag;
        game.Sound("a");
        game.Run([&] {
            snd::MciRecorder mci;
            EXPECT_FALSE(g_Options.useAudio);
            EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 0), -1);
            EXPECT_EQ(Audio_CreateEmitter(), -1);
            EXPECT_EQ(Audio_GetType(0), -1);
            EXPECT_FALSE(Audio_IsPlaying(0));
            EXPECT_FLOAT_EQ(Audio_GetSoundLength(0), -1.0f);
            Audio_PlayMusic(0, false);
            EXPECT_TRUE(mci.commands.empty());
            EXPECT_EQ(Audio_PoolSize(), 0);
        }, flag ? std::vector<std::string>{"-noaudio"} : std::vector<std::string>{});
    }
}

}  // namespace
