// The classic sounds on OpenAL Soft's null device, loaded from game files the writer packs and
// played by the player's own start-up and frame loop: the sound table, samples and their four
// sources, hardware slots, fades, the music track's commands, and WAV images that must be
// refused before freealut sees them.
#include <AL/al.h>

#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"
#include "Files/Option/Option.h"
#include "Files/Sound/Sound_Main.h"
#include "tests/Sound/SoundSupport.h"

using tavw::SoundInfo;
using tavw::Wave_Tone;

namespace {

// Builds a one-room game in memory, writes it to its own temporary folder and plays it. Sounds
// have to be added before Run, which writes the file; the folder lasts as long as this object, so
// tests can put loose files next to the game.
struct SoundGame {
    game::Game g;
    game::TempDir dir;
    int32_t room = -1;

    // The default of 1000 makes a frame 1 ms, which keeps tests short when they do not depend on
    // timing.
    explicit SoundGame(int32_t speed = 1000) {
        room = g.Room("r", {});
        g.w.Section<tavw::RoomSection>().rooms[size_t(room)]->speed = speed;
    }
    // Returns the index in the sound table, so the first sound added is 0. An empty wave adds no
    // wave entry and leaves audoIndex as the caller set it.
    int32_t Sound(SoundInfo s, std::vector<uint8_t> wave = Wave_Tone(440, 1.0)) {
        if (!wave.empty()) s.audoIndex = g.w.Section<tavw::WaveSection>().Add(std::move(wave));
        return g.w.Section<tavw::SoundSection>().Add(s);
    }
    // Plays the game in this process; check(frame) runs before each frame until it answers false.
    game::Played Run(std::function<bool(int)> check, std::vector<std::string> options = {}, int frames = 60) {
        std::string file = g.Write(dir.path);
        bool more = true;
        return game::Play(file, options, [&](int frame) {
            // Once check has answered false it is not called again, even if another frame comes
            // before the loop notices run_flag. Checks can therefore end a test without guarding
            // against a repeat.
            if (more) more = check(frame);
            if (!more) run_flag = 0;
        }, frames);
    }
};

SoundInfo Named(const std::string& name, int32_t kind = 0, const std::string& file = "") {
    SoundInfo s;
    s.name = name;
    s.kind = kind;
    s.fileName = file.empty() ? name + ".wav" : file;
    return s;
}

ALint State(ALuint source) {
    // Zero is none of the OpenAL source states, so a query that fails does not look like a playing
    // or stopped source.
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

TEST(ClassicSound, TableFromTheGameFileAndSoundsAddedAtRunTime) {
    SoundGame game;
    for (int i = 0; i < 5; ++i) {
        SoundInfo s = Named("snd_" + std::to_string(i));
        // Index 2 becomes a hole: it still counts towards the five entries and keeps its
        // neighbours' indices, but does not exist.
        s.present = i != 2;
        game.Sound(s);
    }
    snd::WriteFile(game.dir.path + "/extra.wav", Wave_Tone(220, 0.2));
    std::filesystem::create_directories(game.dir.path + "/music");
    // Three bytes are no real music, which does not matter because this sound is added without
    // preloading.
    snd::WriteFile(game.dir.path + "/music/theme.mp3", {1, 2, 3});
    game.Run([&](int) {
        EXPECT_EQ(Sound_Count(), 5);
        EXPECT_FALSE(Sound_Exists(2));
        // The name is an allocated string that the caller has to free with MEM_FREE, even when it
        // is the "<undefined>" of a hole.
        char* name = Sound_GetName(2);
        EXPECT_STREQ(name, "<undefined>");
        MEM_FREE(name);
        EXPECT_EQ(Sound_FindByName("snd_3"), 3);
        // The lookup is case-sensitive, so the upper-case spelling finds nothing.
        EXPECT_EQ(Sound_FindByName("SND_3"), -1);
        // New sounds go at the end of the table: after 0 to 4 comes 5, and the hole at 2 is not
        // reused.
        EXPECT_EQ(Sound_Add("extra.wav", 0, true), 5);
        // A backslash in the path is accepted as a folder separator. The entry keeps just the
        // file's own name, and its made-up sound name carries the index 6.
        EXPECT_EQ(Sound_Add("music\\theme.mp3", 1, false), 6);
        name = Sound_GetName(6);
        EXPECT_STREQ(name, "__newsound6");
        MEM_FREE(name);
        EXPECT_STREQ(Sound_Get(6)->fileName, "theme.mp3");
        EXPECT_STREQ(Sound_Get(6)->extension, ".mp3");
        EXPECT_EQ(Sound_Get(6)->hardwareId, -1);  // not preloaded
        // A missing file still takes its slot: present, but cleared.
        EXPECT_EQ(Sound_Add("missing.wav", 0, true), -1);
        // Five from the game file and three added, the failed one included. The caller got -1 for
        // it, yet index 7 is used up.
        EXPECT_EQ(Sound_Count(), 8);
        EXPECT_TRUE(Sound_Exists(7));
        EXPECT_EQ(Sound_Get(7)->kind, -1);
        // Index 8 is one past the end. Replacing needs an existing entry and does not grow the
        // table.
        EXPECT_FALSE(Sound_Replace(8, "extra.wav", 0, true));
        EXPECT_TRUE(Sound_Replace(0, "extra.wav", 3, true));
        // Kind 3 is music without a sample, even with data.
        const HardwareSoundSlot* slot = Sound_HardwareSlot(Sound_Get(0)->hardwareId);
        EXPECT_NE(slot, nullptr);
        // The expectation above does not stop the test, and the ASSERT macros cannot be used in a
        // lambda that returns a value, so a null slot has to be left by hand.
        if (!slot) return false;
        EXPECT_EQ(slot->kind, 1);
        EXPECT_EQ(slot->sample, nullptr);
        EXPECT_TRUE(Sound_Delete(1));
        // The second delete finds the entry already gone and answers false.
        EXPECT_FALSE(Sound_Delete(1));
        return false;
    });
}

TEST(ClassicSound, FivePlaysOfOneSampleCycleItsFourSources) {
    SoundGame game;
    game.Sound(Named("beep"));
    game.Run([&](int) {
        CSound* s = Sound_Get(0);
        // GetHardwareId is called before the test reads hardwareId directly, so that the field
        // names a live slot.
        const HardwareSoundSlot* slot = Sound_HardwareSlot(s->GetHardwareId());
        EXPECT_TRUE(slot && slot->sample);
        if (!slot || !slot->sample) return false;
        SoundSample* sample = slot->sample;
        std::vector<int32_t> used;
        for (int i = 0; i < 5; ++i) {
            // Noted before the play, so the list holds the source that each play is about to take.
            // The fifth play wraps round and takes source 0 again.
            used.push_back(sample->nextSource);
            Sound_Play(s->fileName, s->hardwareId, false);
        }
        EXPECT_EQ(used, (std::vector<int32_t>{0, 1, 2, 3, 0}));
        // The tone lasts a second and the five plays follow one another at once, so all four
        // sources are still sounding.
        for (ALuint src : sample->sources) EXPECT_EQ(State(src), AL_PLAYING);
        EXPECT_TRUE(Sound_IsPlaying(s->fileName, s->hardwareId));
        // One stop has to silence all four sources, since IsPlaying would still answer true if one
        // were left running.
        Sound_Stop(s->fileName, s->hardwareId);
        EXPECT_FALSE(Sound_IsPlaying(s->fileName, s->hardwareId));
        // The master volume scales the gain given to OpenAL, never the sample's own volume.
        Sound_SetMasterVolume(2.0f);
        // Five plays have moved the counter from 0 round to 1, so this sixth one uses sources[1],
        // the source whose gain is read below. The gain is the master volume 2.0 times the
        // sample's 1.0.
        Sound_Play(s->fileName, s->hardwareId, true);
        ALfloat gain = 0;
        alGetSourcef(sample->sources[1], AL_GAIN, &gain);
        EXPECT_FLOAT_EQ(gain, 2.0f);
        EXPECT_FLOAT_EQ(sample->volume, 1.0f);
        return false;
    });
}

TEST(ClassicSound, SoundsThatComeAndGoGiveTheirSlotsBack) {
    SoundGame game;
    game.Sound(Named("beep"));
    game.Run([&](int) {
        CSound* s = Sound_Get(0);
        // Every re-creation, discard and replacement gives the old slot back, so a game that
        // cycles sounds all run long never runs out of sources.
        for (int i = 0; i < 300; ++i) {
            // Creating again without a discard is the case that could leave an old slot behind;
            // every third pass discards first, so both paths are mixed.
            s->CreateHardwareSound();
            Sound_Play(s->fileName, s->hardwareId, false);
            if (i % 3 == 0) s->Discard();
        }
        // 300 creations with a lost slot each would push this count far past 2.
        EXPECT_LE(Sound_HardwareSlotCount(), 2);
        s->GetHardwareId();
        Sound_Play(s->fileName, s->hardwareId, false);
        EXPECT_TRUE(Sound_IsPlaying(s->fileName, s->hardwareId));
        return false;
    });
}

TEST(ClassicSound, AFadeStepsOncePerFrameAtTheRoomSpeed) {
    SoundGame game(60);
    game.Sound(Named("beep"));
    std::vector<float> volumes;
    // Fetched in frame 0 and read in the later frames, so the sound must not be re-created while
    // the fade runs.
    SoundSample* sample = nullptr;
    game.Run([&](int frame) {
        if (frame == 0) {
            CSound* s = Sound_Get(0);
            sample = Sound_HardwareSlot(s->GetHardwareId())->sample;
            Sound_Play(s->fileName, s->hardwareId, true);
            // 100 ms at 60 frames a second: steps of 16 ms, six of them.
            Sound_SetHardwareVolume(s->hardwareId, 0.0, 100);
            return true;
        }
        // The check runs before its frame, so frame 1 sees the result of the single step taken in
        // frame 0. Frames 1 to 8 give the eight values.
        volumes.push_back(sample->volume);
        return frame < 8;
    });
    ASSERT_EQ(volumes.size(), 8u);
    // Each step takes off a sixth: 0.833, 0.667, 0.5, 0.333, 0.167, 0. The last two values show
    // that the volume stays at 0 once the fade is over.
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(volumes[size_t(i)], i < 6 ? 1.0 - (i + 1) / 6.0 : 0.0, 1e-5) << i;
}

TEST(ClassicSound, FadeStepsHaveAFloorOfOneMillisecond) {
    // At room speed 1000 a frame is 1 ms; above it the step would be 0 ms.
    for (int32_t speed : {1000, 5000}) {
        SoundGame game(speed);
        game.Sound(Named("beep"));
        game.Run([&](int) {
            CSound* s = Sound_Get(0);
            Sound_SetHardwareVolume(s->GetHardwareId(), 0.5, 20);
            // At 5000 frames a second, 1000 / 5000 is 0 in whole milliseconds. With the floor of 1
            // ms, 20 ms makes 20 steps at both speeds.
            EXPECT_EQ(Sound_HardwareSlot(s->hardwareId)->sample->fadeSteps, 20) << speed;
            return false;
        });
    }
}

TEST(ClassicSound, MusicNamesGoToTheMusicTrack) {
    // The last three characters of a MIDI name are replaced by "mp3". That turns "intro.mid" into
    // "intro.mp3", but "theme.midi" keeps the m of its extension and becomes "theme.mmp3". The
    // extension needs its dot and lower case to count as music.
    struct Row {
        const char* name;
        const char* opened;  // null: not music, no command
    } rows[] = {{"intro.mid", "intro.mp3"}, {"theme.midi", "theme.mmp3"}, {"song.mp3", "song.mp3"},
                {"SONG.MP3", nullptr},      {"mp3", nullptr},             {"beep.wav", nullptr}};
    SoundGame game;
    game.Sound(Named("beep"));
    game.Run([&](int) {
        for (const Row& r : rows) {
            // A recorder for each row keeps the first command of a row at index 0.
            snd::MciRecorder mci;
            Sound_Play(r.name, 0, false);
            if (!r.opened) {
                EXPECT_TRUE(mci.commands.empty()) << r.name;
                continue;
            }
            EXPECT_FALSE(mci.commands.empty()) << r.name;
            if (mci.commands.empty()) continue;
            const std::string open = mci.commands[0];
            EXPECT_EQ(open.substr(0, 6), "open \"") << r.name;
            // The number after MediaFile is left open, because it grows with each track opened.
            EXPECT_NE(open.find(std::string("/") + r.opened + "\" type mpegvideo alias MediaFile"), std::string::npos) << open;
            // Ends this track before the next row, whose first recorded command would otherwise
            // belong to stopping the old one.
            Sound_Stop(r.name, 0);
        }
        return false;
    });
}

TEST(ClassicSound, EachMusicPlayOpensTheNextAliasAfterStoppingTheLast) {
    SoundGame game;
    ASSERT_TRUE(snd::WriteMp3(game.dir.path + "/one.mp3", 330, 0.5));
    std::string console;
    game.Run([&](int) {
        snd::MciRecorder mci;
        const std::string path = game.dir.path + "/one.mp3";
        // Music is found by its name, so the hardware id can be -1. The loop flag becomes the
        // "repeat" of the play command.
        Sound_Play("one.mp3", -1, true);
        EXPECT_TRUE(Sound_IsPlaying("one.mp3", -1));
        // The old track is rewound and stopped before the new open is tried, so a missing file
        // still silences it. The failed open uses up alias 2, and the format, seek and play
        // commands are sent regardless.
        Sound_Play("two.mp3", -1, false);  // no such file
        EXPECT_FALSE(Sound_IsPlaying("two.mp3", -1));
        const std::string two = game.dir.path + "/two.mp3";
        EXPECT_EQ(mci.commands, (std::vector<std::string>{
                                    "open \"" + path + "\" type mpegvideo alias MediaFile1",
                                    "set MediaFile1 time format milliseconds", "set MediaFile1 seek exactly on",
                                    "play MediaFile1 repeat", "status MediaFile1 mode", "seek MediaFile1 to start",
                                    "stop MediaFile1", "open \"" + two + "\" type mpegvideo alias MediaFile2",
                                    "set MediaFile2 time format milliseconds", "set MediaFile2 seek exactly on",
                                    "play MediaFile2", "status MediaFile2 mode"}));
        return false;
    });
}

TEST(ClassicSound, MusicErrorsAndRefusedNamesAreReported) {
    SoundGame game;
    game::Played p = game.Run([&](int) {
        snd::MciRecorder mci;
        // A quote would end the quoted path and let the name add commands of its own.
        Sound_Play("x\" type waveaudio alias y.mp3", -1, false);
        // rfind with position 0 gives 0 only when the text starts with "open", so this says that
        // no open command went out for the refused name.
        for (const std::string& c : mci.commands) EXPECT_NE(c.rfind("open", 0), 0u) << c;
        // A name outside the game's folder is refused like every game path.
        Sound_Play("/etc/x.mp3", -1, false);
        Sound_Play("../x.mp3", -1, false);
        for (const std::string& c : mci.commands) EXPECT_NE(c.rfind("open", 0), 0u) << c;
        Sound_Play("gone.mp3", -1, false);
        return false;
    });
    const std::string gone = game.dir.path + "/gone.mp3";
    // Refused names are reported as they were given. gone.mp3 passes the name check, so it appears
    // with its full path, and each later step adds its own error because the device was never
    // opened.
    for (const std::string& line : std::vector<std::string>{
             "error opening mp3 file x\" type waveaudio alias y.mp3 - The specified file cannot be found.",
          "error opening mp3 file /etc/x.mp3 - The specified file cannot be found.",
          "error opening mp3 file " + gone + " - The specified file cannot be found.",
          "error opening set file time format for " + gone +
              " - The specified device is not open or is not recognized.",
          "error opening set file seek exactly for " + gone +
              " - The specified device is not open or is not recognized.",
          "error playing file for " + gone + " - The specified device is not open or is not recognized."})
        EXPECT_NE(p.trace.find(line + "\n"), std::string::npos) << line << "\n" << p.trace;
}

TEST(ClassicSound, WaveImagesAreCheckedBeforeFreealutSeesThem) {
    using Bytes = std::vector<uint8_t>;
    // Takes the image by value, so each row damages its own copy and good stays intact. Bytes are
    // written lowest first, as RIFF files store them.
    auto put32 = [](Bytes b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
        return b;
    };
    auto put16 = [](Bytes b, size_t at, uint16_t v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
        return b;
    };
    // The rows use the image size as a too large length. The RIFF size leaves out its own first 8
    // bytes, so the full size claims 8 too many; the data size leaves out the 44 header bytes as
    // well and claims 44 too many.
    const Bytes good = Wave_Tone(440, 0.05);
    // Offsets in the writer's image: 4 RIFF size, 16 fmt size, 20 format, 22 channels,
    // 24 rate, 34 bits, 36 "data", 40 data size.
    struct Row {
        const char* what;
        Bytes image;
        bool playable;
        std::string why;  // what the check says of one that is not
    } rows[] = {
        {"16-bit mono", good, true, ""},
        {"8-bit stereo", Wave_Tone(440, 0.05, 22050, 2, 8), true, ""},
        {"empty", {}, false, "it is not a RIFF WAVE file"},
        {"short header", Bytes(good.begin(), good.begin() + 20), false,
         "the wave is cut short: its header gives more bytes than the file has"},
        {"not RIFF", put32(good, 0, 0x46464952 + 1), false, "it is not a RIFF WAVE file"},
        {"RIFF size past the image", put32(good, 4, uint32_t(good.size())), false,
         "the wave is cut short: its header gives more bytes than the file has"},
        {"format chunk past the image", put32(good, 16, 0x7FFFFFF0), false,
         "the wave is cut short: a chunk runs past the end of the file"},
        {"data chunk past the image", put32(good, 40, uint32_t(good.size())), false,
         "the wave is cut short: a chunk runs past the end of the file"},
        {"float samples", put16(good, 20, 3), false, "only 8- and 16-bit PCM waves play"},
        {"three channels", put16(good, 22, 3), false, "only waves of 1 or 2 channels play"},
        {"rate 0", put32(good, 24, 0), false, "its sample rate is 0"},
        {"24-bit", put16(good, 34, 24), false, "only 8- and 16-bit PCM waves play"},
        {"no data chunk", put32(good, 36, 0x61746164 + 1), false, "it has no data chunk"},
    };
    SoundGame game;
    game::Played p = game.Run([&](int) {
        for (const Row& r : rows) {
            // Stays null for a playable wave, which the comparison below turns into the empty text
            // of the table.
            const char* why = nullptr;
            EXPECT_EQ(Sound_IsPlayableWave(r.image.data(), int64_t(r.image.size()), &why), r.playable) << r.what;
            EXPECT_EQ(why ? std::string(why) : std::string(), r.why) << r.what;
            // The loader must come to the same verdict as the check: a sample for each playable
            // image and null for the others.
            SoundSample* s = Sound_GetHardware()->Load(r.image.data(), int32_t(r.image.size()));
            EXPECT_EQ(s != nullptr, r.playable) << r.what;
            if (s) {
                const int32_t id = Sound_TakeHardwareSlot(0);
                // The sample is put into a fresh slot and given up together with it, rather than
                // freed directly. The lookup hands out a const slot, hence the cast.
                const_cast<HardwareSoundSlot*>(Sound_HardwareSlot(id))->sample = s;
                Sound_FreeHardwareSlot(id);
            }
        }
        return false;
    });
    // A refused image still leaves an error line in the trace, with the code in hexadecimal and
    // decimal: 0x211 is 529.
    EXPECT_NE(p.trace.find("ALUT error on load 00000211(529) : "), std::string::npos) << p.trace;
}

TEST(ClassicSound, NoAudioMakesNoSoundCallAndAnswersOff) {
    SoundGame game;
    game.Sound(Named("beep"));
    game.Run([&](int) {
        snd::MciRecorder mci;
        EXPECT_FALSE(Sound_HasDevice());
        CSound* s = Sound_Get(0);
        // Even without audio the sound gets a slot, only with no sample in it, so code that uses a
        // slot has to allow for a null sample.
        EXPECT_EQ(Sound_HardwareSlot(s->GetHardwareId())->sample, nullptr);
        Sound_Play("song.mp3", -1, false);
        Sound_Play(s->fileName, s->hardwareId, false);
        EXPECT_FALSE(Sound_IsPlaying(s->fileName, s->hardwareId));
        // Covers the music play above: with audio off its name is not even turned into an open
        // command.
        EXPECT_TRUE(mci.commands.empty());
        return false;
    }, {"-noaudio"});
}

}  // namespace
