/*
 * Turns each request into media control strings, sent through one helper whose answer lands in a
 * shared reply buffer. Queries open the device and ask for a disc before they read anything, so an
 * empty drive or muted audio reads as 0 or false. The device's time format is shared state too:
 * tmsf (track:minute:second:frame) is the resting format, and calls that work in milliseconds
 * switch it and then put it back.
 */
#include "Files/Sound/CD_Audio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Port/Mci/Mci.h"
#include "Win32/TavelorinM.h"

namespace {

// Replies of the CD commands are read from one 20-byte buffer; errors are not reported.
char g_reply[20];

// The returned pointer is g_reply itself, so the next Send overwrites it: convert or compare an
// answer before sending again. Clearing it first makes a muted call answer with an empty string,
// which reads as 0 and equals no status word.
const char* Send(const char* command) {
    g_reply[0] = 0;
    if (no_audio_flag) return g_reply;
    Mci_SendString(command, g_reply, sizeof g_reply);
    return g_reply;
}

// The decimal reading of the leading digits (blanks and a sign allowed), 0 when none.
int32_t ReadInt(const char* text) {
    long v = std::strtol(text, nullptr, 10);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// The two characters at offset, as an integer; a reply not longer than the offset reads 0.
int32_t TwoAt(const char* text, size_t offset) {
    if (std::strlen(text) <= offset) return 0;
    char two[3] = {text[offset], text[offset + 1], 0};
    return ReadInt(two);
}

void Open() { Send("open cdaudio"); }

// A millisecond query: the time format switched by `format`, the status read when a disc is
// there, then back to tmsf.
int32_t MillisecondQuery(const char* format, const char* status) {
    Open();
    Send(format);
    int32_t value = 0;
    if (CD_IsPresent()) value = ReadInt(Send(status));
    // Sent without a disc as well, so the format never stays at milliseconds after an early miss.
    Send("set cdaudio time format tmsf wait");
    return value;
}

}  // namespace

void CD_Init() {
    Send("close cdaudio");
    Send("open cdaudio");
}

bool CD_IsPresent() {
    Open();
    return std::strcmp(Send("status cdaudio media present"), "true") == 0;
}

int32_t CD_GetTrackCount() {
    Open();
    if (!CD_IsPresent()) return 0;
    return ReadInt(Send("status cdaudio number of tracks"));
}

bool CD_IsPlaying() {
    Open();
    if (!CD_IsPresent()) return false;
    return std::strcmp(Send("status cdaudio mode"), "playing") == 0;
}

bool CD_IsPaused() {
    Open();
    if (!CD_IsPresent()) return false;
    const char* mode = Send("status cdaudio mode");
    // A stopped disc counts as paused too.
    return std::strcmp(mode, "paused") == 0 || std::strcmp(mode, "stopped") == 0;
}

int32_t CD_GetTrack() {
    Open();
    Send("set cdaudio time format tmsf wait");
    if (!CD_IsPresent()) return 0;
    // In tmsf a position such as "03:01:25:10" has the track at offset 0, here 3.
    return TwoAt(Send("status cdaudio position"), 0);
}

int32_t CD_GetLength() { return MillisecondQuery("set cdaudio time format ms wait", "status cdaudio length wait"); }

int32_t CD_GetTrackLength(int32_t track) {
    Open();
    // Without a disc the track count is 0, so this test refuses every track.
    if (track <= 0 || track > CD_GetTrackCount()) return 0;
    char command[256];
    std::snprintf(command, sizeof command, "status cdaudio length track %d", track);
    Send("set cdaudio time format milliseconds wait");
    int32_t length = 0;
    if (CD_IsPresent()) length = ReadInt(Send(command));
    Send("set cdaudio time format tmsf wait");
    return length;
}

int32_t CD_GetPosition() {
    return MillisecondQuery("set cdaudio time format milliseconds wait", "status cdaudio position");
}

int32_t CD_GetTrackPosition() {
    Open();
    Send("set cdaudio time format tmsf wait");
    if (!CD_IsPresent()) return 0;
    const char* reply = Send("status cdaudio position");
    const int32_t minutes = TwoAt(reply, 3), seconds = TwoAt(reply, 6);
    // "03:01:25:10" gives 1 * 60000 + 25 * 1000 = 85000; the frames are dropped, so the result is
    // in whole seconds.
    return minutes * 60000 + seconds * 1000;
}

void CD_Play(int32_t first, int32_t last) {
    if (!CD_IsPresent()) return;
    Send("set cdaudio time format tmsf wait");
    if (last < first) return;
    if (first < 1) first = 1;
    char command[256];
    // A bare number in tmsf means the start of that track, so playing through track 4 of 10 needs
    // "to 5". The last track has no successor, and the command then runs to the end of the disc.
    if (last < CD_GetTrackCount()) std::snprintf(command, sizeof command, "play cdaudio from %d to %d", first, last + 1);
    else std::snprintf(command, sizeof command, "play cdaudio from %d", first);
    Send(command);
}

void CD_Stop() {
    if (CD_IsPresent()) Send("stop cdaudio");
}

void CD_Pause() {
    if (CD_IsPresent()) Send("pause cdaudio");
}

void CD_Resume() {
    // Play without a "from" goes on from the current position.
    if (CD_IsPresent()) Send("play cdaudio");
}

void CD_SetPosition(int32_t ms) {
    if (!CD_IsPresent()) return;
    Send("set cdaudio time format milliseconds wait");
    char command[256];
    // CD_IsPlaying sends commands of its own but leaves the time format alone, so ms is still read
    // as milliseconds. A disc that is not playing is only moved, not started.
    std::snprintf(command, sizeof command, CD_IsPlaying() ? "play cdaudio from %d" : "seek cdaudio to %d", ms);
    Send(command);
    Send("set cdaudio time format tmsf");
}

void CD_SetTrackPosition(int32_t ms) {
    if (!CD_IsPresent()) return;
    if (CD_GetTrack() <= 0) return;
    char position[64];
    // On track 3, 85000 ms becomes "3:1:25".
    std::snprintf(position, sizeof position, "%d:%d:%d", CD_GetTrack(), ms / 60000, (ms % 60000) / 1000);
    Send("set cdaudio time format tmsf wait");
    char command[256];
    std::snprintf(command, sizeof command, "%s%s", CD_IsPlaying() ? "play cdaudio from " : "seek cdaudio to ", position);
    Send(command);
    Send("set cdaudio time format tmsf");
}

void CD_OpenDoor() {
    Open();
    Send("set cdaudio door open");
}

void CD_CloseDoor() {
    Open();
    Send("set cdaudio door closed");
}
