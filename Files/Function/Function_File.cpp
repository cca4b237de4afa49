// The binary-file, text-file and legacy single-file built-ins and their slot tables. Every name
// game code passes goes through the sandbox: reads come from the save area first and the
// game's folder second, writes go to the save area only.
//
// Text files behave as text files do on the system the games were made for: each line feed
// written is stored as CR LF, and the legacy single file reads CR LF back as one line feed. The
// numbered text files read their bytes unchanged, so a line end stays two bytes there.
#include "Files/Function/Function_File.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Support/File_Helpers.h"
#include "Platform/MemoryManager.h"

namespace {

// Index 0 is not handed out by TakeFreeSlot, so game code can hold 31 binary and 31 numbered text
// files at once.
constexpr int kSlotCount = 32;
// The longest text one read returns, in bytes. The string readers drop what lies beyond it, while
// the readln functions leave it for the next call.
constexpr int32_t kLineLimit = 32767;
// Bigger buffers than stdio's default keep line-by-line writing out of the kernel.
constexpr size_t kStreamBuffer = 1 << 16;

// A stream that may be read and written must be repositioned between a write and a read.
enum class LastOp { kNone, kRead, kWrite };

// At most one of mem and stream is set: mode 0 reads through mem, the other modes work on stream.
// The operations test the handle as well as the open flag before using it.
struct BinaryFileSlot {
    uint8_t open = 0;
    // 0 reads, 1 writes from an empty file, and any other value reads and writes while keeping the
    // contents.
    int32_t mode = 0;
    std::string path;
    std::string name;  // as game code gave it, for the rewrite into the save area
    MemFile* mem = nullptr;
    FILE* stream = nullptr;
    LastOp last = LastOp::kNone;
};

// Numbered slots read through mem, but the legacy slot 0 reads through stream; writing uses stream
// in both. The state alone decides whether a slot is taken.
struct TextFileSlot {
    int32_t state = 0;  // 0 free, 1 reading, 2 writing
    std::string path;
    MemFile* mem = nullptr;
    FILE* stream = nullptr;
};

// Both tables live for the whole run; slot 0 of the text table is the legacy single file.
struct FileTables {
    BinaryFileSlot binary[kSlotCount];
    TextFileSlot text[kSlotCount];
};
FileTables g_files;

void Error(const char* message) { Code_Error_ReportRuntime(message, false); }

const char* Text(const ScriptValue& v) { return ScriptValue_Text(&v); }

// An empty path, which the path helpers return for a refused name, counts as a failed open. The
// buffer has to be set before the first operation on the stream.
FILE* OpenStream(const std::string& path, const char* mode) {
    FILE* f = path.empty() ? nullptr : LoadSave_OpenRegularFile(path.c_str(), mode);
    if (f) std::setvbuf(f, nullptr, _IOFBF, kStreamBuffer);
    return f;
}

// Closing the stream also flushes its buffered writes. The handles are nulled, so a second call on
// the same slot does nothing; path, name and the open flag are left to the caller.
void CloseBinaryHandle(BinaryFileSlot& s) {
    if (s.mem) MemFile_Close(s.mem);
    if (s.stream) std::fclose(s.stream);
    s.mem = nullptr;
    s.stream = nullptr;
    s.last = LastOp::kNone;
}

void CloseTextHandle(TextFileSlot& s) {
    if (s.mem) MemFile_Close(s.mem);
    if (s.stream) std::fclose(s.stream);
    s.mem = nullptr;
    s.stream = nullptr;
}

// Writes text the way a text-mode stream stores it: every line feed becomes CR LF.
void WriteText(FILE* f, const char* text, size_t len) {
    // The search is bounded by len, so no terminator is needed. "a\nb" is stored as a, CR, LF, b;
    // a CR already in the text is kept, so "\r\n" is stored as CR CR LF.
    const char* end = text + len;
    while (text < end) {
        const char* lf = static_cast<const char*>(std::memchr(text, '\n', static_cast<size_t>(end - text)));
        if (!lf) {
            std::fwrite(text, 1, static_cast<size_t>(end - text), f);
            return;
        }
        std::fwrite(text, 1, static_cast<size_t>(lf - text), f);
        std::fwrite("\r\n", 1, 2, f);
        text = lf + 1;
    }
}

// The first free slot from 1 up; none left is reported, and the result of an open stays -1
// until it succeeds.
int TakeFreeSlot(ScriptValue* result, bool binary) {
    // The slot found is not marked as taken here. The caller does that by setting open or state
    // once its file is open, so a failed open leaves the slot free.
    ScriptValue_SetReal(result, -1.0);
    for (int i = 1; i < kSlotCount; ++i)
        if (binary ? !g_files.binary[i].open : g_files.text[i].state == 0) return i;
    Error("Cannot open another file (maximum exceeded).");
    return -1;
}

// The open binary slot the argument names; a bad number or a free slot is reported.
BinaryFileSlot* OpenBinary(const ScriptValue& arg, const char* misuse = "File is not opened.") {
    int32_t n = Real_ToInt(arg.val);
    // The range is checked before the table is indexed.
    if (n < 1 || n >= kSlotCount || !g_files.binary[n].open) {
        Error(misuse);
        return nullptr;
    }
    return &g_files.binary[n];
}

// Gets a read-and-write stream ready for the next operation.
void Prepare(BinaryFileSlot& s, LastOp next) {
    // Seeking by zero keeps the position but meets the C library's demand for a repositioning call
    // when a stream changes between reading and writing. Straight after an open or a seek, last is
    // kNone and nothing is needed.
    if (s.last != LastOp::kNone && s.last != next) std::fseek(s.stream, 0, SEEK_CUR);
    s.last = next;
}

// ---- binary files

void F_FileBinOpen(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    const int n = TakeFreeSlot(result, true);
    if (n < 0) return;
    BinaryFileSlot& s = g_files.binary[n];
    CloseBinaryHandle(s);
    const char* name = Text(args[0]);
    const int32_t mode = Real_ToInt(args[1].val);
    std::string path;
    bool inBundleOnly = false;
    // The save area wins over the bundle. A name found in neither gets a save-area path, so that a
    // writing mode can create the file there, while mode 0 finds nothing to open.
    if (LoadSave_ExistsInSaveArea(name)) {
        path = File_SaveAreaPath(name);
    } else if (LoadSave_ExistsInBundle(name)) {
        path = File_BundlePath(name);
        inBundleOnly = true;
    } else {
        path = File_SaveAreaPath(name);
    }
    if (mode != 0 && inBundleOnly) {
        // Game code never writes into the game's folder: a file it wants to change there is
        // changed as a copy in the save area (mode 1 truncates, so nothing needs copying).
        if (mode != 1) {
            int32_t size = 0;
            uint8_t* bytes = LoadSave_ReadWholeFile(path.c_str(), &size);
            const bool copied = bytes && LoadSave_WriteToSaveArea(name, bytes, size);
            MEM_FREE(bytes);
            // An empty path makes the open below fail. Otherwise a failed copy would go on to
            // create an empty file in place of the one game code asked to change.
            if (!copied) path.clear();
        }
        if (!path.empty()) path = File_SaveAreaPath(name);
    }
    s.path = path;
    s.name = name;
    if (mode == 0) {
        s.mem = path.empty() ? nullptr : MemFile_OpenPath(path.c_str());
    } else if (!path.empty()) {
        // Opening a file for writing does not create missing folders, so this has to come first.
        LoadSave_CreateFolderOf(path.c_str());
        if (mode == 1) {
            s.stream = OpenStream(path, "wb");
        } else {
            // "r+b" keeps the contents but fails on a missing file, and "w+b" creates the file but
            // empties an existing one. The probe tells which of them fits, and it is closed before
            // the real open.
            FILE* probe = OpenStream(path, "rb");
            const bool exists = probe != nullptr;
            if (probe) std::fclose(probe);
            s.stream = OpenStream(path, exists ? "r+b" : "w+b");
        }
    }
    if (!s.mem && !s.stream) {
        g_pConsole->Output("Error opening binary file %s\n", name);
        return;
    }
    // Reached only with a working handle. On the failure path above, open stays 0 and the result
    // stays the -1 set by TakeFreeSlot.
    s.mode = mode;
    s.open = 1;
    s.last = LastOp::kNone;
    ScriptValue_SetReal(result, n);
}

void F_FileBinRewrite(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    BinaryFileSlot* slot = OpenBinary(args[0], "Trying to rewrite unopened file.");
    if (!slot) return;
    BinaryFileSlot& s = *slot;
    // The old handle goes first: a stream still open on the same path could flush its buffered
    // bytes into the new file when closed later.
    CloseBinaryHandle(s);
    // Rewriting starts the file afresh, in the save area whichever folder it was read from.
    s.path = File_SaveAreaPath(s.name.c_str());
    if (!s.path.empty()) {
        LoadSave_CreateFolderOf(s.path.c_str());
        s.stream = OpenStream(s.path, "w+b");
    }
    // Mode 1 lets F_FileBinWriteByte write, even to a file opened with mode 0, and makes
    // F_FileBinReadByte refuse, although the stream itself could do both.
    s.mode = 1;
}

void F_FileBinClose(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    BinaryFileSlot* slot = OpenBinary(args[0], "Trying to close unopened file.");
    if (!slot) return;
    BinaryFileSlot& s = *slot;
    CloseBinaryHandle(s);
    s.path.clear();
    s.name.clear();
    s.open = 0;
}

void F_FileBinPosition(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    BinaryFileSlot* s = OpenBinary(args[0]);
    if (!s) return;
    if (s->mem) ScriptValue_SetReal(result, MemFile_Tell(s->mem));
    else if (s->stream) ScriptValue_SetReal(result, static_cast<double>(std::ftell(s->stream)));
}

void F_FileBinSize(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    BinaryFileSlot* s = OpenBinary(args[0]);
    if (!s) return;
    if (s->mem) {
        ScriptValue_SetReal(result, s->mem->size);
    } else if (s->stream) {
        // The size is found by seeking to the end and returning: at position 10 of a 100-byte file
        // this gives 100 and goes back to 10. The seek also flushes pending writes, so they are
        // counted.
        const long at = std::ftell(s->stream);
        std::fseek(s->stream, 0, SEEK_END);
        ScriptValue_SetReal(result, static_cast<double>(std::ftell(s->stream)));
        std::fseek(s->stream, at, SEEK_SET);
        // The seeks above already repositioned the stream, so the next read or write needs no
        // extra one.
        s->last = LastOp::kNone;
    }
}

void F_FileBinSeek(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    BinaryFileSlot* s = OpenBinary(args[0]);
    if (!s) return;
    // A position past 32 bits is past the end, not the negative one a 32-bit rounding gives.
    const int64_t pos = Real_ToPosition(args[1].val);
    if (s->mem) {
        // A memory file takes a position past its end (reads fail there); a negative one is
        // refused like a stream refuses it.
        if (pos >= 0) s->mem->position = static_cast<int32_t>(std::min<int64_t>(pos, INT32_MAX));
    } else if (s->stream) {
        std::fseek(s->stream, static_cast<long>(pos), SEEK_SET);
        // The seek itself satisfies the rule that Prepare keeps, so either operation may follow
        // directly.
        s->last = LastOp::kNone;
    }
}

void F_FileBinReadByte(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    BinaryFileSlot* s = OpenBinary(args[0]);
    if (!s) return;
    // EOF stands for each way of getting no byte: the end of the file, a slot in mode 1 and a
    // missing handle all lead to the one message below.
    int c = EOF;
    if (s->mode == 0 && s->mem) {
        if (!MemFile_Eof(s->mem)) c = MemFile_GetC(s->mem);
    } else if (s->mode != 1 && s->stream) {
        Prepare(*s, LastOp::kRead);
        c = std::fgetc(s->stream);
    }
    if (c == EOF) {
        Error("Error reading byte.");
        return;
    }
    ScriptValue_SetReal(result, c);
}

void F_FileBinWriteByte(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    BinaryFileSlot* s = OpenBinary(args[0]);
    // A bad slot number is reported by OpenBinary, but writing to a file opened for reading is
    // ignored without a message.
    if (!s || s->mode == 0 || !s->stream) return;
    Prepare(*s, LastOp::kWrite);
    // Only the low eight bits are written: 256 becomes 0 and -1 becomes 255.
    std::fputc(static_cast<int>(static_cast<uint32_t>(Real_ToInt(args[1].val)) & 0xFFu), s->stream);
}

// ---- text files

TextFileSlot* Reading(const ScriptValue& arg) {
    const int32_t n = Real_ToInt(arg.val);
    // Starting at 1 keeps the legacy file in slot 0 out of reach of the numbered functions. The
    // mem test covers what the state alone does not show, since callers use the pointer unchecked.
    if (n < 1 || n >= kSlotCount || g_files.text[n].state != 1 || !g_files.text[n].mem) {
        Error("File is not opened for reading.");
        return nullptr;
    }
    return &g_files.text[n];
}

TextFileSlot* Writing(const ScriptValue& arg) {
    const int32_t n = Real_ToInt(arg.val);
    if (n < 1 || n >= kSlotCount || g_files.text[n].state != 2 || !g_files.text[n].stream) {
        Error("File not opened for writing.");
        return nullptr;
    }
    return &g_files.text[n];
}

void F_FileTextOpenRead(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    const int n = TakeFreeSlot(result, false);
    if (n < 0) return;
    TextFileSlot& s = g_files.text[n];
    s.path.clear();
    // The type is tested before Text is called on the argument. Returning here leaves state at 0,
    // so the slot stays free.
    if (!ScriptValue_IsString(&args[0])) {
        g_pConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const char* name = Text(args[0]);
    std::string path = File_ReadablePath(name);
    if (path.empty()) {
        g_pConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    s.path = path;
    s.mem = MemFile_OpenPath(path.c_str());
    if (!s.mem) {
        g_pConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    s.state = 1;
    ScriptValue_SetReal(result, n);
}

// Shared by write and append, which differ only in mode: "wb" empties an existing file and "ab"
// continues after its contents. Each early return leaves -1 as the result and the slot free,
// without a message.
void OpenTextForWriting(ScriptValue* result, const ScriptValue& arg, const char* mode) {
    const int n = TakeFreeSlot(result, false);
    if (n < 0) return;
    TextFileSlot& s = g_files.text[n];
    s.path = File_SaveAreaPath(Text(arg));
    if (s.path.empty()) return;
    LoadSave_CreateFolderOf(s.path.c_str());
    s.stream = OpenStream(s.path, mode);
    if (!s.stream) return;
    s.state = 2;
    ScriptValue_SetReal(result, n);
}

void F_FileTextOpenWrite(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    OpenTextForWriting(result, args[0], "wb");
}

void F_FileTextOpenAppend(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    OpenTextForWriting(result, args[0], "ab");
}

void F_FileTextClose(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    const int32_t n = Real_ToInt(args[0].val);
    // Only a number out of range is reported; closing a slot that is already free passes silently.
    if (n < 1 || n >= kSlotCount) {
        Error("Trying to close unexisting text file.");
        return;
    }
    TextFileSlot& s = g_files.text[n];
    CloseTextHandle(s);
    s.path.clear();
    s.state = 0;
}

void F_FileTextReadString(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    TextFileSlot* s = Reading(args[0]);
    if (!s) return;
    MemFile* f = s->mem;
    // A negative position counts as the end of the file, so the scan does not run and the result
    // is the empty string.
    const int32_t start = f->position < 0 ? f->size : f->position;
    int32_t end = start;
    while (end < f->size && f->data[end] != '\r' && f->data[end] != '\n') ++end;
    // The line end is left for readln; bytes of an overlong line are dropped.
    f->position = end;
    // For a line of 40000 bytes the position moves past all 40000, but only the first 32767 are
    // returned.
    const int32_t kept = end - start < kLineLimit ? end - start : kLineLimit;
    File_SetResultText(result, reinterpret_cast<const char*>(f->data) + start, start < f->size ? kept : 0);
}

void F_FileTextReadln(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    TextFileSlot* s = Reading(args[0]);
    if (!s) return;
    MemFile* f = s->mem;
    const int32_t start = f->position < 0 ? f->size : f->position;
    int32_t end = start;
    // The line end is part of the result, so "ab" with CR LF gives four bytes. A line of 40000
    // bytes plus LF comes back as 32767 bytes and then, on the next call, 7234.
    while (end < f->size && end - start < kLineLimit) {
        if (f->data[end++] == '\n') break;
    }
    f->position = end;
    File_SetResultText(result, reinterpret_cast<const char*>(f->data) + start, start < f->size ? end - start : 0);
}

void F_FileTextReadReal(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    TextFileSlot* s = Reading(args[0]);
    if (!s) return;
    // Zero is the result if MemFile_ReadReal stores nothing.
    double v = 0.0;
    MemFile_ReadReal(s->mem, &v);
    ScriptValue_SetReal(result, v);
}

void F_FileTextEof(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    TextFileSlot* s = Reading(args[0]);
    if (!s) return;
    ScriptValue_SetReal(result, MemFile_Eof(s->mem) ? 1.0 : 0.0);
}

void F_FileTextWriteString(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    TextFileSlot* s = Writing(args[0]);
    if (!s || !ScriptValue_IsString(&args[1]) || !args[1].str) return;
    WriteText(s->stream, args[1].str, std::strlen(args[1].str));
}

void F_FileTextWriteReal(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    TextFileSlot* s = Writing(args[0]);
    if (!s) return;
    char text[80];
    // The size passed is one less than the buffer, which leaves room for the space added next.
    // That space separates the number from whatever is written after it.
    VM_FormatReal(text, sizeof text - 1, args[1].val);
    std::strcat(text, " ");
    std::fputs(text, s->stream);
}

void F_FileTextWriteln(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    TextFileSlot* s = Writing(args[0]);
    if (!s) return;
    // The pair is written directly; sent through WriteText it would gain a second CR.
    std::fwrite("\r\n", 1, 2, s->stream);
}

// ---- the legacy single file (text slot 0)

TextFileSlot& Single() { return g_files.text[0]; }

// The legacy functions carry no slot number, so opening another file first closes the current one
// through here.
void CloseSingle() {
    TextFileSlot& s = Single();
    if (s.state == 0) return;
    CloseTextHandle(s);
    s.path.clear();
    s.state = 0;
}

// One character of the single file read as text: CR LF comes back as one line feed.
int SingleGetC(FILE* f) {
    int c = std::fgetc(f);
    if (c == '\r') {
        // Recognising CR LF takes one byte of lookahead. If the second byte is not LF it is pushed
        // back, and the CR is returned as an ordinary character.
        int d = std::fgetc(f);
        if (d == '\n') return '\n';
        if (d != EOF) std::ungetc(d, f);
    }
    return c;
}

FILE* SingleReading() {
    if (Single().state != 1 || !Single().stream) {
        Error("File not opened for reading.");
        return nullptr;
    }
    return Single().stream;
}

FILE* SingleWriting() {
    if (Single().state != 2 || !Single().stream) {
        Error("File not opened for writing.");
        return nullptr;
    }
    return Single().stream;
}

void F_FileOpenRead(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    // The previous file is closed even if the new one cannot be opened; the single file then stays
    // closed, and later reads report an error.
    CloseSingle();
    std::string path = File_ReadablePath(Text(args[0]));
    if (path.empty() || !File_Exists(path.c_str())) return;
    TextFileSlot& s = Single();
    s.stream = OpenStream(path, "rb");
    if (!s.stream) return;
    s.path = path;
    s.state = 1;
}

void OpenSingleForWriting(const ScriptValue& arg, const char* mode) {
    CloseSingle();
    std::string path = File_SaveAreaPath(Text(arg));
    if (path.empty()) return;
    LoadSave_CreateFolderOf(path.c_str());
    TextFileSlot& s = Single();
    s.stream = OpenStream(path, mode);
    if (!s.stream) return;
    s.path = path;
    s.state = 2;
}

void F_FileOpenWrite(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) { OpenSingleForWriting(args[0], "wb"); }
void F_FileOpenAppend(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) { OpenSingleForWriting(args[0], "ab"); }
void F_FileClose(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { CloseSingle(); }

void F_FileReadString(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    FILE* f = SingleReading();
    if (!f) return;
    std::string line;
    // Unlike F_FileTextReadString, this consumes the line end, so the next call starts on the
    // following line. Bytes past the limit are read and dropped until the line ends.
    for (int c = SingleGetC(f); c != EOF && c != '\n' && c != '\r'; c = SingleGetC(f))
        if (line.size() < static_cast<size_t>(kLineLimit)) line.push_back(static_cast<char>(c));
    File_SetResultText(result, line.data(), static_cast<int64_t>(line.size()));
}

void F_FileReadln(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    FILE* f = SingleReading();
    if (!f) return;
    std::string line;
    // The line feed stays in the result as one byte: "ab" with CR LF gives three bytes. A lone CR
    // does not end the line here, though it does in F_FileReadString.
    for (int c = SingleGetC(f); c != EOF; c = SingleGetC(f)) {
        line.push_back(static_cast<char>(c));
        if (c == '\n' || line.size() >= static_cast<size_t>(kLineLimit)) break;
    }
    File_SetResultText(result, line.data(), static_cast<int64_t>(line.size()));
}

// Tells whether c can extend the number read so far: a sign only at the start or right after the
// exponent letter, one point before the exponent, and one exponent letter after something else.
// "1.5e-3" is taken whole, while "1-2" stops after the 1.
bool NumberByte(int c, const std::string& sofar) {
    if (c >= '0' && c <= '9') return true;
    const char prev = sofar.empty() ? 0 : sofar.back();
    if (c == '+' || c == '-') return sofar.empty() || prev == 'e' || prev == 'E';
    if (c == '.') return sofar.find_first_of(".eE") == std::string::npos;
    if (c == 'e' || c == 'E') return !sofar.empty() && sofar.find_first_of("eE") == std::string::npos;
    return false;
}

void F_FileReadReal(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    FILE* f = SingleReading();
    if (!f) return;
    // White space is skipped together with line ends, so the number may stand on a later line.
    int c = SingleGetC(f);
    while (c == ' ' || (c >= '\t' && c <= '\r')) c = SingleGetC(f);
    std::string number;
    while (c != EOF && number.size() < 512 && NumberByte(c, number)) {
        number.push_back(static_cast<char>(c));
        c = SingleGetC(f);
    }
    // The character that ended the number is put back for the next read. After CR LF this is the
    // single line feed SingleGetC made of the pair, so the line end is still seen once.
    if (c != EOF) std::ungetc(c, f);
    ScriptValue_SetReal(result, Real_FromText(number.data(), number.size()));
}

void F_FileEof(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    if (Single().state != 1 || !Single().stream) {
        Error("File is not opened for reading.");
        return;
    }
    // feof turns true only after a read has run into the end. After reading a last line that ends
    // in a line feed it is still 0; without that line feed the read has already met the end and it
    // is 1.
    ScriptValue_SetReal(result, std::feof(Single().stream) ? 1.0 : 0.0);
}

void F_FileWriteString(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    FILE* f = SingleWriting();
    if (!f || !ScriptValue_IsString(&args[0]) || !args[0].str) return;
    WriteText(f, args[0].str, std::strlen(args[0].str));
}

void F_FileWriteReal(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    FILE* f = SingleWriting();
    if (!f) return;
    // The largest finite double has 309 digits before the point; with sign, point and four
    // decimals that is 315 characters, so the buffer holds it whole.
    char text[400];
    // Width 10 and four decimals write 3.5 as four spaces followed by 3.5000.
    File_FormatFixed(text, sizeof text, args[0].val, 10, 4);
    std::fputs(text, f);
}

void F_FileWriteln(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) {
    FILE* f = SingleWriting();
    if (f) std::fwrite("\r\n", 1, 2, f);
}

}  // namespace

// A refused name comes back as an empty string, which callers have to test for before using the
// path.
std::string File_SaveAreaPath(const char* name) {
    char out[kLoadSavePathSize];
    return LoadSave_ResolveSaveAreaPath(out, sizeof out, name) ? std::string(out) : std::string();
}

std::string File_BundlePath(const char* name) {
    char out[kLoadSavePathSize];
    return LoadSave_ResolveBundlePath(out, sizeof out, name) ? std::string(out) : std::string();
}

// The order of the two tests lets a copy in the save area hide the bundled file of the same name.
std::string File_ReadablePath(const char* name) {
    if (LoadSave_ExistsInSaveArea(name)) return File_SaveAreaPath(name);
    if (LoadSave_ExistsInBundle(name)) return File_BundlePath(name);
    return std::string();
}

void File_SetResultText(ScriptValue* result, const char* text, int64_t len) {
    ScriptValue_SetStringN(result, text ? text : "", text ? len : 0);
    // The kind is set explicitly, so empty text too leaves a string value.
    result->kind = VALUE_STRING;
}

void File_FormatFixed(char* out, int size, double d, int width, int decimals) {
    if (size <= 0) return;
    if (std::isfinite(d)) {
        // Width is a minimum, so longer numbers are not cut to it; only the buffer size truncates,
        // and the text stays terminated.
        std::snprintf(out, static_cast<size_t>(size), "%*.*f", width, decimals, d);
        return;
    }
    // Infinities and NaN are spelled as the other number texts of the player spell them.
    char spelled[32];
    VM_FormatReal(spelled, sizeof spelled, d);
    std::snprintf(out, static_cast<size_t>(size), "%*s", width, spelled);
}

void File_ResetBinaryFiles() {
    // This only forgets the slots' contents. Handles still open are not closed, unlike in
    // File_CloseAllBinaryFiles.
    for (BinaryFileSlot& s : g_files.binary) s = BinaryFileSlot();
}

void File_ResetTextFiles() {
    for (TextFileSlot& s : g_files.text) s = TextFileSlot();
}

void File_CloseAllBinaryFiles() {
    for (BinaryFileSlot& s : g_files.binary) {
        CloseBinaryHandle(s);
        s = BinaryFileSlot();
    }
}

void File_CloseAllTextFiles() {
    // Text written but not closed by game code still reaches the disk.
    for (TextFileSlot& s : g_files.text) {
        // Closing has to come before the slot is overwritten, or the handle would be lost along
        // with its buffered text.
        CloseTextHandle(s);
        s = TextFileSlot();
    }
    Ini_CloseOpenFile();
}

void InitFileFunctions() {
    // The tables are put into their free state before any function that uses them is registered.
    File_ResetBinaryFiles();
    File_ResetTextFiles();
    // The last argument has to cover the arguments the handler indexes, because the handlers
    // ignore argc: F_FileBinOpen reads args[1] and is registered with 2.
    Code_Function_Add("file_bin_open", F_FileBinOpen, 2);
    Code_Function_Add("file_bin_rewrite", F_FileBinRewrite, 1);
    Code_Function_Add("file_bin_close", F_FileBinClose, 1);
    Code_Function_Add("file_bin_position", F_FileBinPosition, 1);
    Code_Function_Add("file_bin_size", F_FileBinSize, 1);
    Code_Function_Add("file_bin_seek", F_FileBinSeek, 2);
    Code_Function_Add("file_bin_read_byte", F_FileBinReadByte, 1);
    Code_Function_Add("file_bin_write_byte", F_FileBinWriteByte, 2);
    Code_Function_Add("file_text_open_read", F_FileTextOpenRead, 1);
    Code_Function_Add("file_text_open_write", F_FileTextOpenWrite, 1);
    Code_Function_Add("file_text_open_append", F_FileTextOpenAppend, 1);
    Code_Function_Add("file_text_close", F_FileTextClose, 1);
    Code_Function_Add("file_text_read_string", F_FileTextReadString, 1);
    Code_Function_Add("file_text_read_real", F_FileTextReadReal, 1);
    Code_Function_Add("file_text_readln", F_FileTextReadln, 1);
    Code_Function_Add("file_text_eof", F_FileTextEof, 1);
    Code_Function_Add("file_text_write_string", F_FileTextWriteString, 2);
    Code_Function_Add("file_text_write_real", F_FileTextWriteReal, 2);
    Code_Function_Add("file_text_writeln", F_FileTextWriteln, 1);
    Code_Function_Add("file_open_read", F_FileOpenRead, 1);
    Code_Function_Add("file_open_write", F_FileOpenWrite, 1);
    Code_Function_Add("file_open_append", F_FileOpenAppend, 1);
    Code_Function_Add("file_close", F_FileClose, 0);
    Code_Function_Add("file_read_string", F_FileReadString, 0);
    Code_Function_Add("file_read_real", F_FileReadReal, 0);
    Code_Function_Add("file_readln", F_FileReadln, 0);
    Code_Function_Add("file_eof", F_FileEof, 0);
    Code_Function_Add("file_write_string", F_FileWriteString, 1);
    Code_Function_Add("file_write_real", F_FileWriteReal, 1);
    Code_Function_Add("file_writeln", F_FileWriteln, 0);
    File_AddFileSystemFunctions();
    Ini_AddFunctions();
    Http_AddFunctions();
}
