/*
 * Collects keyboard, mouse, wheel and touch input and gives game code a picture of it that is
 * renewed once per step. Window message handlers write a pending state; IO_StartStep moves it into
 * the current state that the queries read, then adds the touch buttons and posts an ended login
 * dialog. In playback the current state comes from a file of fixed-size records instead, and a
 * recording stores it at the end of the same call. IO_SetRecordPlayback must come before IO_Init,
 * which opens the file and makes the button pool; IO_Finish frees them and resets the input state.
 */
#include "Files/IO/IO_Main.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/IniFile.h"
#include "Files/Base/UTF8.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/IO_Http.h"
#include "Files/Function/InputQuery.h"
#include "Files/Run/Profiler.h"
#include "Files/Run/Run_Steps.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int kButtonFlags = kIO_MouseDevices * 3;  // device x 3 + button - 1

// What the queries return. Setters change it between steps, but for the keyboard and mouse device
// 0 a value set here alone is replaced by the pending one at the next Latch.
struct CurrentState {
    uint16_t lastChar;
    char16_t string[kIO_StringUnits];
    int32_t lastKey;
    int32_t key;
    // Down flags are levels that hold until a release; pressed and released are edges that live
    // for one step, because IO_StartStep clears them before new input comes in.
    uint8_t keyDown[kIO_KeyCount];
    uint8_t keyPressed[kIO_KeyCount];
    uint8_t keyReleased[kIO_KeyCount];
    int32_t lastButton[kIO_MouseDevices];
    int32_t button[kIO_MouseDevices];
    uint8_t buttonDown[kButtonFlags];
    uint8_t buttonPressed[kButtonFlags];
    uint8_t buttonReleased[kButtonFlags];
    uint8_t wheelUp[kIO_MouseDevices];
    uint8_t wheelDown[kIO_MouseDevices];
    int32_t cursorX, cursorY;
    int32_t pointerX, pointerY;
    int32_t deviceX[kIO_MouseDevices];
    int32_t deviceY[kIO_MouseDevices];
};

// Written by the message handlers; only device 0 has a pending copy.
struct PendingState {
    // One byte, while the current copy has 16 bits: Latch replaces the low half and leaves the
    // high half as it was.
    uint8_t lastChar;
    char16_t string[kIO_StringUnits];
    int32_t lastKey;
    int32_t key;
    uint8_t keyDown[kIO_KeyCount];
    uint8_t keyPressed[kIO_KeyCount];
    uint8_t keyReleased[kIO_KeyCount];
    int32_t lastButton;
    int32_t button;
    uint8_t buttonDown[3];
    uint8_t buttonPressed[3];
    uint8_t buttonReleased[3];
    uint8_t wheelUp;
    uint8_t wheelDown;
    int32_t pointerX, pointerY;
};

CurrentState g_cur;
PendingState g_pend;

// The code a key message's code is turned into; the identity from program start on.
struct KeyMap {
    int32_t code[kIO_KeyCount];
    KeyMap() { Reset(); }
    void Reset() {
        for (int k = 0; k < kIO_KeyCount; ++k) code[k] = k;
    }
};
KeyMap g_keyMap;
int32_t g_typingCount = 0;  // shared by the current and the pending string
bool g_firstLatch = true;

bool g_record = false;
bool g_playback = false;
char* g_recordName = nullptr;
// Null when nothing is open, also after a failed open or write. The step routines test this
// pointer, so a failure ends the file work without changing g_record or g_playback.
FILE* g_recordFile = nullptr;

VirtualButton* g_pool = nullptr;
char* g_texture = nullptr;
IO_TouchPoint g_touch[kIO_TouchPoints];
// Bit i is set when button i was touched in the last step; comparing it with the new mask gives
// the press and release edges.
uint32_t g_touchedMask = 0;

IO_Services g_services;

// Room for 1024 characters of three bytes and a terminator.
char g_utf8[(kIO_StringUnits - 1) * 3 + 1];

bool ValidKey(int32_t key) { return key >= 0 && key < kIO_KeyCount; }
// Buttons count from 1. A stored button of 0 means none, and the setters refuse it.
bool ValidButton(int32_t button) { return button >= 1 && button <= 3; }
bool ValidDevice(int32_t device) { return device >= 0 && device < kIO_MouseDevices; }
// Three flags per device in a row: button 2 of device 1 is at 1 * 3 + 2 - 1 = 4. Device 0 has
// indexes 0 to 2, which is why its flags can be copied to and from the pending arrays as the first
// three bytes.
int ButtonIndex(int32_t button, int32_t device) { return device * 3 + button - 1; }

void CopyCurrentToPending() {
    g_pend.lastChar = static_cast<uint8_t>(g_cur.lastChar & 0xFF);
    std::memcpy(g_pend.string, g_cur.string, sizeof g_pend.string);
    g_pend.lastKey = g_cur.lastKey;
    g_pend.key = g_cur.key;
    std::memcpy(g_pend.keyDown, g_cur.keyDown, kIO_KeyCount);
    std::memcpy(g_pend.keyPressed, g_cur.keyPressed, kIO_KeyCount);
    std::memcpy(g_pend.keyReleased, g_cur.keyReleased, kIO_KeyCount);
    g_pend.lastButton = g_cur.lastButton[0];
    g_pend.button = g_cur.button[0];
    std::memcpy(g_pend.buttonDown, g_cur.buttonDown, 3);
    std::memcpy(g_pend.buttonPressed, g_cur.buttonPressed, 3);
    std::memcpy(g_pend.buttonReleased, g_cur.buttonReleased, 3);
    g_pend.wheelUp = g_cur.wheelUp[0];
    g_pend.wheelDown = g_cur.wheelDown[0];
}

