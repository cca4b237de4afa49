// What the player program really sounds like: games run on OpenAL Soft's wave writer, whose
// file is read back with libsndfile and measured. Times are taken from the recording itself
// (the moment a sound starts), so a slow machine only stretches the frames around them.
#include "tests/Sound/SoundSupport.h"

namespace {

class WaveWriter : public play::PlayTest {
protected:
    snd::WaveRun Run(game::Game& g, std::vector<std::string> options = {}) {
        const std::string file = g.Write(dir.path);
        snd::WaveRun run = snd::PlayOnWaveWriter(file, dir.path, home.path, options);
        EXPECT_EQ(run.rc, 0) << run.output;
        EXPECT_GT(run.recording.rate, 0);
        return run;
    }
    // A room of speed 30 whose one instance runs code at the frames given.
    static void Timeline(game::Game& g, bool useAudio, const std::string& create,
                         const std::vector<std::pair<int, std::string>>& at) {
        g.Options().useAudio = useAudio;
        std::string step = "t += 1;";
        for (const auto& [frame, code] : at) step += " if (t == " + std::to_string(frame) + ") { " + code + " }";
        const int32_t o = g.Object("player", {game::Ev(0, 0, "t = 0; " + create), game::Ev(3, 0, step)});
        const int32_t r = g.Room("r", {{0, 0, o, ""}});
        g.w.Section<tavw::RoomSection>().rooms[size_t(r)]->speed = 30;
    }
    static int32_t Tone(game::Game& g, const std::string& name, double frequency, double seconds, double amplitude) {
        tavw::SoundInfo s;
        s.name = name;
        s.fileName = name + ".wav";
        s.audoIndex = g.w.Section<tavw::WaveSection>().Add(tavw::Wave_Tone(frequency, seconds, 44100, 1, 16, amplitude));
        return g.w.Section<tavw::SoundSection>().Add(s);
    }
};

// OpenAL Soft's stereo mix gives a mono source straight ahead a gain of 0.5956 on each channel
// (measured with this library), so a full-volume sine of this amplitude mixes down to this
// level (its RMS is amplitude / sqrt(2)).
double CentredLevel(double amplitude) { return amplitude / std::sqrt(2.0) * 0.5956; }

TEST_F(WaveWriter, AToneFromTheGameFileSoundsAtItsFrequencyAndLevel) {
    game::Game g;
    Tone(g, "snd_a", 440, 3.0, 0.5);
    Timeline(g, false, "sound_loop(snd_a)", {{30, "game_end()"}});
    const snd::Recording rec = Run(g).recording;
    const double on = rec.Onset(0.01);
    ASSERT_GE(on, 0) << "silent";
    EXPECT_NEAR(rec.Frequency(on + 0.1, on + 0.6), 440, 2);
    EXPECT_NEAR(rec.Level(on + 0.1, on + 0.6), CentredLevel(0.5), 0.005);
}

TEST_F(WaveWriter, VolumeAndFadeChangeTheLevelOverTheExpectedFrames) {
    game::Game g;
    Tone(g, "snd_a", 300, 10.0, 0.5);
    // A second at full volume, a second at half, then a fade to silence over 30 frames. The
    // game prints the time of the frames that matter: a loaded machine may run them slower.
    Timeline(g, false, "sound_loop(snd_a)",
             {{30, "sound_volume(snd_a, 0.5); show_debug_message(current_time)"},
              {60, "sound_fade(snd_a, 0, 1000); show_debug_message(current_time)"},
              {90, "show_debug_message(current_time)"},
              {120, "game_end()"}});
    const snd::WaveRun run = Run(g);
    ASSERT_EQ(run.lines.size(), 3u) << run.output;
    const double halfFrames = (std::stod(run.lines[1]) - std::stod(run.lines[0])) / 1000.0;
    const double fadeFrames = (std::stod(run.lines[2]) - std::stod(run.lines[1])) / 1000.0;
    const snd::Recording& rec = run.recording;
    const double on = rec.Onset(0.01);
    ASSERT_GE(on, 0) << "silent";
    const double full = rec.Level(on + 0.1, on + 0.5);
    EXPECT_NEAR(full, CentredLevel(0.5), 0.005);
    // The change to half volume, then the start and the end of the fade, found in the sound.
    auto firstBelow = [&](double level, double from) {
        for (double t = from; t + 0.05 < rec.Seconds(); t += 0.01)
            if (rec.Level(t, t + 0.05) < level) return t;
        return -1.0;
    };
    const double half = firstBelow(0.75 * full, on);
    ASSERT_GT(half, on + 0.5);
    EXPECT_NEAR(rec.Level(half + 0.1, half + 0.5), full / 2, 0.01);
    // From 90 % to 10 % of the half level is 80 % of the fade's frames.
    const double fadeStart = firstBelow(0.45 * full, half + 0.1);
    const double nearlySilent = firstBelow(0.05 * full, fadeStart);
    ASSERT_GT(fadeStart, half + 0.5);
    ASSERT_GT(nearlySilent, fadeStart);
    // The levels are found a few fade steps after the frame that changed them: four frames of
    // slack (however long this run's frames were) and the 50 ms of a measuring window.
    const double slack = 4 * std::max(halfFrames, fadeFrames) / 30 + 0.05;
    EXPECT_NEAR(fadeStart - half, halfFrames, slack);
    EXPECT_NEAR(nearlySilent - fadeStart, 0.8 * fadeFrames, slack);
    // Half-way through the fade the level is near half of the half volume.
    const double middle = (fadeStart + nearlySilent) / 2;
    EXPECT_NEAR(rec.Level(middle - 0.05, middle + 0.05), full / 4, 0.015);
    EXPECT_LT(rec.Level(nearlySilent + 0.2, nearlySilent + 0.5), 0.002);
}

TEST_F(WaveWriter, MusicLoopsUntilItIsStopped) {
    game::Game g;
    ASSERT_TRUE(snd::WriteMp3(dir.path + "/loop.mp3", 523.25, 0.4));
    tavw::SoundInfo music;
    music.name = "snd_music";
    music.kind = 1;
    music.fileName = "loop.mp3";
    g.w.Section<tavw::SoundSection>().Add(music);
    // A second in which the game's own thread does nothing but wait: the music goes on.
    Timeline(g, true, "audio_play_music(snd_music, 1)",
             {{15, "sleep(1000)"}, {60, "audio_stop_music()"}, {90, "game_end()"}});
    const snd::Recording rec = Run(g).recording;
    const double on = rec.Onset(0.01);
    ASSERT_GE(on, 0) << "silent";
    EXPECT_NEAR(rec.Frequency(on + 0.05, on + 0.3), 523.25, 3);
    // Five times the file's length and more, the wait included: sounding in nearly every 50 ms
    // window (each loop may start with the encoder's few milliseconds of silence), and still at
    // the end of that time.
    int sounding = 0, windows = 0;
    for (double t = on; t < on + 2.2; t += 0.05, ++windows)
        if (rec.Level(t, t + 0.05) > 0.02) ++sounding;
    EXPECT_GE(sounding, windows * 9 / 10);
    EXPECT_GT(rec.Level(on + 1.8, on + 2.2), 0.05);
    // Stopped after three seconds: silence at the end.
    EXPECT_LT(rec.Level(rec.Seconds() - 0.4, rec.Seconds() - 0.1), 0.005);
}

TEST_F(WaveWriter, APlayFarFromTheListenerIsQuieterByTheInverseDistanceModel) {
    game::Game g;
    Tone(g, "snd_a", 400, 0.6, 0.5);
    // The listener looks along +z; both plays lie straight ahead, at the reference distance and
    // at four times it: gain 100 / (100 + 1 x (400 - 100)) = 0.25.
    Timeline(g, true, "audio_play_sound_at(snd_a, 0, 0, 100, 100, 100000, 1, 0, 1)",
             {{30, "audio_play_sound_at(snd_a, 0, 0, 400, 100, 100000, 1, 0, 1)"}, {60, "game_end()"}});
    const snd::Recording rec = Run(g).recording;
    const double near = rec.Onset(0.005);
    ASSERT_GE(near, 0) << "silent";
    const double nearLevel = rec.Level(near + 0.1, near + 0.4);
    const double far = rec.Onset(0.001, near + 0.7);
    ASSERT_GT(far, near + 0.6);
    EXPECT_NEAR(rec.Level(far + 0.1, far + 0.4) / nearLevel, 0.25, 0.02);
    EXPECT_NEAR(nearLevel, CentredLevel(0.5), 0.005);
}

}  // namespace
