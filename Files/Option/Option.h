// The game's options: the option block filled from the options chunk ("OPTN"), with the game's
// own constants, and the "DEFAULT" section of "/options.ini" beside the game file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/DataFile/FileView.h"

class IniFile;

struct OptionBlock {
    bool fullScreen = false;           // 0
    bool useAudio = false;             // 8
    bool showCursor = true;            // 16
    int32_t windowColour = 0xFFFFFF;   // 32 (0x00BBGGRR)
    bool setDisplayMode = false;       // 36
    int32_t colourDepth = 0;           // 40: 1 is 16 bits, 2 is 32 bits
    int32_t resolution = 0;            // 44: 1..6
    int32_t frequency = 0;             // 48: 1..5
    bool allowFullScreenSwitch = true; // 60
    bool freezeWhenInactive = false;   // 88
    bool showLoadingBar = true;        // 92
    uint32_t loadingImage = 0;         // 104: file offset of a texture-page entry, 0 none
    bool showErrors = true;            // 120
    bool errorsFatal = false;          // 128
    bool unsetVariableIsError = false; // 132
    bool createEventFirst = false;     // 136 (format version 5 and later)
    // The words that nothing acts on, kept as they were read (offset, value).
    std::vector<std::pair<uint32_t, uint32_t>> unused;
    std::vector<std::string> constantNames;
    std::vector<std::string> constantValues;
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;
};

extern OptionBlock g_Options;

void Option_Defaults();
// Reads the options chunk (the chunk's data as a window of the whole file). False, leaving the
// defaults, for a chunk too short for its fixed words or for its constant count, or with a
// constant whose name or value text does not end inside the file.
bool Option_Load(FileView chunk, int32_t formatVersion);
// The "DEFAULT" section of "/options.ini": Debug, Trace, OrientLandscape, OrientPortrait.
void ReadDefaultOptions(const IniFile& ini);
