// Helpers of the sound tests: the media control commands recorded through the test seam (with a
// scripted CD drive), music files written with libsndfile, and runs of the player program on
// OpenAL Soft's wave writer whose output is read back and measured.
#pragma once
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Port/Mci/Mci.h"
#include "tests/Play/PlaySupport.h"
#include "writer/SoundChunks.h"

namespace snd {

// A CD drive as the tests want it: a disc of `tracks` tracks, a mode and position replies.
struct ScriptedCd {
    int tracks = 10;
    std::string mode = "stopped";
    std::string tmsfPosition = "03:12:34:56";
    std::string msPosition = "754000";
    std::string length = "3600000";
    std::map<int, std::string> trackLengths;
    bool present = true;
    std::string format = "tmsf";

    uint32_t Answer(const std::string& c, std::string* reply) {
        if (c == "status cdaudio media present") *reply = present ? "true" : "false";
        else if (c == "status cdaudio number of tracks") *reply = std::to_string(tracks);
        else if (c == "status cdaudio mode") *reply = mode;
        else if (c == "status cdaudio position") *reply = format == "tmsf" ? tmsfPosition : msPosition;
        else if (c == "status cdaudio length wait") *reply = length;
        else if (c.rfind("status cdaudio length track ", 0) == 0) *reply = trackLengths[std::atoi(c.c_str() + 28)];
        else if (c.rfind("set cdaudio time format ", 0) == 0) format = c.substr(24, c.find(' ', 24) - 24);
        return 0;
    }
};

// Records every command sent while it lives; "cdaudio" commands go to the scripted drive when
// one is given, everything else runs as it would.
class MciRecorder {
public:
    explicit MciRecorder(ScriptedCd* cd = nullptr) : cd_(cd) {
        Mci_SetResponder([this](const std::string& c, std::string* reply) -> std::optional<uint32_t> {
            commands.push_back(c);
            if (cd_ && c.find(" cdaudio") != std::string::npos) return cd_->Answer(c, reply);
            return std::nullopt;
        });
    }
    ~MciRecorder() { Mci_SetResponder(nullptr); }
    std::vector<std::string> commands;

private:
    ScriptedCd* cd_;
};

// A mono MP3 file of a sine tone.
inline bool WriteMp3(const std::string& path, double frequency, double seconds, double amplitude = 0.5) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<float> pcm(size_t(seconds * 44100));
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = float(amplitude * std::sin(2 * M_PI * frequency * double(i) / 44100.0));
    sf_writef_float(f, pcm.data(), sf_count_t(pcm.size()));
    sf_close(f);
    return true;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// What the wave writer recorded, mixed down to one channel (and the channels kept).
struct Recording {
    int rate = 0;
    int channels = 0;
    std::vector<float> mono;
    std::vector<float> left, right;

    size_t At(double seconds) const {
        double i = seconds * rate;
        return i <= 0 ? 0 : std::min(mono.size(), size_t(i));
    }
    double Seconds() const { return rate ? double(mono.size()) / rate : 0; }
    // Root mean square between two times.
    double Level(double t0, double t1) const {
        size_t a = At(t0), b = At(t1);
        if (b <= a) return 0;
        double sum = 0;
        for (size_t i = a; i < b; ++i) sum += double(mono[i]) * mono[i];
        return std::sqrt(sum / double(b - a));
    }
    // Cycles per second between two times, from rising zero crossings.
    double Frequency(double t0, double t1) const {
        size_t a = At(t0), b = At(t1);
        int crossings = 0;
        size_t first = 0, last = 0;
        for (size_t i = a + 1; i < b; ++i)
            if (mono[i - 1] < 0 && mono[i] >= 0) {
                if (!crossings) first = i;
                last = i;
                ++crossings;
            }
        return crossings > 1 ? double(crossings - 1) * rate / double(last - first) : 0;
    }
    // The first time at which the level of a 10 ms window passes the threshold; -1 when never.
    double Onset(double threshold, double from = 0) const {
        for (double t = from; t + 0.01 < Seconds(); t += 0.005)
            if (Level(t, t + 0.01) > threshold) return t;
        return -1;
    }
};

inline Recording ReadRecording(const std::string& path) {
    Recording r;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return r;
    r.rate = info.samplerate;
    r.channels = info.channels;
    std::vector<float> all(size_t(info.frames) * size_t(info.channels));
    sf_count_t got = sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    for (sf_count_t i = 0; i < got; ++i) {
        float sum = 0;
        for (int c = 0; c < info.channels; ++c) sum += all[size_t(i) * size_t(info.channels) + size_t(c)];
        r.mono.push_back(sum / float(info.channels));
        r.left.push_back(all[size_t(i) * size_t(info.channels)]);
        r.right.push_back(all[size_t(i) * size_t(info.channels) + size_t(info.channels > 1 ? 1 : 0)]);
    }
    return r;
}

// One run of the player program on the wave writer: the game's lines and what it sounded like.
struct WaveRun {
    int rc = -1;
    play::Lines lines;
    std::string output;
    Recording recording;
};

inline WaveRun PlayOnWaveWriter(const std::string& game, const std::string& dir, const std::string& home,
                                const std::vector<std::string>& options = {}) {
    const std::string conf = dir + "/alsoft.conf", out = dir + "/mix.wav";
    std::ofstream(conf) << "[general]\nfrequency = 44100\nchannels = stereo\nsample-type = float32\n[wave]\nfile = "
                        << out << "\n";
    std::string oldDrivers = std::getenv("ALSOFT_DRIVERS") ? std::getenv("ALSOFT_DRIVERS") : "";
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    WaveRun run;
    play::Player p;
    const bool started = p.Start(game, options, home, dir);
    setenv("ALSOFT_DRIVERS", oldDrivers.c_str(), 1);
    unsetenv("ALSOFT_CONF");
    if (!started) return run;
    run.rc = p.Finish(play::kStartSeconds);
    run.lines = p.GameLines();
    run.output = p.Output();
    run.recording = ReadRecording(out);
    return run;
}

}  // namespace snd
