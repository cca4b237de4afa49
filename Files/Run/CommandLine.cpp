/*
 * Keeps its own copy of the start-up arguments, storing a null entry as empty text, and hands them
 * out by an index counted from 1.
 */
#include "Files/Run/CommandLine.h"

#include <string>
#include <vector>

namespace {
std::vector<std::string> g_args;
}

void CommandLine_Save(int argc, char** argv) {
    g_args.clear();
    for (int i = 0; i < argc; ++i) g_args.emplace_back(argv && argv[i] ? argv[i] : "");
}

int32_t CommandLine_ArgCount() { return static_cast<int32_t>(g_args.size()); }

const char* CommandLine_GetArg(int32_t n) {
    if (n < 1 || n > CommandLine_ArgCount()) return "";
    return g_args[static_cast<size_t>(n - 1)].c_str();
}
