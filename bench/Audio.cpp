// The audio system's per-frame update with 128 looping voices on 32 moving emitters, and plays
// that must evict a voice because every source is busy, on OpenAL Soft's null device. Each is
// run beside the same OpenAL calls made by a bare loop with no bookkeeping (the floor set by
// the library), and the ratio is printed. Aim: the update below 0.2 ms a frame.
#include <AL/al.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Files/Option/Option.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Hardware.h"
#include "Win32/TavelorinM.h"

namespace {

const bool g_env = [] {
    setenv("ALSOFT_DRIVERS", "null", 0);
    return true;
}();

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A file block with one SOND record (sound 0) and one AUDO entry: a second of 16-bit mono.
struct Block {
    std::vector<uint8_t> bytes;
    uint64_t sondLo = 0, sondLen = 0, audoLo = 0, audoLen = 0;
};

Block MakeBlock() {
    Block b;
    const uint32_t frames = 44100, dataSize = frames * 2;
    std::vector<uint8_t> wav(44 + dataSize, 0);
    std::memcpy(wav.data(), "RIFF", 4);
    Put32(wav, 4, 36 + dataSize);
    std::memcpy(wav.data() + 8, "WAVEfmt ", 8);
    Put32(wav, 16, 16);
    const uint16_t fmt[2] = {1, 1};
    std::memcpy(wav.data() + 20, fmt, 4);
    Put32(wav, 24, 44100);
    Put32(wav, 28, 88200);
    const uint16_t align[2] = {2, 16};
    std::memcpy(wav.data() + 32, align, 4);
    std::memcpy(wav.data() + 36, "data", 4);
    Put32(wav, 40, dataSize);
    for (uint32_t i = 0; i < frames; ++i) {
        int16_t v = int16_t((i % 100) * 300 - 15000);
        std::memcpy(wav.data() + 44 + 2 * i, &v, 2);
    }
    // SOND at 0: count, offset 8, the 36-byte record at 8, the texts at 44.
    b.bytes.assign(64, 0);
    Put32(b.bytes, 0, 1);
    Put32(b.bytes, 4, 8);
    Put32(b.bytes, 8, 44);   // name
    Put32(b.bytes, 16, 48);  // extension
    Put32(b.bytes, 20, 54);  // file name
    const float volume = 1.0f;
    std::memcpy(b.bytes.data() + 28, &volume, 4);
    Put32(b.bytes, 40, 0);  // AUDO index
    std::memcpy(b.bytes.data() + 44, "snd", 4);
    std::memcpy(b.bytes.data() + 48, ".wav", 5);
    std::memcpy(b.bytes.data() + 54, "a.wav", 6);
    b.sondLen = 64;
    b.audoLo = b.bytes.size();
    b.bytes.resize(b.bytes.size() + 12);
    Put32(b.bytes, size_t(b.audoLo), 1);
    Put32(b.bytes, size_t(b.audoLo + 4), uint32_t(b.audoLo + 8));
    Put32(b.bytes, size_t(b.audoLo + 8), uint32_t(wav.size()));
    b.bytes.insert(b.bytes.end(), wav.begin(), wav.end());
    b.audoLen = b.bytes.size() - b.audoLo;
    return b;
}

Block g_block;

bool StartAudio() {
    no_audio_flag = 0;
    g_Options.useAudio = true;
    g_block = MakeBlock();
    FileView file(g_block.bytes.data(), g_block.bytes.size());
    Audio_Load(file.Window(g_block.sondLo, g_block.sondLen));
    Audio_WAVs(file.Window(g_block.audoLo, g_block.audoLen));
    Sound_CreateHardware();
    Audio_Prepare();
    return Sound_HasDevice() && Audio_GetBuffer(0) > 0;
}

void StopAudio() {
    Sound_Quit();
    Sound_FreeAll();
}

// The pool's sources, each playing sound 0 in a loop, for the bare loops.
std::vector<ALuint> LoopingPool(ALuint* buffer) {
    std::vector<ALuint> sources;
    for (int i = 0; i < 128; ++i) sources.push_back(Audio_PoolSource(i));
    *buffer = ALuint(Audio_GetBuffer(0));
    for (ALuint s : sources) {
        alSourcei(s, AL_BUFFER, ALint(*buffer));
        alSourcei(s, AL_LOOPING, AL_TRUE);
        alSourcePlay(s);
    }
    return sources;
}

void BM_AudioUpdate128VoicesOn32Emitters(benchmark::State& state) {
    if (!StartAudio()) {
        state.SkipWithError("no OpenAL device");
        return;
    }
    std::vector<int32_t> emitters;
    for (int i = 0; i < 32; ++i) emitters.push_back(Audio_CreateEmitter());
    for (int i = 0; i < 128; ++i) Audio_PlaySound(emitters[size_t(i % 32)], 0, 1, 1);
    float t = 0;
    for (auto _ : state) {
        t += 1;
        for (int i = 0; i < 32; ++i) Audio_SetEmitterPosition(emitters[size_t(i)], t + float(i), float(i), 0);
        Audio_Update();
    }
    StopAudio();
}

// The same OpenAL calls as the update (listener, one state query and a position and velocity
// for each of 128 sources), with nothing else.
void BM_BareOpenALUpdate128(benchmark::State& state) {
    if (!StartAudio()) {
        state.SkipWithError("no OpenAL device");
        return;
    }
    ALuint buffer = 0;
    const std::vector<ALuint> sources = LoopingPool(&buffer);
    const float orientation[6] = {0, 0, 1, 0, 1, 0};
    float t = 0;
    for (auto _ : state) {
        t += 1;
        alListener3f(AL_POSITION, 0, 0, 0);
        alGetError();
        alListener3f(AL_VELOCITY, 0, 0, 0);
        alGetError();
        alListenerfv(AL_ORIENTATION, orientation);
        alGetError();
        for (size_t i = 0; i < sources.size(); ++i) {
            ALint st = 0;
            alGetSourcei(sources[i], AL_SOURCE_STATE, &st);
            alGetError();
            alSource3f(sources[i], AL_POSITION, t + float(i % 32), float(i % 32), 0);
            alSource3f(sources[i], AL_VELOCITY, 0, 0, 0);
            alGetError();
        }
    }
    StopAudio();
}

// 1,000 plays into a full pool, each at a higher priority than every voice playing, so each
// evicts one.
void BM_ThousandEvictingPlays(benchmark::State& state) {
    if (!StartAudio()) {
        state.SkipWithError("no OpenAL device");
        return;
    }
    float priority = 1;
    for (int i = 0; i < 128; ++i) Audio_PlaySimpleSound(0, priority, 1);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            priority += 1;
            benchmark::DoNotOptimize(Audio_PlaySimpleSound(0, priority, 1));
        }
    }
    state.counters["voices"] = Audio_VoiceCount();
    StopAudio();
}

