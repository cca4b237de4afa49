// Random valid game code run on every executor of the player, whose consoles must agree: the
// VM with its shortcuts, the VM with them off (a breakpoint is set), the VM under -trace (whose
// own trace lines must also be the same with the shortcuts off), and the tree executor.
//
// The programs keep to the language both executors define alike: whole numbers where a
// number is rounded, compared, used as an index or a count, or meets a bitwise operator;
// divisors that are never 0; no `-` or `~` of a truth value; no script called in the value of
// a compound assignment (the executors read its target at different times); no variable read
// before it is written; `with` over several instances only with bodies whose result does not depend on the
// visiting order; no `break` or `continue` inside `with`, no script that ends without `return`.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace execdiff {

struct Script {
    std::string name;
    std::string source;
};

// One generated program: its main code (run as script `main`) and the scripts it calls.
struct Program {
    uint64_t seed = 0;
    std::string main;
    std::vector<Script> scripts;
};

Program Generate(uint64_t seed);

// Writes one game that runs the programs one after the other in its first step, each opened
// by the line "== program SEED". False with the writer's message.
bool PackGame(const std::vector<Program>& programs, const std::string& path, std::string* error);

struct Run {
    int rc = -1;
    bool timedOut = false;
    std::vector<std::string> lines;   // what the game printed
    std::vector<std::string> traces;  // the VM's -trace lines, in order
    std::string console;              // all of it
};

// Plays the game with the player program and the options in folder dir.
Run Play(const std::string& player, const std::string& game, const std::vector<std::string>& options,
         const std::string& dir, int seconds);

struct Mode {
    const char* name;
    std::vector<std::string> options;
};
// The executors and settings compared: vm, vm with a breakpoint, vm -trace, vm -trace with a
// breakpoint, and the tree executor.
const std::vector<Mode>& Modes();

// Packs the programs into one game in dir, plays it in every mode and compares. Answers the
// empty text when all agree; otherwise which program and mode part, with both consoles'
// lines around the first difference.
std::string CheckPrograms(const std::vector<Program>& programs, const std::string& player, const std::string& dir,
                          int seconds = 120);

// The program as readable text (its scripts, then its main code), for reports.
std::string Describe(const Program& p);

}  // namespace execdiff
