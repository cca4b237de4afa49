// tavpack: builds a game data file from a readable description (tools/writer/README.md).
//   tavpack DESCRIPTION -o GAMEFILE
// Beside GAMEFILE goes its debug-information file (GAME.zndebug for GAME.win) with the source
// and the debug pairs of the code compiled from script source, so that the player's error
// reports, -trace and -bp name source lines.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/FileReplace.h"

#include "writer/Description.h"
#include "writer/GameChunksWriter.h"
#include "writer/GameWriter.h"

namespace {

// The folder a path lies in, as the temporaries beside it are named.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A tavpack killed while it wrote leaves its temporary beside the target: every later run removes
// those of writers that are no longer running (a running one's is its own business). Only the
// target's own folder is looked at, not the folders below it.
void RemoveDeadTemporaries(const std::string& target) {
    const std::string folder = FolderOf(target);
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> found;
    while (const dirent* e = readdir(d))
        if (FileReplace_IsTemporaryName(e->d_name)) found.push_back(folder + "/" + e->d_name);
    closedir(d);
    for (const std::string& path : found) {
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) FileReplace_RemoveStale(path.c_str());
    }
}

// The game file and its debug-information file, both built before either is written. The
// debug file is a pair with the game it was built for: the old one goes first, so that no kill
// can leave the new game beside the old game's lines (at worst the new game has no debug file
// yet, and its reports name no lines rather than wrong ones).
bool WriteGameAndDebugInformation(tavw::GameWriter& writer, const std::string& gamePath, std::string* error) {
    std::vector<uint8_t> game;
    if (!writer.Build(&game, error)) return false;
    const std::string debugPath = tavw::DebugFilePath(gamePath);
    std::vector<uint8_t> debug;
    const std::vector<tavw::DebugEntryDesc> entries = tavw::DebugEntriesOf(writer);
    if (!debugPath.empty() && !entries.empty() && !tavw::WriteDebugFile(entries, &debug, error)) return false;
    if (!debugPath.empty() && std::remove(debugPath.c_str()) != 0 && errno != ENOENT) {
        *error = "cannot remove the old " + debugPath + " (" + std::strerror(errno) + ")";
        return false;
    }
    // Whole or not at all: a failed or killed write leaves the old file, never a cut one.
    if (!FileReplace_WriteWhole(gamePath.c_str(), game.data(), game.size())) {
        *error = "cannot write " + gamePath;
        return false;
    }
    if (debug.empty()) return true;  // no code from source, or no debug file for this name
    if (FileReplace_WriteWhole(debugPath.c_str(), debug.data(), debug.size())) return true;
    *error = "cannot write " + debugPath;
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
    RemoveDeadTemporaries(out);
    if (!parser.ParseFile(in, writer, &error) || !WriteGameAndDebugInformation(writer, out, &error)) {
        std::fprintf(stderr, "tavpack: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& warning : parser.Warnings()) std::fprintf(stderr, "tavpack: warning: %s\n", warning.c_str());
    return 0;
}
