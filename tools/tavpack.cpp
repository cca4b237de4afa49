// tavpack: builds a game data file from a readable description (tools/writer/README.md).
//   tavpack DESCRIPTION -o GAMEFILE
// Beside GAMEFILE goes its debug-information file (GAME.zndebug for GAME.win) with the source
// and the debug pairs of the code compiled from script source, so that the player's error
// reports, -trace and -bp name source lines.
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/FileReplace.h"

#include "writer/Description.h"
#include "writer/GameChunksWriter.h"
#include "writer/GameWriter.h"

namespace {

bool WriteDebugInformation(tavw::GameWriter& writer, const std::string& gamePath, std::string* error) {
    std::string path = tavw::DebugFilePath(gamePath);
    if (path.empty()) return true;  // the player looks for none
    std::vector<tavw::DebugEntryDesc> entries = tavw::DebugEntriesOf(writer);
    if (entries.empty()) {
        // A file left by an earlier build would give this game's code the old lines.
        std::remove(path.c_str());
        return true;
    }
    std::vector<uint8_t> bytes;
    if (!tavw::WriteDebugFile(entries, &bytes, error)) return false;
    // Whole or not at all, like the game file: a cut file would give the code wrong lines.
    if (FileReplace_WriteWhole(path.c_str(), bytes.data(), bytes.size())) return true;
    *error = "cannot write " + path;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::string in, out;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            out = argv[++i];
        else if (in.empty() && argv[i][0] != '-')
            in = argv[i];
        else {
            std::fprintf(stderr, "tavpack: unexpected argument %s\n", argv[i]);
            return 2;
        }
    }
    if (in.empty() || out.empty()) {
        std::fprintf(stderr, "usage: tavpack DESCRIPTION -o GAMEFILE\n");
        return 2;
    }
    tavw::GameWriter writer;
    tavw::DescriptionParser parser;
    std::string error;
    if (!parser.ParseFile(in, writer, &error) || !writer.WriteFile(out, &error) ||
        !WriteDebugInformation(writer, out, &error)) {
        std::fprintf(stderr, "tavpack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
