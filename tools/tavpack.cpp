// tavpack: builds a game data file from a readable description.
//   tavpack DESCRIPTION -o GAMEFILE
#include <cstdio>
#include <cstring>
#include <string>

#include "writer/Description.h"
#include "writer/GameWriter.h"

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
    if (!parser.ParseFile(in, writer, &error) || !writer.WriteFile(out, &error)) {
        std::fprintf(stderr, "tavpack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
