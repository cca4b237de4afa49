// The options (OPTN), script (SCPT) and time-line (TMLN) chunks of the game file writer, and
// the debug-information file that goes beside a game file.
//
// Script and moment code follows the file: with a code chunk a script names its code entry
// and a moment's action its entry index; without one both carry source text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "writer/GameWriter.h"

namespace tavw {

struct OptionsDesc {
    // Words by offset (flags as 0 or 1); unset words are written as the player's defaults.
    bool fullScreen = false, useAudio = false, showCursor = true;
    int32_t windowColour = 0xFFFFFF;
    bool setDisplayMode = false;
    int32_t colourDepth = 0, resolution = 0, frequency = 0;
    bool allowSwitch = true, freezeWhenInactive = false, showLoadingBar = true;
    bool showErrors = true, errorsFatal = false, unsetIsError = false, createEventFirst = false;
    std::vector<std::pair<std::string, std::string>> constants;
    // The texture-page item shown while the game loads; -1 for none.
    int32_t loadingImage = -1;
    // Hostile fixtures: the constant count written in place of constants.size().
    std::optional<uint32_t> constantCountOverride;
};

class OptionsSection : public ChunkSection {
public:
    std::string Tag() const override { return "OPTN"; }
    bool Write(GameWriter& w, ChunkBuilder& chunk, std::string* error) override;
    OptionsDesc options;
};

struct ScriptDesc {
    std::string name;
    std::string source;      // games without a code chunk
    int32_t codeEntry = -1;  // games with one
};

class ScriptSection : public ChunkSection {
public:
    std::string Tag() const override { return "SCPT"; }
    bool Write(GameWriter& w, ChunkBuilder& chunk, std::string* error) override;
    int32_t Add(ScriptDesc script);
    std::vector<std::optional<ScriptDesc>> scripts;
};

struct MomentDesc {
    int32_t step = 0;
    std::string source;
    int32_t codeEntry = -1;
};
struct TimeLineDesc {
    std::string name;
    std::vector<MomentDesc> moments;  // ascending steps
};

class TimeLineSection : public ChunkSection {
public:
    std::string Tag() const override { return "TMLN"; }
    bool Write(GameWriter& w, ChunkBuilder& chunk, std::string* error) override;
    int32_t Add(TimeLineDesc line);
    std::vector<std::optional<TimeLineDesc>> lines;
};

// The debug-information file: per code entry its debug pairs (offset, source position), its
// source text and the line that text starts at. Entry i of each list belongs to code entry i;
// an entry may be empty. A text that does not start at line 1 (a piece of a description) has
// its line in the DBGL list (the lines before it, as the player's reports count lines from 0),
// so the file holds each text once, without the lines above it.
struct DebugEntryDesc {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    std::optional<std::string> source;
    int32_t firstLine = 1;
};
bool WriteDebugFile(const std::vector<DebugEntryDesc>& entries, std::vector<uint8_t>* out, std::string* error);
// The entries of w's code entries (their source and pairs); empty when no entry has source.
std::vector<DebugEntryDesc> DebugEntriesOf(GameWriter& w);
// The debug-information file's path for a game file's path, the way the player finds it:
// everything from the last '.' replaced by ".zndebug". Empty when the file name has no '.'.
std::string DebugFilePath(const std::string& gamePath);

// Description sections: [options], [script NAME], [timeline NAME] (see Description.h).
class DescriptionParser;
void RegisterGameSections(DescriptionParser& p);

}  // namespace tavw
