/*
 * Fills g_Options from the options chunk and passes the error settings in it on to the error and
 * variable modules. Option_Load builds a local block and moves it into g_Options only after the
 * last check has passed, so a failed load changes nothing. ReadDefaultOptions works apart from the
 * block: it sets the debug and trace globals straight from the ini section.
 */
#include "Files/Option/Option.h"

#include <cstdlib>
#include <cstring>

#include "Files/Base/IniFile.h"
#include "Files/Code/Code_Error.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Variable/Variable_Class.h"
#include "Win32/TavelorinM.h"

OptionBlock g_Options;

namespace {
// Offsets of the words that are read into the block but drive nothing.
constexpr uint32_t kUnusedWords[] = {4, 12, 20, 24, 28, 52, 56, 64, 68, 72, 76, 80, 84, 108, 112, 116, 124};
// The count is the 4-byte word at 140, so the constant pairs start at 144.
constexpr uint64_t kFixedSize = 144;  // up to and including the constant count

// Has to follow every replacement of g_Options, or the engine keeps acting on the earlier error
// settings.
void ApplyToEngine() {
    Code_Error_SetOptions(g_Options.showErrors, g_Options.errorsFatal);
    Variable_SetUnsetIsError(g_Options.unsetVariableIsError);
}
}  // namespace

void Option_Defaults() {
    g_Options = OptionBlock();
    ApplyToEngine();
}

bool Option_Load(FileView chunk, int32_t formatVersion) {
    uint64_t b = chunk.lo();
    if (!chunk.Has(b, kFixedSize)) return false;
    OptionBlock o;
    auto flag = [&](uint32_t at) { return chunk.U32(b + at) != 0; };
    // A set in_a_window_flag overrules the file's wish for full screen.
    o.fullScreen = flag(0) && !in_a_window_flag;
    o.useAudio = flag(8);
    o.showCursor = flag(16);
    o.windowColour = chunk.I32(b + 32);
    o.setDisplayMode = flag(36);
    o.colourDepth = chunk.I32(b + 40);
    o.resolution = chunk.I32(b + 44);
    o.frequency = chunk.I32(b + 48);
    o.allowFullScreenSwitch = flag(60);
    o.freezeWhenInactive = flag(88);
    o.showLoadingBar = flag(92);
    o.loadingImage = chunk.U32(b + 104);
    o.showErrors = flag(120);
    o.errorsFatal = flag(128);
    o.unsetVariableIsError = flag(132);
    // Before format version 5 the word at 136 is ignored and the option stays false.
    o.createEventFirst = formatVersion >= 5 && flag(136);
    for (uint32_t at : kUnusedWords) o.unused.emplace_back(at, chunk.U32(b + at));
    // A loading image must lie inside the file; a wild offset is treated as none.
    if (o.loadingImage != 0 && o.loadingImage >= chunk.fileSize()) o.loadingImage = 0;

    // The constant pairs must fit the chunk as the count says.
    uint32_t n = chunk.U32(b + 140);
    // The count is widened before multiplying: 0x20000000 pairs would wrap to 0 bytes in 32 bits
    // and pass. Checking here also bounds the two reserve calls by the chunk's size.
    if (!chunk.ok() || !chunk.Has(b + kFixedSize, static_cast<uint64_t>(n) * 8)) return false;
    // Names and values are given as offsets in the whole file, hence a view wider than the chunk.
    FileView file(chunk.data(), chunk.fileSize());
    o.constantNames.reserve(n);
    o.constantValues.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const char* name = file.Text(chunk.U32(b + kFixedSize + 8ull * i));
        const char* value = file.Text(chunk.U32(b + kFixedSize + 8ull * i + 4));
        if (!file.ok() || !chunk.ok() || !name || !value) return false;
        o.constantNames.emplace_back(name);
        o.constantValues.emplace_back(value);
        // The version constants stay in the lists as well; if a name is repeated, the last one
        // sets the number.
        if (std::strcmp(name, "VersionMajor") == 0) o.versionMajor = std::atoi(value);
        if (std::strcmp(name, "VersionMinor") == 0) o.versionMinor = std::atoi(value);
    }
    g_Options = std::move(o);
    ApplyToEngine();
    return true;
}

void ReadDefaultOptions(const IniFile& ini) {
    if (ini.FindKey("DEFAULT", "OrientLandscape") && ini.FindKey("DEFAULT", "OrientPortrait")) {
        // Read for completeness; orientation means nothing on a desktop.
        (void)ini.ReadInt("DEFAULT", "OrientLandscape", 0);
        (void)ini.ReadInt("DEFAULT", "OrientPortrait", 0);
    }
    // A missing key leaves the flag as it was. Debug=0 clears debug_flag but does not touch the
    // overlay setting.
    if (ini.FindKey("DEFAULT", "Debug")) {
        int32_t v = ini.ReadInt("DEFAULT", "Debug", 0);
        debug_flag = v != 0;
        if (v != 0) {
            debug_overlay_setting = 2;
            Physics_InstallAssertHandler();
        }
    }
    if (ini.FindKey("DEFAULT", "Trace")) trace_flag = ini.ReadInt("DEFAULT", "Trace", 0) != 0;
}