void Latch() {
    // Values set in the current state before the first step would be overwritten by the pending
    // copy, so the copy goes the other way once. Key and button messages that came before it are
    // dropped by this; the pointer is not part of the copy and keeps its position.
    if (g_firstLatch) {
        CopyCurrentToPending();
        g_firstLatch = false;
    }
    if (g_services.getCursorPos) g_services.getCursorPos(&g_cur.cursorX, &g_cur.cursorY);

    g_cur.lastChar = static_cast<uint16_t>((g_cur.lastChar & 0xFF00) | g_pend.lastChar);
    std::memcpy(g_cur.string, g_pend.string, sizeof g_cur.string);
    g_cur.pointerX = g_cur.deviceX[0] = g_pend.pointerX;
    g_cur.pointerY = g_cur.deviceY[0] = g_pend.pointerY;
    // Copied whole, so a down flag that a virtual button set in the last step is gone here and
    // must be set again while the touch lasts.
    std::memcpy(g_cur.keyDown, g_pend.keyDown, kIO_KeyCount);
    g_cur.key = g_pend.key;
    g_cur.lastKey = g_pend.lastKey;
    g_cur.button[0] = g_pend.button;
    g_cur.lastButton[0] = g_pend.lastButton;
    std::memcpy(g_cur.buttonDown, g_pend.buttonDown, 3);
    g_cur.wheelUp[0] = g_pend.wheelUp;
    g_cur.wheelDown[0] = g_pend.wheelDown;

    for (int k = 0; k < kIO_KeyCount; ++k) {
        if (g_pend.keyPressed[k]) g_cur.keyPressed[k] = 1;
        if (g_pend.keyReleased[k]) g_cur.keyReleased[k] = 1;
    }
    for (int b = 0; b < 3; ++b) {
        if (g_pend.buttonPressed[b]) g_cur.buttonPressed[b] = 1;
        if (g_pend.buttonReleased[b]) g_cur.buttonReleased[b] = 1;
    }

    // Edges and wheel flags are used up once handed over; left set, one press would show again in
    // every later step. The down flags, key and button stay, since a release message ends them.
    std::memset(g_pend.keyPressed, 0, kIO_KeyCount);
    std::memset(g_pend.keyReleased, 0, kIO_KeyCount);
    std::memset(g_pend.buttonPressed, 0, 3);
    std::memset(g_pend.buttonReleased, 0, 3);
    g_pend.wheelUp = 0;
    g_pend.wheelDown = 0;
}

void GameSize(int32_t* w, int32_t* h) {
    *w = *h = 0;
    if (g_services.getGameSize) g_services.getGameSize(w, h);
}

void BackBufferSize(int32_t* w, int32_t* h) {
    *w = *h = 0;
    if (g_services.getBackBufferSize) g_services.getBackBufferSize(w, h);
}

// Turns touches into key and button flags of the current state. It has to run after Latch, which
// overwrites the down flags it sets.
void UpdateVirtualButtons() {
    if (!g_pool) return;
    int32_t gw, gh, bw, bh;
    GameSize(&gw, &gh);
    BackBufferSize(&bw, &bh);
    uint32_t mask = 0;
    for (IO_TouchPoint& t : g_touch) {
        // The top bit marks a point that is touching; a point without it is left as it is.
        if (!(t.state & 0x80000000u)) continue;
        if (bw > 0 && bh > 0) {
            // Touch positions are in back-buffer pixels, buttons in game coordinates: x = 960 in a
            // buffer 1920 wide with a game 640 wide gives 320. The product is taken in 64 bits so
            // that it cannot overflow.
            const int64_t px = static_cast<int64_t>(t.x) * gw / bw;
            const int64_t py = static_cast<int64_t>(t.y) * gh / bh;
            // Only the first 32 records have a bit in the mask.
            for (int i = 0; i < 32; ++i) {
                const VirtualButton& b = g_pool[i];
                if (!(b.flags & 1)) continue;
                // Right and bottom are exclusive, so two buttons that share an edge are not both
                // hit there. Overlapping buttons do each get their bit.
                if (b.left <= px && px < b.right && b.top <= py && py < b.bottom) mask |= 1u << i;
            }
        }
        // A point counts for one step: if it is not marked again before the next one, its button
        // is seen as released.
        t.state = 0;
    }
    const uint32_t changed = g_touchedMask ^ mask;
    for (int i = 0; i < 32; ++i) {
        const VirtualButton& b = g_pool[i];
        if (!(b.flags & 1)) continue;
        const bool touched = (mask >> i) & 1u;
        const bool edge = (changed >> i) & 1u;
        uint8_t *pressed, *down, *released;
        // A key wins over a mouse button when a record has both. A record whose key is out of
        // range does nothing, even if its button is valid.
        if (b.key != 0) {
            if (!ValidKey(b.key)) continue;
            pressed = &g_cur.keyPressed[b.key];
            down = &g_cur.keyDown[b.key];
            released = &g_cur.keyReleased[b.key];
        } else if (ValidButton(b.button)) {
            pressed = &g_cur.buttonPressed[b.button - 1];
            down = &g_cur.buttonDown[b.button - 1];
            released = &g_cur.buttonReleased[b.button - 1];
        } else {
            continue;
        }
        // A touch lasting three steps gives pressed in the first, down in the second and third,
        // and released in the step after.
        if (touched && edge) *pressed = 1;
        if (touched && !edge) *down = 1;
        if (!touched && edge) *released = 1;
    }
    g_touchedMask = mask;
}

