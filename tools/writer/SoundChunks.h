// Writers of the sound chunks: SOND (one record per sound) and AUDO (the WAV images the
// records point at by index), and the synthesised tones that tests and descriptions play.
//
//   [sound NAME]   kind, effects, preload, audo = numbers; volume, pan = reals;
//                  extension = ".wav", file = "name.wav" (the record's texts; a .wav file
//                  named without tone or audo is read and becomes the sound's wave);
//                  tone = FREQUENCY SECONDS [RATE [CHANNELS [BITS [AMPLITUDE]]]]: a sine wave
//                  added to AUDO, and the sound's AUDO index unless audo is given
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writer/GameWriter.h"

namespace tavw {

// The sample bytes of a tone of that many seconds at rate frames a second; false when seconds
// is not a number of 0 or more, or the WAV image would not fit a game file's wave entry (its
// length is a signed 32-bit word).
bool Wave_ToneBytes(double seconds, int32_t rate, int32_t channels, int32_t bits, uint32_t* dataBytes);

// A RIFF WAV image of a sine tone: 8- or 16-bit PCM, 1 or 2 channels, amplitude 0..1 of full
// scale (both channels alike). Empty when Wave_ToneBytes refuses the length.
std::vector<uint8_t> Wave_Tone(double frequency, double seconds, int32_t rate = 44100, int32_t channels = 1,
                               int32_t bits = 16, double amplitude = 0.5);

struct SoundInfo {
    bool present = true;  // false: an empty slot (offset 0)
    std::string name = "sound";
    int32_t kind = 0;
    std::string extension = ".wav";
    std::string fileName = "sound.wav";
    int32_t effects = 0;
    float volume = 1.0f;
    float pan = 0.0f;
    int32_t preload = 1;
    int32_t audoIndex = -1;
    // Hostile fixtures: a raw word in place of the file-name text's offset.
    std::optional<uint32_t> fileNameWord;
};

class SoundSection : public ChunkSection {
public:
    std::string Tag() const override { return "SOND"; }
    bool Write(GameWriter& w, ChunkBuilder& chunk, std::string* error) override;
    std::vector<SoundInfo> sounds;
    int32_t Add(const SoundInfo& s) {
        sounds.push_back(s);
        return int32_t(sounds.size() - 1);
    }
};

struct WaveInfo {
    bool present = true;
    std::vector<uint8_t> bytes;
    // Hostile fixtures: a length word in place of the real one.
    std::optional<int32_t> lengthWord;
};

class WaveSection : public ChunkSection {
public:
    std::string Tag() const override { return "AUDO"; }
    bool Write(GameWriter& w, ChunkBuilder& chunk, std::string* error) override;
    std::vector<WaveInfo> waves;
    int32_t Add(std::vector<uint8_t> bytes) {
        waves.push_back(WaveInfo{true, std::move(bytes), std::nullopt});
        return int32_t(waves.size() - 1);
    }
};

class DescriptionParser;
void RegisterSoundSections(DescriptionParser& p);

}  // namespace tavw
