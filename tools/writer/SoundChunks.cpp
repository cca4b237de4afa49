/*
 * Turns a sound section of a game description into a record plus, where it has samples, a WAV
 * image, and later writes both lists as chunk bytes. The handler gathers the keys, gets samples
 * from a synthesised sine or from a named WAV file, and appends them to the wave list before the
 * record, because the record stores the index that Add hands back. Write then serialises the two
 * lists in the order they were filled, so a wave's position must not change once a record points
 * at it.
 */
#include "writer/SoundChunks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "Files/Sound/Sound_Hardware.h"
#include "writer/Description.h"
#include "writer/FieldWidth.h"
#include "writer/ResourceChunks.h"

namespace tavw {

namespace {

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void PutTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

}  // namespace

// 12 bytes of RIFF and WAVE tags with the size, 24 of format chunk and 8 of data chunk header;
// Wave_Tone must write just this many bytes before the first sample.
constexpr uint32_t kWaveHeaderBytes = 44;

// Works in doubles so that a huge length is compared with the limit before it is narrowed to 32
// bits. Half a second at 44100 frames, 1 channel and 16 bits is 22050 frames, so 44100 bytes.
bool Wave_ToneBytes(double seconds, int32_t rate, int32_t channels, int32_t bits, uint32_t* dataBytes) {
    // The negated comparison also refuses NaN. Fewer than 8 bits would make zero bytes a sample,
    // by which Wave_Tone would then divide.
    if (!(seconds >= 0) || rate <= 0 || channels <= 0 || bits < 8) return false;
    const double frames = std::round(seconds * double(rate));
    const double bytes = frames * double(channels) * double(bits / 8);
    // The limit is 2147483603, so that header and samples together still fit a signed 32-bit
    // length; an infinite length fails here too.
    if (!(bytes <= double(INT32_MAX - kWaveHeaderBytes))) return false;
    *dataBytes = uint32_t(bytes);
    return true;
}

std::vector<uint8_t> Wave_Tone(double frequency, double seconds, int32_t rate, int32_t channels, int32_t bits,
                               double amplitude) {
    uint32_t dataSize = 0;
    if (!Wave_ToneBytes(seconds, rate, channels, bits, &dataSize)) return {};
    const uint32_t bytesPer = uint32_t(bits / 8);
    // Divides without remainder, since dataSize was built as whole frames times channels times
    // bytes a sample.
    const uint32_t frames = dataSize / (uint32_t(channels) * bytesPer);
    std::vector<uint8_t> b;
    b.reserve(kWaveHeaderBytes + dataSize);
    PutTag(b, "RIFF");
    // A RIFF size leaves out its own tag and size word: 44 - 8 = 36, plus the samples.
    Put32(b, 36 + dataSize);
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    // The format chunk's body is 16 bytes, and the 1 after it is the format tag for plain PCM.
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, uint16_t(channels));
    Put32(b, uint32_t(rate));
    // Bytes a second, then bytes a frame: 88200 and 2 for 16-bit mono at 44100.
    Put32(b, uint32_t(rate) * uint32_t(channels) * bytesPer);
    Put16(b, uint16_t(uint32_t(channels) * bytesPer));
    Put16(b, uint16_t(bits));
    PutTag(b, "data");
    Put32(b, dataSize);
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < frames; ++i) {
        // The phase comes afresh from the frame number, so rounding errors do not add up over a
        // long tone.
        const double v = amplitude * std::sin(2.0 * pi * frequency * double(i) / rate);
        for (int32_t c = 0; c < channels; ++c) {
            // 8-bit WAV samples are unsigned around 128, 16-bit ones signed around 0: v = 0.5
            // gives 192 in the one and 16384 in the other.
            if (bits == 8) b.push_back(uint8_t(std::lround(128.0 + 127.0 * v)));
            else Put16(b, uint16_t(int16_t(std::lround(32767.0 * v))));
        }
    }
    return b;
}

bool SoundSection::Write(GameWriter& w, ChunkBuilder& chunk, std::string*) {
    std::vector<Label> labels = ResourceList(chunk, sounds);
    for (size_t i = 0; i < sounds.size(); ++i) {
        const SoundInfo& s = sounds[i];
        // An absent sound gets no record but keeps its place in the list, so the indices of the
        // sounds after it do not shift.
        if (!s.present) continue;
        chunk.Place(labels[i]);
        chunk.StringOffset(w.String(s.name));
        chunk.I32(s.kind);
        chunk.StringOffset(w.String(s.extension));
        if (s.fileNameWord) chunk.U32(*s.fileNameWord);
        else chunk.StringOffset(w.String(s.fileName));
        chunk.I32(s.effects);
        chunk.F32(s.volume);
        chunk.F32(s.pan);
        chunk.I32(s.preload);
        chunk.I32(s.audoIndex);
    }
    return true;
}

bool WaveSection::Write(GameWriter&, ChunkBuilder& chunk, std::string*) {
    std::vector<Label> labels = chunk.List(waves.size());
    for (size_t i = 0; i < waves.size(); ++i) {
        chunk.Place(labels[i]);
        const WaveInfo& e = waves[i];
        // The length counts the wave's own bytes and not the zeros that pad the record to a
        // multiple of four: 45 bytes are stored with length 45 and followed by 3 zeros. A given
        // lengthWord changes this word alone; the bytes still follow in full.
        chunk.I32(e.lengthWord ? *e.lengthWord : int32_t(e.bytes.size()));
        chunk.Raw(e.bytes.data(), e.bytes.size());
        while (chunk.Size() % 4) chunk.U8(0);
    }
    return true;
}