void PostLoginResult() {
    IO_LoginDialogState* d = InputQuery_LoginState();
    // 2 and -1 are the states with an answer to deliver; in any other state nothing is posted.
    if (d->status != 2 && d->status != -1) return;
    // A step that ends before the dispatch (a room change, a frozen inactive window) leaves the
    // answer waiting: it is posted once, or the game would get a second, empty answer.
    if (AsyncEvents_Waiting(IO_LoginResultProcess)) return;
    AsyncEvents_PostFinished(IO_LoginResultProcess);
}

// ---- the 2,939-byte step record, little-endian ----

void Put16(uint8_t*& p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p += 2;
}
void Put32(uint8_t*& p, int32_t v) {
    // Shifting the unsigned form keeps negative values well defined: -1 becomes four bytes of
    // 0xFF.
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
    p += 4;
}
void PutBytes(uint8_t*& p, const uint8_t* src, int n) {
    std::memcpy(p, src, static_cast<size_t>(n));
    p += n;
}

// The field order is the file format and must match ReadPlaybackStep; released comes before
// pressed, unlike in the struct. The size fits 1025 string units, 256 keys and 5 devices: 2 + 2050
// + 8 + 768 + 40 + 45 + 10 + 16 = 2939. A new field changes kIO_RecordSize and makes older
// recordings unreadable.
void WriteRecordStep() {
    if (!g_recordFile) return;
    uint8_t rec[kIO_RecordSize];
    uint8_t* p = rec;
    Put16(p, g_cur.lastChar);
    for (char16_t u : g_cur.string) Put16(p, static_cast<uint16_t>(u));
    Put32(p, g_cur.lastKey);
    Put32(p, g_cur.key);
    PutBytes(p, g_cur.keyDown, kIO_KeyCount);
    PutBytes(p, g_cur.keyReleased, kIO_KeyCount);
    PutBytes(p, g_cur.keyPressed, kIO_KeyCount);
    for (int32_t v : g_cur.lastButton) Put32(p, v);
    for (int32_t v : g_cur.button) Put32(p, v);
    PutBytes(p, g_cur.buttonDown, kButtonFlags);
    PutBytes(p, g_cur.buttonReleased, kButtonFlags);
    PutBytes(p, g_cur.buttonPressed, kButtonFlags);
    PutBytes(p, g_cur.wheelUp, kIO_MouseDevices);
    PutBytes(p, g_cur.wheelDown, kIO_MouseDevices);
    Put32(p, g_cur.cursorX);
    Put32(p, g_cur.cursorY);
    Put32(p, g_cur.pointerX);
    Put32(p, g_cur.pointerY);
    if (std::fwrite(rec, 1, sizeof rec, g_recordFile) == sizeof rec) return;
    // A full disk or a device that takes nothing: said once, and the recording ends there.
    g_pConsole->Output("Recording to \"%s\" stopped: %s\n", g_recordName, std::strerror(errno));
    // With the pointer null, later steps return at the top, so the message is not repeated.
    std::fclose(g_recordFile);
    g_recordFile = nullptr;
}

