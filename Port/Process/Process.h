// Processes: programs started with an argument vector (never through a shell), in a given
// folder, and children that finish while nobody waits for them reaped later.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// Splits a command line the way Windows programs split theirs: blanks and tabs separate
// arguments; double quotes group blanks into one argument (two quotes inside a quoted part
// give one quote); 2n backslashes before a quote give n backslashes and the quote groups,
// 2n+1 give n backslashes and a literal quote; other backslashes are plain.
std::vector<std::string> Process_SplitCommandLine(const char* line);

// Starts argv[0] (looked up on PATH when it has no slash) with the arguments, its current
// folder set to `folder` when that is not empty. False when it could not be started.
bool Process_Start(const std::vector<std::string>& argv, const char* folder, pid_t* pid);
// True once the child has ended (it is reaped then).
bool Process_HasEnded(pid_t pid);
// A child nobody waits for any more: it is reaped by a later Process_ReapFinished.
void Process_Detach(pid_t pid);
// Reaps every detached child that has ended; the others stay listed.
void Process_ReapFinished();