namespace {

// Adds to the sections at the very end, so a line that fails leaves no half-made sound or stray
// wave behind. When a key is repeated, the later line wins.
bool SoundSectionHandler(GameWriter& w, const DescriptionSection& s, std::string* error) {
    SoundInfo info;
    info.name = s.argument;
    // Kept apart from the index because an explicit audo = -1 equals the default and must still
    // count as given.
    bool audoGiven = false;
    std::vector<uint8_t> tone;
    // Remembers the file line for messages raised after the loop; while it is null the default
    // file name is not read from disk.
    const DescriptionLine* fileLine = nullptr;
    for (const DescriptionLine& l : s.lines) {
        std::string key, value;
        if (!Description_KeyValueLine(l, &key, &value, error)) return false;
        bool ok = true;
        if (key == "extension" || key == "file") {
            std::string t;
            if (!Description_Text(value, &t)) {
                *error = Description_LineError(l, key + (key == "file" ? " needs a file name" : " needs a text"));
                return false;
            }
            (key == "file" ? info.fileName : info.extension) = t;
            if (key == "file") fileLine = &l;
        } else if (key == "volume" || key == "pan") {
            if (!Description_Float(value, key == "volume" ? &info.volume : &info.pan)) {
                *error = Description_LineError(l, key + " needs a real");
                return false;
            }
        } else if (key == "tone") {
            std::vector<std::string> words = Description_Words(value);
            // Defaults for the optional words; the word count is checked before the loop so that
            // it cannot run past these six places.
            float f[6] = {0, 0, 44100, 1, 16, 0.5f};
            ok = words.size() >= 2 && words.size() <= 6;
            for (size_t i = 0; ok && i < words.size(); ++i) ok = Description_Float(words[i], &f[i]) && std::isfinite(f[i]);
            // The ranges are tested as reals before the casts below: 1.5 channels is refused
            // rather than cut to 1, and the rate stays within an int32.
            ok = ok && f[2] >= 1 && f[2] <= float(INT32_MAX / 2) && (f[3] == 1 || f[3] == 2) && (f[4] == 8 || f[4] == 16);
            if (!ok) {
                *error = Description_LineError(l, "tone needs FREQUENCY SECONDS [RATE [CHANNELS [BITS [AMPLITUDE]]]]: reals, "
                                                  "RATE 1 or more, CHANNELS 1 or 2, BITS 8 or 16");
                return false;
            }
            uint32_t bytes = 0;
            if (!Wave_ToneBytes(f[1], int32_t(f[2]), int32_t(f[3]), int32_t(f[4]), &bytes)) {
                // Whole seconds that would fit, for the message: 2147483603 / 88200 gives 24347
                // for 16-bit mono at 44100.
                const double perSecond = double(f[2]) * double(f[3]) * double(int32_t(f[4]) / 8);
                const long long most = (long long)(double(INT32_MAX - kWaveHeaderBytes) / perSecond);
                *error = Description_LineError(
                    l, f[1] < 0 ? "a tone lasts 0 seconds or more, not " + words[1]
                                : "a tone of " + words[1] + " seconds does not fit a sound's wave (at most " +
                                      std::to_string(most) + " seconds at this rate, channels and bits)");
                return false;
            }
            tone = Wave_Tone(f[0], f[1], int32_t(f[2]), int32_t(f[3]), int32_t(f[4]), f[5]);
        } else if (key == "kind" || key == "effects" || key == "preload" || key == "audo") {
            int32_t n = 0;
            ok = Field_Read(l, key, value, &n, error);
            if (key == "kind") info.kind = n;
            else if (key == "effects") info.effects = n;
            else if (key == "preload") info.preload = n;
            else info.audoIndex = n, audoGiven = true;
        } else {
            *error = Description_LineError(l, "unknown key " + key);
            return false;
        }
        if (!ok) return false;
    }
    // A sound given by a WAV file and nothing else plays that file's samples: it must be a wave
    // the player's sound loader takes.
    auto endsWav = [](const std::string& n) {
        // Without this test the start position would wrap round for a short name and substr would
        // throw.
        if (n.size() < 4) return false;
        std::string tail = n.substr(n.size() - 4);
        for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
        return tail == ".wav";
    };
    if (fileLine && tone.empty() && !audoGiven && endsWav(info.fileName)) {
        if (!Description_ReadFile(s, *fileLine, info.fileName, &tone, error)) return false;
        const char* why = nullptr;
        // The size is tested first; when that alone fails, why stays null and the message falls
        // back to the size limit.
        if (tone.size() > size_t(INT32_MAX) || !Sound_IsPlayableWave(tone.data(), int64_t(tone.size()), &why)) {
            *error = Description_LineError(*fileLine, "cannot play " + info.fileName + ": " +
                                                          (why ? why : "a sound's wave is at most 2147483647 bytes"));
            return false;
        }
    }
    // A tone of 0 seconds still has its 44 header bytes, so it counts as a wave here. With an
    // explicit audo the wave is added all the same, but the record keeps the index it was given.
    if (!tone.empty()) {
        int32_t index = w.Section<WaveSection>().Add(std::move(tone));
        if (!audoGiven) info.audoIndex = index;
    }
    w.Section<SoundSection>().Add(info);
    return true;
}

}  // namespace

void RegisterSoundSections(DescriptionParser& p) { p.Register("sound", SoundSectionHandler); }

}  // namespace tavw
