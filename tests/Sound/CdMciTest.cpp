// The CD functions' commands on a scripted drive, the machine's own answer (no disc), and the
// media command layer itself: the music track's commands and replies, and everything else
// refused.
#include <AL/al.h>
#include <AL/alc.h>

#include <thread>

#include "Files/Sound/CD_Audio.h"
#include "Win32/TavelorinM.h"
#include "tests/Sound/SoundSupport.h"

namespace {

using Commands = std::vector<std::string>;

// A game played earlier in this program may have left -noaudio in force.
class CdAudio : public ::testing::Test {
protected:
    void SetUp() override { no_audio_flag = 0; }
};

// The recorder lives for one call, so each returned list starts empty, while cd outlives it and
// carries its mode, position and track lengths from one call to the next.
Commands Record(snd::ScriptedCd& cd, const std::function<void()>& act) {
    snd::MciRecorder mci(&cd);
    act();
    return mci.commands;
}

TEST_F(CdAudio, CommandsAndAnswersOnAScriptedDrive) {
    snd::ScriptedCd cd;
    const std::string open = "open cdaudio", present = "status cdaudio media present";
    const std::string tmsf = "set cdaudio time format tmsf wait", count = "status cdaudio number of tracks";
    // Track numbers are inclusive but the command's end is the start of a track, so 2 to 4 is sent
    // as "from 2 to 5". The whole list is compared here because the order matters: presence, then
    // the time format that gives track numbers their meaning, then the track count that bounds the
    // range.
    EXPECT_EQ(Record(cd, [] { CD_Play(2, 4); }),
              (Commands{open, present, tmsf, open, open, present, count, "play cdaudio from 2 to 5"}));
    // The scripted disc has 10 tracks. An end on the last one would need a track 11 to stop at, so
    // the "to" part is left out.
    EXPECT_EQ(Record(cd, [] { CD_Play(2, 10); }).back(), "play cdaudio from 2");
    // An end before the start sends no play command; the time format is the last thing the drive
    // hears.
    EXPECT_EQ(Record(cd, [] { CD_Play(5, 4); }).back(), tmsf);
    // A start of 0 is raised to 1, and the end 3 becomes 4 as above.
    EXPECT_EQ(Record(cd, [] { CD_Play(0, 3); }).back(), "play cdaudio from 1 to 4");
    // Track 0 is answered with 0 straight after the open, without a length query.
    EXPECT_EQ(Record(cd, [] { EXPECT_EQ(CD_GetTrackLength(0), 0); }), (Commands{open}));
    cd.trackLengths[3] = "215000";
    // The last command being the tmsf one shows that a length query leaves the drive in that
    // format, which the track-based play commands rely on.
    EXPECT_EQ(Record(cd, [] { EXPECT_EQ(CD_GetTrackLength(3), 215000); }).back(), tmsf);
    Record(cd, [] {
        EXPECT_TRUE(CD_IsPresent());
        EXPECT_EQ(CD_GetTrackCount(), 10);
        EXPECT_EQ(CD_GetTrackPosition(), 754000);
        EXPECT_EQ(CD_GetTrack(), 3);
        EXPECT_EQ(CD_GetLength(), 3600000);
        EXPECT_EQ(CD_GetPosition(), 754000);
        EXPECT_TRUE(CD_IsPaused());  // a stopped disc counts as paused
        EXPECT_FALSE(CD_IsPlaying());
    });
    cd.mode = "playing";
    cd.tmsfPosition = "02:00:00:00";
    // 75500 ms is 75 whole seconds, or 1:15, and the half second is dropped. The track number 2
    // comes from the scripted position. A playing drive gets a new play command, and end()[-2] is
    // used because one more command follows it.
    EXPECT_EQ(Record(cd, [] { CD_SetTrackPosition(75500); }).end()[-2], "play cdaudio from 2:1:15");
    cd.mode = "stopped";
    // On a stopped drive the same kind of move is a seek, so that setting a position does not
    // start playback. The value goes out unchanged, as 1234.
    EXPECT_EQ(Record(cd, [] { CD_SetPosition(1234); }).end()[-2], "seek cdaudio to 1234");
    // A reply too short for the minutes and seconds reads as 0.
    cd.tmsfPosition = "03";
    Record(cd, [] { EXPECT_EQ(CD_GetTrackPosition(), 0); });
    cd.present = false;
    // Without a disc the presence query ends the call, and no stop command is sent.
    EXPECT_EQ(Record(cd, [] { CD_Stop(); }), (Commands{open, present}));
    EXPECT_EQ(Record(cd, [] { EXPECT_EQ(CD_GetTrackCount(), 0); }), (Commands{open, open, present}));
}

TEST_F(CdAudio, ThisMachineHasNoDisc) {
    // No scripted drive is installed in this test, so the calls reach the media command layer
    // itself.
    EXPECT_FALSE(CD_IsPresent());
    EXPECT_EQ(CD_GetTrackCount(), 0);
    EXPECT_EQ(CD_GetLength(), 0);
    char reply[256] = "x";
    // The buffer starts as "x", so the empty string afterwards proves that a failed command clears
    // the reply.
    EXPECT_EQ(Mci_SendString("status cdaudio media present", reply, sizeof reply), kMciErrHardware);
    EXPECT_STREQ(reply, "");
}

TEST(MciLayer, OnlyThePlayersOwnCommandsAreTaken) {
    struct Row {
        const char* command;
        uint32_t error;
    } rows[] = {
        {"", kMciErrUnrecognizedCommand},
        {"sysinfo all quantity", kMciErrUnrecognizedCommand},
        {"open cdaudio shareable", kMciErrUnrecognizedCommand},
        {"open \"/nowhere.mp3\" type mpegvideo alias MediaFile9", kMciErrFileNotFound},
        {"open \"/x.mp3\" type waveaudio alias A", kMciErrUnrecognizedKeyword},
        {"open \"/x.mp3", kMciErrUnrecognizedCommand},
        {"play MediaFile77", kMciErrInvalidDeviceName},
        {"capability MediaFile77 can play", kMciErrUnrecognizedCommand},
        {"status cdaudio mode", kMciErrHardware},
        {"set cdaudio audio all off", kMciErrUnrecognizedCommand},
    };
    for (const Row& r : rows) {
        // The junk shows that each refusal empties the reply instead of leaving old text for the
        // caller to read as an answer.
        char reply[64] = "junk";
        EXPECT_EQ(Mci_SendString(r.command, reply, sizeof reply), r.error) << r.command;
        EXPECT_STREQ(reply, "") << r.command;
        char text[128];
        // Each error code in the table must also have a text, since error reports are built from
        // it.
        EXPECT_TRUE(Mci_GetErrorString(r.error, text, sizeof text)) << r.command;
    }
}

TEST(MciLayer, AMusicTrackPlaysLoopsAndTakesItsVolume) {
    game::TempDir dir;
    const std::string file = dir.path + "/short.mp3";
    ASSERT_TRUE(snd::WriteMp3(file, 330, 0.2));
    ALCdevice* device = alcOpenDevice(nullptr);
    ASSERT_NE(device, nullptr);
    ALCcontext* context = alcCreateContext(device, nullptr);
    // OpenAL calls act on the current context, so it is set before the first track is opened.
    alcMakeContextCurrent(context);
    char reply[32];
    // Every command shares one reply buffer, so a reply has to be checked before the next send
    // overwrites it.
    auto send = [&](const std::string& c) { return Mci_SendString(c.c_str(), reply, sizeof reply); };
    EXPECT_EQ(send("open \"" + file + "\" type mpegvideo alias Once"), 0u);
    // Aliases are compared without regard to case, so "once" collides with "Once" although the
    // file may be opened twice.
    EXPECT_EQ(send("open \"" + file + "\" type mpegvideo alias once"), kMciErrDuplicateAlias);
    EXPECT_EQ(send("open \"" + file + "\" type mpegvideo alias Loop"), 0u);
    EXPECT_EQ(send("status Once mode"), 0u);
    EXPECT_STREQ(reply, "stopped");
    EXPECT_EQ(send("set Once time format milliseconds"), 0u);
    EXPECT_EQ(send("set Once seek exactly on"), 0u);
    EXPECT_EQ(send("play Once"), 0u);
    EXPECT_EQ(send("play Loop repeat"), 0u);
    EXPECT_EQ(send("setaudio Loop volume to 250"), 0u);
    // Numbers outside the usual range, such as 250 and -5, are accepted without an error; only
    // text that is no number is refused.
    EXPECT_EQ(send("setaudio Loop volume to -5"), 0u);
    EXPECT_EQ(send("setaudio Loop volume to loud"), kMciErrBadInteger);
    EXPECT_EQ(send("status Once mode"), 0u);
    EXPECT_STREQ(reply, "playing");
    // The null device mixes in real time: the short track ends, the looping one goes on.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    EXPECT_EQ(send("status Once mode"), 0u);
    EXPECT_STREQ(reply, "stopped");
    EXPECT_EQ(send("status Loop mode"), 0u);
    EXPECT_STREQ(reply, "playing");
    EXPECT_EQ(send("seek Loop to start"), 0u);
    EXPECT_EQ(send("stop Loop"), 0u);
    EXPECT_EQ(send("status Loop mode"), 0u);
    EXPECT_STREQ(reply, "stopped");
    EXPECT_EQ(send("close Once"), 0u);
    // A closed alias is unknown again, which is a different answer from the "stopped" of a track
    // that has merely ended.
    EXPECT_EQ(send("status Once mode"), kMciErrInvalidDeviceName);
    // Loop is still open here. Tracks are closed while their context exists, and the context goes
    // before the device, because OpenAL does not close a device that still has contexts.
    Mci_CloseAll();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

}  // namespace