// Reads fields in record order from a record that may be cut short; a field not wholly present
// is left as it was.
class RecordReader {
public:
    RecordReader(const uint8_t* data, size_t size) : p_(data), left_(size) {}
    // A failed take also gives up the bytes that are left. With 3 bytes remaining, a 4-byte field
    // fails, and a 2-byte field after it must fail too, or it would read part of the wrong field.
    bool Take(size_t n, const uint8_t** out) {
        if (left_ < n) {
            left_ = 0;
            return false;
        }
        *out = p_;
        p_ += n;
        left_ -= n;
        return true;
    }
    void U16(uint16_t* v) {
        const uint8_t* b;
        if (Take(2, &b)) *v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    // The bytes are widened to unsigned before the shift; a top byte of 128 or more shifted by 24
    // as an int would run into the sign bit.
    void I32(int32_t* v) {
        const uint8_t* b;
        if (Take(4, &b))
            *v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                      (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
    }
    // Flags are stored as 0 or 1 whatever the file holds.
    void Flags(uint8_t* dst, int n) {
        const uint8_t* b;
        if (Take(static_cast<size_t>(n), &b))
            for (int i = 0; i < n; ++i) dst[i] = b[i] ? 1 : 0;
    }

private:
    const uint8_t* p_;
    size_t left_;
};

// A playback file is outside input: keys and buttons read from it are kept in their ranges
// and the string keeps its terminator, whatever the bytes say.
void ReadPlaybackStep() {
    // A short read sets the end-of-file mark, so from the next step on nothing is read. Keys then
    // keep their last down state, while the edges stay clear because IO_StartStep has cleared
    // them.
    if (!g_recordFile || std::feof(g_recordFile)) return;
    uint8_t rec[kIO_RecordSize];
    size_t got = std::fread(rec, 1, sizeof rec, g_recordFile);
    RecordReader r(rec, got);
    r.U16(&g_cur.lastChar);
    const uint8_t* s;
    if (r.Take(sizeof(char16_t) * kIO_StringUnits, &s)) {
        for (int i = 0; i < kIO_StringUnits; ++i) g_cur.string[i] = static_cast<char16_t>(s[2 * i] | (s[2 * i + 1] << 8));
        g_cur.string[kIO_StringUnits - 1] = 0;
    }
    // Starting from the current value lets a record that is cut off here keep it; a value out of
    // range becomes 0, no key.
    int32_t v = g_cur.lastKey;
    r.I32(&v);
    g_cur.lastKey = ValidKey(v) ? v : 0;
    v = g_cur.key;
    r.I32(&v);
    g_cur.key = ValidKey(v) ? v : 0;
    r.Flags(g_cur.keyDown, kIO_KeyCount);
    r.Flags(g_cur.keyReleased, kIO_KeyCount);
    r.Flags(g_cur.keyPressed, kIO_KeyCount);
    // Stored values go from 0 (none) to 3; the array order is that of the writer.
    for (int32_t* arr : {g_cur.lastButton, g_cur.button}) {
        for (int d = 0; d < kIO_MouseDevices; ++d) {
            v = arr[d];
            r.I32(&v);
            arr[d] = (v >= 0 && v <= 3) ? v : 0;
        }
    }
    r.Flags(g_cur.buttonDown, kButtonFlags);
    r.Flags(g_cur.buttonReleased, kButtonFlags);
    r.Flags(g_cur.buttonPressed, kButtonFlags);
    r.Flags(g_cur.wheelUp, kIO_MouseDevices);
    r.Flags(g_cur.wheelDown, kIO_MouseDevices);
    r.I32(&g_cur.cursorX);
    r.I32(&g_cur.cursorY);
    r.I32(&g_cur.pointerX);
    r.I32(&g_cur.pointerY);
    // The record has no per-device positions, so that of device 0 is rebuilt from the pointer, the
    // same equality Latch keeps.
    g_cur.deviceX[0] = g_cur.pointerX;
    g_cur.deviceY[0] = g_cur.pointerY;
}

void CloseRecordFile() {
    if (g_recordFile) std::fclose(g_recordFile);
    g_recordFile = nullptr;
}

// Why the record or playback file cannot be used, or empty when it can. The name is the user's
// own command-line argument: it is taken as given.
std::string RecordFileProblem() {
    if (!g_recordName || !*g_recordName) return std::string("no file name follows ") + (g_playback ? "-playback" : "-record");
    struct stat st;
    const bool exists = stat(g_recordName, &st) == 0;
    // Asked before opening: opening a named pipe waits for the other end, and writing one (or
    // a device) can block the game for good.
    if (exists && !S_ISREG(st.st_mode)) return "it is not a regular file";
    if (g_playback) {
        if (!exists) return std::strerror(errno);
        if (st.st_size == 0) return "the file is empty";
        return std::string();
    }
    // The same file under any name (a link, another spelling): recording would overwrite it.
    struct stat game;
    // Device and inode number together identify a file whatever path leads to it. The check has to
    // come before OpenRecording, which empties the file.
    if (exists && game_file_name && stat(game_file_name, &game) == 0 && game.st_dev == st.st_dev && game.st_ino == st.st_ino)
        return "it is the game file being played";
    return std::string();
}

// Opens the recording for writing, and only as a regular file: a name that became a named
// pipe or a device since it was asked about is refused without waiting (non-blocking open)
// and without writing to it.
FILE* OpenRecording(std::string* why) {
    // O_TRUNC is left out on purpose: the file is emptied below, once the descriptor is known to
    // be a regular file. On failure the reason stays empty and the caller takes it from errno.
    const int fd = open(g_recordName, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = "it is not a regular file";
        close(fd);
        return nullptr;
    }
    FILE* f = nullptr;
    // Setting the flags to 0 takes the non-blocking mode off again, so later writes behave
    // normally. From a successful fdopen on, the stream owns the descriptor and fclose closes
    // both.
    if (ftruncate(fd, 0) == 0 && fcntl(fd, F_SETFL, 0) == 0) f = fdopen(fd, "wb");
    if (!f) {
        *why = std::strerror(errno);
        // Without a stream the descriptor is still ours to close. The reason is stored first,
        // because close may change errno.
        close(fd);
    }
    return f;
}

// Opens the record or playback file; a file that cannot be used is named on the console with
// the reason, and the run goes on without it (a playback then reads no input at all).
void OpenRecordFile() {
    std::string why = RecordFileProblem();
    if (why.empty()) {
        g_recordFile = g_playback ? std::fopen(g_recordName, "rb") : OpenRecording(&why);
        // Without a buffer each record goes out in its own step, so a full disk shows up in the
        // fwrite of that step and not at a later flush or at closing.
        if (g_recordFile) std::setvbuf(g_recordFile, nullptr, _IONBF, 0);
        else if (why.empty()) why = std::strerror(errno);
    }
    if (why.empty()) return;
    std::string what = g_playback ? "Cannot play back" : "Cannot record";
    if (g_recordName && *g_recordName) what += std::string(g_playback ? " \"" : " to \"") + g_recordName + "\"";
    g_pConsole->Output("%s: %s; %s\n", what.c_str(), why.c_str(),
                       g_playback ? "the game runs without keyboard and mouse input" : "the game plays without recording");
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// A constant that is not found, or a missing service, gives 0, which means no key or button.
// Otherwise the low eight bits are kept: 321 gives 65.
int32_t ConstantLow8(const char* name) {
    double value = 0;
    if (!g_services.findConstant || !g_services.findConstant(name, &value)) return 0;
    return Real_Truncate(value) & 0xFF;
}

}  // namespace

// ---- queries and setters ----

uint16_t IO_GetKeyboardLastChar() { return g_cur.lastChar; }

void IO_SetKeyboardLastChar(char c) {
    // The character is sign-extended: the byte 0xE9 is stored as 0xFFE9. The next Latch replaces
    // the low byte only.
    g_cur.lastChar = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(c)));
}