// What each of those plays costs OpenAL alone: the state queries of the whole pool, one stop
// and the source settings of a play.
void BM_BareOpenALThousandPlays(benchmark::State& state) {
    if (!StartAudio()) {
        state.SkipWithError("no OpenAL device");
        return;
    }
    ALuint buffer = 0;
    const std::vector<ALuint> sources = LoopingPool(&buffer);
    size_t next = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            for (ALuint s : sources) {
                ALint st = 0;
                alGetSourcei(s, AL_SOURCE_STATE, &st);
            }
            const ALuint s = sources[next++ % sources.size()];
            alSourceStop(s);
            alSourcef(s, AL_MAX_DISTANCE, 100000.0f);
            alSourcei(s, AL_BUFFER, ALint(buffer));
            alSourcei(s, AL_LOOPING, AL_TRUE);
            alSourcef(s, AL_GAIN, 1.0f);
            alSourcef(s, AL_PITCH, 1.0f);
            alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(s, AL_POSITION, 0, 0, 0);
            alSource3f(s, AL_VELOCITY, 0, 0, 0);
            alSourcePlay(s);
            alGetError();
        }
    }
    StopAudio();
}

// Prints the ratios of each pair once the runs are done.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        Ratio("BM_AudioUpdate128VoicesOn32Emitters", "BM_BareOpenALUpdate128", "update");
        Ratio("BM_ThousandEvictingPlays", "BM_BareOpenALThousandPlays", "1,000 evicting plays");
    }

private:
    void Ratio(const char* ours, const char* bare, const char* what) {
        if (!times_.count(ours) || !times_.count(bare) || times_[bare] <= 0) return;
        std::printf("%s: %.1f us, %.2f x the bare OpenAL calls\n", what, times_[ours],
                    times_[ours] / times_[bare]);
    }
    std::map<std::string, double> times_;
};

}  // namespace

BENCHMARK(BM_AudioUpdate128VoicesOn32Emitters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareOpenALUpdate128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThousandEvictingPlays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareOpenALThousandPlays)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
