// Program entry, command line, start-up and shut-down of the player.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kTokenSize = 4096;

// The option state that the command line and "/options.ini" set.
extern uint8_t debug_flag;
extern int32_t debug_overlay_setting;
extern uint8_t trace_flag;
extern uint8_t ext_trace_flag;
extern uint8_t new_exec_flag;
extern uint8_t no_audio_flag;
extern uint8_t in_a_window_flag;
extern uint8_t record_flag;
extern uint8_t playback_flag;
extern char* record_file_name;

extern char g_CommandToken[kTokenSize];

// The whole run: argv becomes the command-line buffer, then start-up, the main loop and
// shut-down. Answers the process's exit code: 0 after a normal run, non-zero when the start-up
// failed (its message was shown).
int Tavelorin_Main(int argc, char** argv);

// Resets the option flags (not the trace flag) and applies every option of argv after the
// program name, each argument taken whole as it came (quotes, blanks and length kept).
void ParseArguments(int argc, char** argv);
// The same for options written in one text (may be null), cut into tokens by
// NextCommandLineToken.
void ParseCommandLine(const char* text);
// Cuts the next token from text at pos into g_CommandToken; answers the position after it.
size_t NextCommandLineToken(size_t pos, const char* text);

// Test seam: the executable path that GetExecutablePath answers (null: the real one).
void Run_SetExecutablePath(const char* path);
// Forgets the game file name and the cached folders (shut-down does this too).
void Run_ResetPaths();