// The result lies in one shared buffer that the next call overwrites, so a caller that needs it
// longer must copy it. A 16-bit unit takes at most three bytes, which is what the buffer is sized
// for.
const char* IO_GetKeyboardString() {
    char* w = g_utf8;
    for (int i = 0; i < kIO_StringUnits - 1 && g_cur.string[i] != 0; ++i) UTF8_WriteChar(&w, static_cast<uint16_t>(g_cur.string[i]));
    *w = 0;
    return g_utf8;
}

// Null clears the string and longer text is cut at kIO_StringUnits - 1 units. The typing count and
// the pending string are set along with it, so the next typed character is added to this text and
// the next Latch does not bring the old one back.
void IO_SetKeyboardString(const char* utf8) {
    int n = 0;
    if (utf8) {
        const char* p = utf8;
        while (*p && n < kIO_StringUnits - 1) g_cur.string[n++] = static_cast<char16_t>(UTF8_ReadChar(&p));
    }
    g_cur.string[n] = 0;
    g_typingCount = n;
    std::memcpy(g_pend.string, g_cur.string, sizeof g_pend.string);
}

int32_t IO_GetKeyboardLastKey() { return g_cur.lastKey; }
int32_t IO_GetKeyboardKey() { return g_cur.key; }

// The pending key and last key are zeroed, so the value set here lasts until the next Latch, which
// brings 0 unless a new key went down in between.
void IO_SetKeyboardLastKey(int32_t key) {
    if (!ValidKey(key)) return;
    g_cur.lastKey = key;
    g_pend.lastKey = 0;
    g_pend.key = 0;
}

void IO_SetKeyboardKey(int32_t key) {
    if (ValidKey(key)) g_cur.key = key;
}

bool IO_CheckKeyDown(int32_t key) { return ValidKey(key) && g_cur.keyDown[key]; }
bool IO_CheckKeyPressed(int32_t key) { return ValidKey(key) && g_cur.keyPressed[key]; }
bool IO_CheckKeyReleased(int32_t key) { return ValidKey(key) && g_cur.keyReleased[key]; }

// Both copies are cleared, or the next Latch would restore the key. If it is still held, its next
// key-down message counts as a new press.
void IO_ClearKey(int32_t key) {
    if (!ValidKey(key)) return;
    g_cur.keyDown[key] = g_cur.keyPressed[key] = g_cur.keyReleased[key] = 0;
    g_pend.keyDown[key] = g_pend.keyPressed[key] = g_pend.keyReleased[key] = 0;
}

int32_t IO_GetMouseLastButton(int32_t device) { return ValidDevice(device) ? g_cur.lastButton[device] : 0; }
int32_t IO_GetMouseButton(int32_t device) { return ValidDevice(device) ? g_cur.button[device] : 0; }

// Changes the current state only: for device 0 the next Latch puts the pending value back, while
// the other devices have no pending copy and keep it.
void IO_SetMouseLastButton(int32_t button, int32_t device) {
    if (ValidButton(button) && ValidDevice(device)) g_cur.lastButton[device] = button;
}

// The setter refuses 0, so forgetting the button needs its own routine. The pending copy goes too,
// or Latch would bring it back.
void IO_ForgetMouseLastButton() {
    g_cur.lastButton[0] = 0;
    g_pend.lastButton = 0;
}

// Reads what the messages have left so far, without waiting for the next step. After
// IO_SetKeyboardLastKey has zeroed it, a nonzero value shows that a key has gone down since.
int32_t IO_GetPendingKeyboardLastKey() { return g_pend.lastKey; }
int32_t IO_GetPendingMouseLastButton() { return g_pend.lastButton; }

void IO_SetMouseButton(int32_t button, int32_t device) {
    if (ValidButton(button) && ValidDevice(device)) g_cur.button[device] = button;
}

bool IO_CheckMouseDown(int32_t button, int32_t device) {
    return ValidButton(button) && ValidDevice(device) && g_cur.buttonDown[ButtonIndex(button, device)];
}
bool IO_CheckMousePressed(int32_t button, int32_t device) {
    return ValidButton(button) && ValidDevice(device) && g_cur.buttonPressed[ButtonIndex(button, device)];
}
bool IO_CheckMouseReleased(int32_t button, int32_t device) {
    return ValidButton(button) && ValidDevice(device) && g_cur.buttonReleased[ButtonIndex(button, device)];
}
bool IO_CheckWheelUp(int32_t device) { return ValidDevice(device) && g_cur.wheelUp[device]; }
bool IO_CheckWheelDown(int32_t device) { return ValidDevice(device) && g_cur.wheelDown[device]; }

void IO_ClearMouseButton(int32_t button, int32_t device) {
    if (!ValidButton(button) || !ValidDevice(device)) return;
    const int i = ButtonIndex(button, device);
    g_cur.buttonDown[i] = g_cur.buttonPressed[i] = g_cur.buttonReleased[i] = 0;
    // The pending arrays hold three flags of device 0; the index of another device would lie
    // beyond them.
    if (device == 0) g_pend.buttonDown[i] = g_pend.buttonPressed[i] = g_pend.buttonReleased[i] = 0;
}

