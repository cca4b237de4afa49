// Media control command strings: the music track ("mpegvideo" aliases) and the CD drive
// ("cdaudio"), driven by the same text commands and answering with the same replies the sound
// layer expects.
//
// Only the commands the sound layer and the CD functions send are understood; any other text
// answers an error and an empty reply. A "mpegvideo" alias decodes its file with libsndfile
// and plays it on one OpenAL source of the current context through a queue of buffers that a
// thread of this layer keeps filled, so music never waits for the game's frame. Without a
// current OpenAL context music plays silently (its mode stays "stopped"). There is no CD
// drive: every "cdaudio" command fails, so no disc is ever found.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Error numbers answered by Mci_SendString (0: success).
constexpr uint32_t kMciErrUnrecognizedKeyword = 259;
constexpr uint32_t kMciErrUnrecognizedCommand = 261;
constexpr uint32_t kMciErrHardware = 262;
constexpr uint32_t kMciErrInvalidDeviceName = 263;
constexpr uint32_t kMciErrMissingParameter = 273;
constexpr uint32_t kMciErrFileNotFound = 275;
constexpr uint32_t kMciErrDuplicateAlias = 289;
constexpr uint32_t kMciErrBadInteger = 270;
constexpr uint32_t kMciErrInvalidFile = 296;

// Carries out one command. The reply (cut to replySize - 1 bytes, always terminated when
// replySize > 0) is empty unless the command answers something. Answers 0 or an error number.
uint32_t Mci_SendString(const char* command, char* reply, uint32_t replySize);
// The text of an error number, cut to size - 1 bytes; false for an unknown number (the text
// then says so).
bool Mci_GetErrorString(uint32_t error, char* text, uint32_t size);
// Stops every track, joins the refill threads and deletes their sources and buffers; run
// before the OpenAL context goes. Aliases are forgotten.
void Mci_CloseAll();

// Test seam: while set, every command is shown to the responder first. An answer of an error
// number (0 for success) with *reply filled ends the command there; no answer lets the
// command run as it would without the responder.
using MciResponder = std::function<std::optional<uint32_t>(const std::string& command, std::string* reply)>;
void Mci_SetResponder(MciResponder responder);
