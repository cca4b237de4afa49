// tavpack: builds a game data file from a readable description (tools/writer/README.md).
//   tavpack DESCRIPTION -o GAMEFILE
//   tavpack --builtins     (the player's built-in functions, their argument counts, its variables)
// Beside GAMEFILE goes its debug-information file (GAME.zndebug for GAME.win) with the source
// and the debug pairs of the code compiled from script source, so that the player's error
// reports, -trace and -bp name source lines. The game is read back with the player's own
// loader before it replaces the old file: a game the player would refuse is never written.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "writer/BuiltinList.h"
#include "writer/Pack.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--builtins") == 0) {
        tavw::PrintBuiltins(stdout);
        return 0;
    }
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
        std::fprintf(stderr, "usage: tavpack DESCRIPTION -o GAMEFILE | tavpack --builtins\n");
        return 2;
    }
    // Nothing leaves unanswered: whatever a reader throws refuses the description.
    try {
        std::string error;
        std::vector<std::string> warnings;
        if (tavw::Pack_Description(in, out, &error, &warnings)) {
            for (const std::string& warning : warnings) std::fprintf(stderr, "tavpack: warning: %s\n", warning.c_str());
            return 0;
        }
        std::fprintf(stderr, "tavpack: %s\n", error.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavpack: %s: cannot be packed: %s\n", in.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "tavpack: %s: cannot be packed: an unexpected failure\n", in.c_str());
    }
    return 1;
}