int32_t IO_GetKeyMap(int32_t key) { return ValidKey(key) ? g_keyMap.code[key] : key; }

// The code is stored unchecked, and the message handlers test the result instead. With 65 mapped
// to 37, a key message for 65 sets the flags of key 37, and queries for 65 do not see it.
void IO_SetKeyMap(int32_t key, int32_t code) {
    if (ValidKey(key)) g_keyMap.code[key] = code;
}

void IO_ResetKeyMap() { g_keyMap.Reset(); }

// Clears both copies, since the next Latch would otherwise bring the old input back. Buttons and
// wheel are cleared for device 0 alone, and the pointer and cursor positions stay.
void IO_Clear() {
    std::memset(g_cur.string, 0, sizeof g_cur.string);
    std::memcpy(g_pend.string, g_cur.string, sizeof g_pend.string);
    g_typingCount = 0;
    g_cur.lastKey = g_cur.key = 0;
    g_pend.lastKey = g_pend.key = 0;
    g_cur.lastChar = 0;
    g_pend.lastChar = 0;
    std::memset(g_cur.keyDown, 0, kIO_KeyCount);
    std::memset(g_cur.keyPressed, 0, kIO_KeyCount);
    std::memset(g_cur.keyReleased, 0, kIO_KeyCount);
    std::memset(g_pend.keyDown, 0, kIO_KeyCount);
    std::memset(g_pend.keyPressed, 0, kIO_KeyCount);
    std::memset(g_pend.keyReleased, 0, kIO_KeyCount);
    g_cur.button[0] = g_cur.lastButton[0] = 0;
    g_pend.button = g_pend.lastButton = 0;
    for (int b = 0; b < 3; ++b) {
        g_cur.buttonDown[b] = g_cur.buttonPressed[b] = g_cur.buttonReleased[b] = 0;
        g_pend.buttonDown[b] = g_pend.buttonPressed[b] = g_pend.buttonReleased[b] = 0;
    }
    g_cur.wheelUp[0] = g_cur.wheelDown[0] = 0;
    g_pend.wheelUp = g_pend.wheelDown = 0;
}

int32_t IO_GetCursorX() { return g_cur.cursorX; }
int32_t IO_GetCursorY() { return g_cur.cursorY; }
int32_t IO_GetPointerX() { return g_cur.pointerX; }
int32_t IO_GetPointerY() { return g_cur.pointerY; }
int32_t IO_GetDevicePointerX(int32_t device) { return ValidDevice(device) ? g_cur.deviceX[device] : 0; }
int32_t IO_GetDevicePointerY(int32_t device) { return ValidDevice(device) ? g_cur.deviceY[device] : 0; }

// ---- window messages ----

void IO_OnKeyDown(int32_t code) {
    // The key map may hold any code, so the mapped key is checked, not only the message's.
    const int32_t key = IO_GetKeyMap(code);
    if (!ValidKey(key)) return;
    g_pend.lastKey = g_pend.key = key;
    // A held key sends repeated key-down messages; the down flag keeps these from counting as new
    // presses.
    if (g_pend.keyDown[key] != 1) g_pend.keyPressed[key] = 1;
    g_pend.keyDown[key] = 1;
}

void IO_OnKeyUp(int32_t code) {
    const int32_t key = IO_GetKeyMap(code);
    if (!ValidKey(key)) return;
    // Releasing another key leaves the held one as the current key: with A down and then B,
    // letting go of A keeps B. The last key is not touched by a release.
    if (key == g_pend.key) g_pend.key = 0;
    // The pending press stays: a key pressed and released between two steps shows both.
    g_pend.keyDown[key] = 0;
    g_pend.keyReleased[key] = 1;
}

void IO_OnChar(uint16_t code) {
    g_pend.lastChar = static_cast<uint8_t>(code & 0xFF);
    char16_t* s = g_pend.string;
    if (g_typingCount < 0) g_typingCount = 0;
    // A full string starts again with its last character. With 1025 units the limit is 1023: the
    // next character typed leaves a string of two, the 1023rd and the new one. This keeps room for
    // the character and its terminator below.
    if (g_typingCount >= kIO_StringUnits - 2) {
        s[0] = s[g_typingCount - 1];
        s[1] = 0;
        g_typingCount = 1;
    }
    // Code 8 is backspace and takes one unit off, with nothing to do on an empty string. Other
    // codes below 32 add nothing to the string, though they are still stored as the last
    // character.
    if (code == 8) {
        if (s[0] != 0) {
            if (g_typingCount > 0) --g_typingCount;
            s[g_typingCount] = 0;
        }
    } else if (code < 32) {
        s[g_typingCount] = 0;
    } else {
        s[g_typingCount++] = static_cast<char16_t>(code);
        s[g_typingCount] = 0;
    }
}

void IO_OnMouseDown(int32_t button, int32_t x, int32_t y) {
    (void)x;
    (void)y;
    if (!ValidButton(button)) return;
    g_pend.lastButton = g_pend.button = button;
    if (!g_pend.buttonDown[button - 1]) g_pend.buttonPressed[button - 1] = 1;
    g_pend.buttonDown[button - 1] = 1;
}

