// The player's built-ins as a game developer looks them up: `tavpack --builtins`.
#pragma once
#include <cstdio>

namespace tavw {

// Every built-in function with the number of arguments it takes, then every built-in variable,
// one a line, from the registry the writer compiles with (which is the player's).
void PrintBuiltins(std::FILE* out);

}  // namespace tavw
