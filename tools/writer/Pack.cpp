#include "writer/Pack.h"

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
#include "writer/LoadBack.h"
#include "writer/PackFiles.h"

namespace tavw {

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

// The outputs must be none of the inputs: the game, or the debug file beside it, written over
// the description or a file it reads would destroy it. Compared as files, so that another name
// of the same file is caught too.
bool CheckOutputs(const DescriptionParser& parser, const std::string& description, const std::string& gamePath,
                  std::string* error) {
    const std::string debugPath = DebugFilePath(gamePath);
    const std::vector<InputFile>& inputs = parser.Inputs();
    auto input = [&](const std::string& path) -> const InputFile* {
        for (const InputFile& f : inputs)
            if (f.path == path || InputFile_Is(path, f)) return &f;
        return nullptr;
    };
    auto what = [&](const InputFile& f) {
        return &f == &inputs.front() ? std::string("the description itself") : "a file the description reads (" + f.path + ")";
    };
    if (const InputFile* f = input(gamePath)) {
        *error = description + ": -o " + gamePath + " is " + what(*f) + ": the game would overwrite it";
        return false;
    }
    if (debugPath.empty()) return true;
    if (PackFiles_Same(debugPath, gamePath)) {
        *error = description + ": -o " + gamePath + " is a debug-information file name: the debug file beside the game "
                 "would be the game itself (name the game otherwise, as NAME.win)";
        return false;
    }
    if (const InputFile* f = input(debugPath)) {
        *error = description + ": the debug-information file of -o " + gamePath + " is " + debugPath + ", " + what(*f) +
                 ": it would be replaced";
        return false;
    }
    return true;
}

// The game file and its debug-information file, both built before either is written. The
// debug file is a pair with the game it was built for: the old one goes first, so that no kill
// can leave the new game beside the old game's lines (at worst the new game has no debug file
// yet, and its reports name no lines rather than wrong ones).
bool WriteGameAndDebugInformation(GameWriter& writer, const std::string& description, const std::string& gamePath,
                                  std::string* error) {
    std::vector<uint8_t> game;
    if (!writer.Build(&game, error)) {
        *error = description + ": " + *error;
        return false;
    }
    // The player's loader is the judge of what the writer made.
    if (!LoadBack_Check(game, writer, description, error)) return false;
    const std::string debugPath = DebugFilePath(gamePath);
    std::vector<uint8_t> debug;
    const std::vector<DebugEntryDesc> entries = DebugEntriesOf(writer);
    if (!debugPath.empty() && !entries.empty() && !WriteDebugFile(entries, &debug, error)) return false;
    if (!debugPath.empty() && std::remove(debugPath.c_str()) != 0 && errno != ENOENT) {
        *error = "cannot remove the old " + debugPath + " (" + std::strerror(errno) + ")";
        return false;
    }
    // Whole or not at all: a failed or killed write leaves the old file, never a cut one.
    errno = 0;
    if (!FileReplace_WriteWhole(gamePath.c_str(), game.data(), game.size())) {
        *error = PackFiles_CannotWrite(gamePath, errno);
        return false;
    }
    if (debug.empty()) return true;  // no code from source, or no debug file for this name
    errno = 0;
    if (FileReplace_WriteWhole(debugPath.c_str(), debug.data(), debug.size())) return true;
    *error = PackFiles_CannotWrite(debugPath, errno);
    return false;
}

}  // namespace

bool Pack_Description(const std::string& in, const std::string& out, std::string* error,
                      std::vector<std::string>* warnings) {
    // Before the work: an output that cannot be written is a mistake of the command line.
    const std::string problem = PackFiles_WriteProblem(out);
    if (!problem.empty()) {
        *error = "cannot write " + out + ": " + problem;
        return false;
    }
    GameWriter writer;
    DescriptionParser parser;
    RemoveDeadTemporaries(out);
    if (!parser.ParseFile(in, writer, error) || !CheckOutputs(parser, in, out, error) ||
        !WriteGameAndDebugInformation(writer, in, out, error))
        return false;
    if (warnings) warnings->insert(warnings->end(), parser.Warnings().begin(), parser.Warnings().end());
    return true;
}

}  // namespace tavw