// Unlike a key, a button that goes down and up between two steps shows only its release, because
// the pending press is cleared here. Any release also sets the held button to 0, whichever button
// it was.
void IO_OnMouseUp(int32_t button) {
    if (!ValidButton(button)) return;
    g_pend.button = 0;
    g_pend.buttonDown[button - 1] = 0;
    g_pend.buttonPressed[button - 1] = 0;
    g_pend.buttonReleased[button - 1] = 1;
}

void IO_OnWheelUp(uint32_t modifiers, int32_t x, int32_t y, int32_t* handled) {
    (void)modifiers;
    (void)x;
    (void)y;
    // A flag and not a count: several notches between two steps are seen as one.
    g_pend.wheelUp = 1;
    if (handled) *handled = 1;
}

void IO_OnWheelDown(uint32_t modifiers, int32_t x, int32_t y, int32_t* handled) {
    (void)modifiers;
    (void)x;
    (void)y;
    g_pend.wheelDown = 1;
    if (handled) *handled = 1;
}

// Reaches the queries at the next Latch; during playback there is no Latch, and the recorded
// position is used.
void IO_SetPendingPointer(int32_t x, int32_t y) {
    g_pend.pointerX = x;
    g_pend.pointerY = y;
}

// ---- lifecycle and the game step ----

void IO_SetRecordPlayback(bool record, bool playback, const char* fileName) {
    g_record = record;
    g_playback = playback;
    MEM_FREE(g_recordName);
    g_recordName = fileName ? MEM_STRDUP(fileName) : nullptr;
}

void IO_Init() {
    std::memset(g_touch, 0, sizeof g_touch);
    IO_Clear();
    IO_ResetKeyMap();
    if (g_record || g_playback) {
        // Both modes use the same name and file pointer, so playback wins and the file being
        // played is not recorded over.
        if (g_playback) g_record = false;
        CloseRecordFile();
        OpenRecordFile();
    }
    IO_MakeVirtualButtonPool();
}

// Closes the file and frees the pool, so pointers from IO_GetVirtualButton end here. The services
// stay set.
void IO_Finish() {
    CloseRecordFile();
    MEM_FREE(g_pool);
    g_pool = nullptr;
    MEM_FREE(g_texture);
    g_texture = nullptr;
    MEM_FREE(g_recordName);
    g_recordName = nullptr;
    g_record = g_playback = false;
    // Back to the state of program start, so a later IO_Init begins from nothing.
    std::memset(&g_cur, 0, sizeof g_cur);
    std::memset(&g_pend, 0, sizeof g_pend);
    std::memset(g_touch, 0, sizeof g_touch);
    g_keyMap.Reset();
    g_typingCount = 0;
    g_firstLatch = true;
    g_touchedMask = 0;
}

// Must run once at the start of each step, before game code asks for input. The edges of the last
// step go first, since Latch only adds to them.
void IO_StartStep() {
    std::memset(g_cur.keyPressed, 0, kIO_KeyCount);
    std::memset(g_cur.keyReleased, 0, kIO_KeyCount);
    std::memset(g_cur.buttonPressed, 0, kButtonFlags);
    std::memset(g_cur.buttonReleased, 0, kButtonFlags);
    std::memset(g_cur.wheelUp, 0, kIO_MouseDevices);
    std::memset(g_cur.wheelDown, 0, kIO_MouseDevices);
    // Playback replaces all live input: messages stay in the pending state, touches are not looked
    // at, and no login result is posted.
    if (g_playback) {
        ReadPlaybackStep();
    } else {
        Latch();
        UpdateVirtualButtons();
        PostLoginResult();
    }
    // Comes last so that the record also holds what the virtual buttons did; playback then needs
    // no touches to repeat it.
    if (g_record) WriteRecordStep();
}

// Counts the buttons with flag 2 first, because the vertices are asked for in one block of six per
// button. Both loops must use the same test, or the second would write more vertices than were
// allocated.
void IO_DrawVirtualButtons() {
    if (!g_pool) return;
    int shown = 0;
    for (int i = 0; i < kIO_VirtualButtons; ++i)
        if (g_pool[i].flags & 2) ++shown;
    if (shown == 0) return;
    int32_t gw, gh, bw, bh;
    GameSize(&gw, &gh);
    BackBufferSize(&bw, &bh);
    // The game size is a divisor below, so a size of zero ends the drawing here.
    if (!g_services.allocVertices || gw <= 0 || gh <= 0) return;
    Overlay_Begin();
    auto* v = static_cast<IO_TexturedVertex*>(
        g_services.allocVertices(4, nullptr, static_cast<int32_t>(sizeof(IO_TexturedVertex)), shown * 6));
    if (v) {
        for (int i = 0; i < kIO_VirtualButtons; ++i) {
            const VirtualButton& b = g_pool[i];
            if (!(b.flags & 2)) continue;
            // The reverse of the scaling in UpdateVirtualButtons: left = 320 in a game 640 wide
            // lands at 960 in a buffer 1920 wide.
            const float x1 = static_cast<float>(static_cast<double>(b.left) * bw / gw);
            const float y1 = static_cast<float>(static_cast<double>(b.top) * bh / gh);
            const float x2 = static_cast<float>(static_cast<double>(b.right) * bw / gw);
            const float y2 = static_cast<float>(static_cast<double>(b.bottom) * bh / gh);
            // Two triangles that share the diagonal from top left to bottom right.
            const float corners[6][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x2, y2}, {x1, y2}, {x1, y1}};
            for (const auto& c : corners) *v++ = IO_TexturedVertex{c[0], c[1], 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f};
        }
    }
    Overlay_End();
}

