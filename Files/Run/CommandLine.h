// The arguments the player was started with, as main received them (the program path first),
// for the parameter built-ins.
#pragma once
#include <cstdint>

void CommandLine_Save(int argc, char** argv);
int32_t CommandLine_ArgCount();
// Entry n, counted from 1 (the program path), or the empty text when there is no such entry.
const char* CommandLine_GetArg(int32_t n);
