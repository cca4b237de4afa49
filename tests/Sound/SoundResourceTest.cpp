// Sounds added, replaced and deleted by game code, from WAV files in the game's folder and the
// save area, played on OpenAL Soft's null device on both executors; under the new audio system
// the rows that change the classic table do nothing.
#include <filesystem>
#include <fstream>

#include "tests/Game/GameSupport.h"
#include "writer/SoundChunks.h"

namespace {

using game::Tagged;
std::string P(const std::string& expr) { return game::Tag(expr); }

// The parent folder is made first because an ofstream does not create folders: without it the
// write would fail unnoticed and the file would be absent.
void WriteWave(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::vector<uint8_t> wave = tavw::Wave_Tone(440, 2.0);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wave.data()), std::streamsize(wave.size()));
}

class SoundResources : public game::SaveAreaTest {};

TEST_F(SoundResources, SoundsFromWaveFilesAreAddedPlayedReplacedAndDeleted) {
    WriteWave(dir.path + "/beep.wav");
    WriteWave(home.path + "/TavelorinGameTest/saved.wav");
    // This file exists but lies outside both the game's folder and the save area, so adding it by
    // its full path must answer -1, just as a file that does not exist does.
    WriteWave(home.path + "/elsewhere/far.wav");
    game::Game g;
    g.Options().showErrors = false;
    // The one Create event does everything in order, so each tagged answer depends on the calls
    // before it. The replace of 99 and the second delete of s are left untagged; they are checked
    // by their messages in the trace.
    g.Object("t", {game::Ev(0, 0,
                            "s = sound_add(\"beep.wav\", 1, 0);" + P("sound_exists(s)") + P("sound_get_kind(s)") +
                                P("sound_get_preload(s)") + P("sound_add(\"nowhere.wav\", 0, 0)") +
                                P("sound_add(\"" + home.path + "/elsewhere/far.wav\", 0, 0)") +
                                // Each failed add still took its slot, left empty.
                                P("sound_add(\"saved.wav\", 0, 1) - s") + P("sound_get_kind(s + 1)") + "sound_play(s);" + P("sound_isplaying(s)") +
                                P("sound_get_kind(99)") + P("sound_get_preload(99)") + P("sound_get_name(99)") +
                                "sound_replace(99, \"beep.wav\", 0, 0);" + P("sound_replace(s, \"beep.wav\", 3, 1)") +
                                P("sound_get_kind(s)") + P("sound_replace(s, \"nowhere.wav\", 0, 0)") + P("sound_delete(s)") +
                                P("sound_exists(s)") + "sound_delete(s); sound_discard(99); sound_restore(99); game_end()")});
    g.Room("rm", {{0, 0, 0, ""}});
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended) << p.trace;
    // The sixth answer is 3: the two failed adds took s + 1 and s + 2, so saved.wav lands at s +
    // 3. The later 3 is the kind given by the replace, which the failed replace after it answers
    // with 0.
    EXPECT_EQ(Tagged(p), (std::vector<std::string>{"1", "1", "0", "-1", "-1", "3", "-1", "1", "-1", "-1", "<undefined>", "1",
                                                   "3", "0", "1", "0"}))
        << p.trace;
    // The second search starts where the first message was found, so the delete message must
    // follow it, as the calls do.
    const size_t replace = p.trace.find("\nTrying to replace non-existing sound.\n");
    EXPECT_NE(replace, std::string::npos);
    EXPECT_NE(p.trace.find("\nTrying to delete non-existing sound.\n", replace), std::string::npos);
}

TEST_F(SoundResources, UnderTheNewAudioSystemTheClassicTableStaysAsItIs) {
    WriteWave(dir.path + "/beep.wav");
    game::Game g;
    g.Options().useAudio = true;
    g.Options().showErrors = false;
    g.Object("t", {game::Ev(0, 0,
                            P("sound_add(\"beep.wav\", 1, 0)") + P("sound_exists(0)") + P("sound_delete(0)") +
                                P("sound_replace(0, \"beep.wav\", 1, 0)") + "game_end()")});
    g.Room("rm", {{0, 0, 0, ""}});
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended) << p.trace;
    // The add answers 0, which is not an index here: sound_exists(0) answers 0 as well.
    EXPECT_EQ(Tagged(p), (std::vector<std::string>{"0", "0", "0", "0"})) << p.trace;
    EXPECT_EQ(p.trace.find("non-existing sound"), std::string::npos);
}

}  // namespace
