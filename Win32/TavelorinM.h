// Program entry, command line, start-up and shut-down of the player.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kCommandLineSize = 8192;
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

extern char g_CommandLine[kCommandLineSize];
extern char g_CommandToken[kTokenSize];

// The whole run: argv becomes the command-line buffer, then start-up, the main loop and
// shut-down. Answers the process's exit code: 0 after a normal run, non-zero when the start-up
// failed (its message was shown).
int Tavelorin_Main(int argc, char** argv);

// Joins argv into the command-line buffer form: blanks separate the arguments and an argument
// with a blank or control character is quoted, so that the tokenizer gives argv back. Cut at
// 8191 characters.
void BuildCommandLine(int argc, char** argv, char* out, size_t outSize);
// Resets the option flags (not the trace flag) and applies every option in text (may be null).
void ParseCommandLine(const char* text);
// Cuts the next token from text at pos into g_CommandToken; answers the position after it.
size_t NextCommandLineToken(size_t pos, const char* text);

// Test seam: the executable path that GetExecutablePath answers (null: the real one).
void Run_SetExecutablePath(const char* path);
// Forgets the game file name and the cached folders (shut-down does this too).
void Run_ResetPaths();