// ---- virtual buttons ----

void IO_MakeVirtualButtonPool() {
    if (g_pool) return;
    g_pool = static_cast<VirtualButton*>(MEM_ALLOC(sizeof(VirtualButton) * kIO_VirtualButtons, true));
    if (!g_pool) return;
    for (int i = 0; i < kIO_VirtualButtons; ++i) g_pool[i].slot = static_cast<int16_t>(i);
}

// Finds a record without reserving it: it counts as free until its flags are set, so two calls in
// a row give the same one.
VirtualButton* IO_FindFreeVirtualButton() {
    if (!g_pool) return nullptr;
    for (int i = 0; i < kIO_VirtualButtons; ++i)
        if (g_pool[i].flags == 0) return &g_pool[i];
    return nullptr;
}

VirtualButton* IO_GetVirtualButton(int32_t slot) {
    if (!g_pool || slot < 0 || slot >= kIO_VirtualButtons) return nullptr;
    return &g_pool[slot];
}

// Zero flags free the slot for reuse; the other fields keep their old values until someone fills
// them again.
void IO_DeleteVirtualButton(int32_t slot) {
    if (VirtualButton* b = IO_GetVirtualButton(slot)) b->flags = 0;
}

void IO_ClearVirtualButtonFlags() {
    if (!g_pool) return;
    for (int i = 0; i < kIO_VirtualButtons; ++i) g_pool[i].flags = 0;
}

const char* IO_GetVirtualButtonTexture() { return g_texture; }

// Gives a key code, or 0 for none. A name with VK_ is looked up as a constant; other text gives
// its first byte, so "A" is 65 and the rest is ignored. Null, empty text, a leading blank and
// button names give 0.
int32_t IO_ParseVirtualKeyName(const char* text) {
    if (!text) return 0;
    if (StartsWith(text, "VK_")) return ConstantLow8(text);
    const unsigned char first = static_cast<unsigned char>(text[0]);
    if (StartsWith(text, "MB_") || first == ' ' || (first >= '\t' && first <= '\r')) return 0;
    return first;
}

// The result is not limited to 1 to 3 here; UpdateVirtualButtons skips a record whose button is
// outside that range.
int32_t IO_ParseVirtualButtonName(const char* text) {
    if (!text || !StartsWith(text, "MB_")) return 0;
    return ConstantLow8(text);
}

// Adds to the buttons that already exist. Sections are numbered from 0, so NUM_BUTTONS = 2 reads
// IO_BUTTON_0 and IO_BUTTON_1, and a missing count reads none.
void IO_LoadVirtualButtons(const IniFile& ini) {
    IO_MakeVirtualButtonPool();
    const int32_t count = ini.ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
    if (const char* tex = ini.ReadString("IO_VIRTUAL_BUTTONS", "TEXTURE", nullptr)) {
        MEM_FREE(g_texture);
        g_texture = MEM_STRDUP(tex);
    }
    for (int32_t i = 0; i < count; ++i) {
        VirtualButton* b = IO_FindFreeVirtualButton();
        // With all 128 records taken every further section would be skipped: stop reading.
        if (!b) break;
        char section[32];
        std::snprintf(section, sizeof section, "IO_BUTTON_%d", static_cast<int>(i));
        b->left = ini.ReadInt(section, "X", 0);
        b->top = ini.ReadInt(section, "Y", 0);
        b->width = ini.ReadInt(section, "W", 0);
        b->height = ini.ReadInt(section, "H", 0);
        b->u = ini.ReadInt(section, "U", 0);
        b->v = ini.ReadInt(section, "V", 0);
        // The exclusive right edge: X = 10 and W = 50 give 60, so the last column hit is 59.
        b->right = Int_WrapAdd(b->left, b->width);
        b->bottom = Int_WrapAdd(b->top, b->height);
        b->key = IO_ParseVirtualKeyName(ini.ReadString(section, "KEY", nullptr));
        b->button = IO_ParseVirtualButtonName(ini.ReadString(section, "BUTTON", nullptr));
        // Setting the flags takes the record, so the next search finds another one. The value 1
        // makes it react to touches; drawing needs flag 2 as well.
        b->flags = 1;
    }
}

IO_TouchPoint* IO_GetTouchPoints() { return g_touch; }

void IO_SetServices(const IO_Services& services) { g_services = services; }
const IO_Services& IO_GetServices() { return g_services; }

// Builds the result map of the posted login record from the dialog's state, which is read at
// dispatch and not when the record was made. With outMap null no map is made, but the answer still
// counts as delivered.
int32_t IO_LoginResultProcess(void* record, void* userData, int32_t* outMap) {
    (void)record;
    (void)userData;
    IO_LoginDialogState* d = InputQuery_LoginState();
    // Missing names become empty strings, so the map has all four keys after a cancelled dialog
    // too.
    const DsMapPair pairs[4] = {
        {"id", static_cast<double>(d->id), nullptr},
        {"username", 0.0, d->username ? d->username : ""},
        {"password", 0.0, d->password ? d->password : ""},
        {"status", d->status == 2 ? 1.0 : -1.0, nullptr},
    };
    if (outMap) *outMap = DsMap_CreateFromPairs(4, pairs);
    // The map holds its own copies: the module forgets the password now.
    InputQuery_LoginDelivered();
    return 63;
}
