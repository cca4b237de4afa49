// Games that play sounds by name, packed by tavpack from a description and run by the player
// program on both executors, with the new-audio flag off and on; the same games under
// -noaudio; and hostile sound chunks, which the player refuses (this program runs under the
// sanitizers, so a finding fails it).
#include "tests/Sound/SoundSupport.h"

namespace {

class SoundGamePlay : public play::PlayTest {
protected:
    // Packs the description with tavpack; answers the game file.
    std::string Pack(const std::string& text) {
        const std::string desc = dir.path + "/game.txt", out = dir.path + "/game.win";
        std::ofstream(desc) << text;
        std::string log;
        EXPECT_EQ(play::RunCapture({TAV_BINARY_DIR "/tavpack", desc, "-o", out}, &log), 0) << log;
        return out;
    }
    play::Lines Play(const std::string& game, std::vector<std::string> options) {
        play::Player p;
        EXPECT_TRUE(p.Start(game, options, home.path, dir.path));
        EXPECT_EQ(p.Finish(play::kStartSeconds), 0) << p.Output() << p.Errors();
        const std::string errors = p.Errors();
        EXPECT_EQ(errors.find("ERROR: AddressSanitizer"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
        return p.GameLines();
    }
};

// Both systems in one game: the classic calls answer while the flag is off, the audio calls
// while it is on, and each answers its off values otherwise. Speed 30: 30 frames are a second.
std::string Description(bool useAudio) {
    return std::string(R"desc([general]
name = SoundNames
room_order = 0

[options]
use_audio = )desc") + (useAudio ? "1" : "0") + R"desc(

[sound snd_blip]
tone = 880 0.1
file = "blip.wav"
volume = 0.8

[sound snd_hum]
tone = 220 0.2 22050 2 8
file = "hum.wav"

[sound snd_tune]
kind = 1
file = "tune.mp3"

[script report]
show_debug_message(argument0 + ":")
show_debug_message(argument1)

[object player]
event_source = 0 0 "t = 0; report(\"blip index\", snd_blip); report(\"hum index\", snd_hum); sound_play(snd_blip); report(\"blip playing\", sound_isplaying(snd_blip)); sound_loop(snd_hum); v = audio_play_sound(snd_blip, 1, 0); report(\"voice\", v); report(\"voice playing\", audio_is_playing(v)); l = audio_play_sound(snd_hum, 1, 1); report(\"tune type\", audio_get_type(snd_tune)); report(\"blip length\", audio_sound_length(snd_blip)); report(\"emitter\", audio_emitter_create())"
event_source = 3 0 "t += 1; if (t == 30) { report(\"blip still playing\", sound_isplaying(snd_blip)); report(\"hum still playing\", sound_isplaying(snd_hum)); report(\"voice still playing\", audio_is_playing(v)); report(\"loop still playing\", audio_is_playing(l)); sound_stop(snd_hum); audio_stop_sound(snd_hum); report(\"hum after stop\", sound_isplaying(snd_hum)); report(\"loop after stop\", audio_is_playing(l)); game_end() }"

[room r]
speed = 30
instance = 0 0 0 100001
)desc";
}

std::vector<std::string> NoAudioLines() {
    auto missing = [](const std::string& event) {
        return std::vector<std::string>{"ERROR!!! :: ERROR in", "action number 1", event, "for object player: ", "",
                                        "Sound does not exist."};
    };
    std::vector<std::string> lines = {"blip index: 0", "hum index: 1"};
    for (auto part : {missing("of Create Event"), {"blip playing: 0"}, missing("of Create Event"),
                      {"voice: -1", "voice playing: 0", "tune type: -1", "blip length: -1", "emitter: -1",
                       "blip still playing: 0", "hum still playing: 0", "voice still playing: 0",
                       "loop still playing: 0"},
                      missing("of  Step Event0"), {"hum after stop: 0", "loop after stop: 0"}})
        lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

TEST_F(SoundGamePlay, SoundsByNameWithEitherSystemOnBothExecutors) {
    struct Row {
        bool useAudio;
        std::vector<std::string> options;
        std::vector<std::string> expected;
    } rows[] = {
        {false,
         {},
         {"blip index: 0", "hum index: 1", "blip playing: 1", "voice: -1", "voice playing: 0", "tune type: -1",
          "blip length: -1", "emitter: -1", "blip still playing: 0", "hum still playing: 1", "voice still playing: 0",
          "loop still playing: 0", "hum after stop: 0", "loop after stop: 0"}},
        {true,
         {},
         {"blip index: 0", "hum index: 1", "blip playing: 0", "voice: 200000", "voice playing: 1", "tune type: 1",
          "blip length: 0.1", "emitter: 0", "blip still playing: 0", "hum still playing: 0",
          "voice still playing: 0", "loop still playing: 1", "hum after stop: 0", "loop after stop: 0"}},
        // Under -noaudio the audio flag is cleared: the audio calls answer their off values and
        // the classic calls meet an empty table.
        {true, {"-noaudio"}, NoAudioLines()},
    };
    // A message the game shows would wait for a person: nobody answers it here.
    setenv("TAV_NO_DIALOGS", "1", 1);
    for (const Row& r : rows) {
        const std::string game = Pack(Description(r.useAudio));
        for (const char* executor : {"", "-oldexec"}) {
            std::vector<std::string> options = r.options;
            if (*executor) options.push_back(executor);
            EXPECT_EQ(Play(game, options), r.expected) << "flag " << r.useAudio << " " << executor;
        }
    }
    unsetenv("TAV_NO_DIALOGS");
}

TEST_F(SoundGamePlay, WithoutASoundDeviceTheGameRunsSilent) {
    const std::string game = Pack(Description(false));
    const std::string old = std::getenv("ALSOFT_DRIVERS") ? std::getenv("ALSOFT_DRIVERS") : "";
    setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
    const play::Lines lines = Play(game, {});
    setenv("ALSOFT_DRIVERS", old.c_str(), 1);
    EXPECT_EQ(lines, (play::Lines{"blip index: 0", "hum index: 1", "blip playing: 0", "voice: -1", "voice playing: 0",
                                  "tune type: -1", "blip length: -1", "emitter: -1", "blip still playing: 0",
                                  "hum still playing: 0", "voice still playing: 0", "loop still playing: 0",
                                  "hum after stop: 0", "loop after stop: 0"}));
}

// A sound whose wave cannot be made into a sample is named, with its file and the reason,
// once when the game loads it. In the classic system: at preparation for a preloaded sound, at
// its first play for one that is not, when sound_add reads it, each right after the library's
// own line. In the audio system, whose buffers are all made at preparation: at preparation.
// The packer refuses such waves in a description, so the game is written with the writer's
// library, which takes any bytes.
TEST_F(SoundGamePlay, ASoundThatCannotBeLoadedIsNamedOnceWithItsReason) {
    const std::vector<uint8_t> wave = tavw::Wave_Tone(440, 0.1);
    const std::vector<uint8_t> cut(wave.begin(), wave.begin() + std::ptrdiff_t(wave.size() / 2));
    std::vector<uint8_t> deep = wave;
    deep[34] = 24;  // 24 bits a sample: a whole wave the library cannot play
    const std::string text = "not a wave";
    std::ofstream(dir.path + "/text.wav", std::ios::binary) << text;
    const std::string classic =
        "sound_play(snd_good); sound_play(snd_cut); sound_play(snd_lazy); sound_play(snd_lazy); "
        "a = sound_add(\"text.wav\", 0, 1); sound_play(a); sound_play(a); "
        "show_debug_message(\"good plays: \" + string(sound_isplaying(snd_good))); "
        "show_debug_message(\"cut plays: \" + string(sound_isplaying(snd_cut))); game_end()";
    const std::string audio =
        "v = audio_play_sound(snd_good, 1, 0); show_debug_message(\"good plays: \" + string(audio_is_playing(v))); "
        "game_end()";
    const std::string library = "ALUT error on load 00000211(529) : The sound data was corrupt or truncated";
    const auto named = [&](const std::string& sound, const std::string& file, const std::string& why) {
        return "Cannot load the sound \"" + sound + "\" (" + file + "): " + why + "; it plays silent";
    };
    const std::string cutLine = named("snd_cut", "cut.wav", "the wave is cut short: its header gives more bytes than the file has");
    const std::string deepLine = named("snd_lazy", "deep.wav", "only 8- and 16-bit PCM waves play");
    struct Row {
        std::string line;
        bool beforeStart;  // said while the game is prepared
    };
    const struct {
        bool useAudio;
        std::vector<Row> rows;
        std::vector<std::string> plays;  // lines of the game that show what plays
    } systems[] = {
        {false,
         {{cutLine, true}, {deepLine, false}, {named("__newsound3", "text.wav", "it is not a RIFF WAVE file"), false}},
         {"good plays: 1", "cut plays: 0"}},
        {true, {{cutLine, true}, {deepLine, true}}, {"good plays: 1"}},
    };
    setenv("TAV_NO_DIALOGS", "1", 1);  // an unexpected error box would wait for a person
    for (const auto& sys : systems) {
        game::Game g;
        g.Options().useAudio = sys.useAudio;
        const auto sound = [&](const std::string& name, const std::string& file, std::vector<uint8_t> bytes, bool preload) {
            tavw::SoundInfo s;
            s.name = name;
            s.fileName = file;
            s.preload = preload;
            s.audoIndex = g.w.Section<tavw::WaveSection>().Add(std::move(bytes));
            g.w.Section<tavw::SoundSection>().Add(s);
        };
        sound("snd_good", "good.wav", wave, true);
        sound("snd_cut", "cut.wav", cut, true);
        sound("snd_lazy", "deep.wav", deep, false);
        g.Object("o", {game::Ev(0, 0, "show_debug_message(\"started\"); " + (sys.useAudio ? audio : classic))});
        g.Room("r", {{0, 0, 0, ""}});
        const std::string game = g.Write(dir.path, sys.useAudio ? "audio.win" : "classic.win");
        for (const char* executor : {"", "-oldexec"}) {
            SCOPED_TRACE(std::string(sys.useAudio ? "audio " : "classic ") + (*executor ? executor : "vm"));
            play::Player p;
            ASSERT_TRUE(p.Start(game, *executor ? std::vector<std::string>{executor} : std::vector<std::string>{},
                                home.path, dir.path));
            EXPECT_EQ(p.Finish(play::kStartSeconds), 0) << p.Output() << p.Errors();
            const std::string out = "\n" + p.Output();
            const auto count = [&](const std::string& line) {
                size_t n = 0;
                for (size_t at = out.find("\n" + line + "\n"); at != std::string::npos;
                     at = out.find("\n" + line + "\n", at + 1))
                    ++n;
                return n;
            };
            for (const Row& r : sys.rows) {
                SCOPED_TRACE(r.line);
                EXPECT_EQ(count(r.line), 1u) << p.Output();
                EXPECT_EQ(out.find(r.line) < out.find("\nstarted\n"), r.beforeStart);
                // The classic system keeps the library's own line, right before.
                if (!sys.useAudio) EXPECT_NE(out.find(library + "\n" + r.line + "\n"), std::string::npos);
            }
            EXPECT_EQ(count(library), sys.useAudio ? 0u : sys.rows.size()) << p.Output();
            EXPECT_EQ(out.find("\"snd_good\""), std::string::npos) << p.Output();
            // The sound that loaded plays; one that did not is silent.
            for (const std::string& line : sys.plays) EXPECT_EQ(count(line), 1u) << p.Output();
        }
    }
    unsetenv("TAV_NO_DIALOGS");
}

TEST_F(SoundGamePlay, HostileSoundChunksAreRefused) {
    using tavw::SoundInfo;
    struct Row {
        const char* what;
        std::function<void(tavw::GameWriter&)> spoil;
        const char* chunk;  // the chunk the refusal names
    } rows[] = {
        {"a file name offset past the end",
         [](tavw::GameWriter& w) { w.Section<tavw::SoundSection>().sounds[0].fileNameWord = 0x7FFFFFF0u; }, "SOND"},
        {"a WAV length past the end",
         [](tavw::GameWriter& w) { w.Section<tavw::WaveSection>().waves[0].lengthWord = 0x7FFFFFF0; }, "AUDO"},
        {"a negative WAV length", [](tavw::GameWriter& w) { w.Section<tavw::WaveSection>().waves[0].lengthWord = -8; },
         "AUDO"},
        {"a sound count past the chunk", [](tavw::GameWriter& w) {
             std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0x0F};
             w.AddRawChunk("SOND", bytes);
         }, "SOND"},
    };
    for (bool useAudio : {false, true}) {
        for (const Row& r : rows) {
            game::Game g;
            g.Options().useAudio = useAudio;
            g.Room("r", {});
            SoundInfo s;
            s.audoIndex = g.w.Section<tavw::WaveSection>().Add(tavw::Wave_Tone(440, 0.1));
            if (std::string(r.what) != "a sound count past the chunk") g.w.Section<tavw::SoundSection>().Add(s);
            r.spoil(g.w);
            const std::string file = g.Write(dir.path, "hostile.win");
            game::Played p = game::Play(file);
            EXPECT_NE(p.rc, 0) << r.what;
            const std::string why = std::string("the ") + r.chunk + " chunk at offset " +
                                    std::to_string(g.w.ChunkDataOffset(r.chunk) - 8) + " is damaged";
            EXPECT_EQ(p.shown, std::vector<std::string>{"Failed to load the game \"" + file + "\": " + why}) << r.what << p.trace;
        }
    }
}

}  // namespace
