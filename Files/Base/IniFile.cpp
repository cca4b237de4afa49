/*
 * Holds an INI file in memory as linked lists of sections and keys, answers lookups from them and
 * writes the whole file back on request. The constructor reads the text through the installed path
 * maps and opener, parses it and frees it again, so later reads never touch the disk. Writes and
 * deletions change the lists and set dirty_; Flush turns the lists into text and replaces the file
 * in the save area. Comments are not kept in the lists, so a rewrite loses them.
 */
#include "Files/Base/IniFile.h"
#include "Files/Base/Common.h"

#include <sys/stat.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Files/Base/Console.h"
#include "Files/Base/FileReplace.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr size_t kPathSize = 2048;

void IdentityMap(char* out, size_t outSize, const char* name) {
    size_t n = name ? std::strlen(name) : 0;
    // A name that does not fit becomes an empty path, not a cut one, which could name a different
    // file. OpenMapped and Flush take an empty path as a refusal.
    if (!name || n >= outSize) n = 0;
    std::memcpy(out, name ? name : "", n);
    out[n] = 0;
}

// These hooks are shared by all IniFile objects. The constructor already reads through them, so
// they have to be installed before the first object that needs them is made.
IniFilePathMap g_saveAreaMap = IdentityMap;
IniFilePathMap g_bundleMap = IdentityMap;

FILE* OpenPlainly(const char* path) { return std::fopen(path, "rb"); }
IniFileOpener g_opener = OpenPlainly;

bool MakeFolderPlainly(const char* path) {
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // create_directories answers false when the folder already exists; only ec tells that apart
    // from a failure.
    return parent.empty() || std::filesystem::create_directories(parent, ec) || !ec;
}
IniFileFolderMaker g_folderMaker = MakeFolderPlainly;

// Opens a mapped path for reading; only regular files count.
FILE* OpenMapped(IniFilePathMap map, const char* name) {
    char path[kPathSize];
    map(path, sizeof path, name);
    if (!path[0]) return nullptr;
    FILE* f = g_opener(path);
    if (!f) return nullptr;
    struct stat st;
    // The open handle is checked, not the path, so the answer is about the very file that will be
    // read. On Linux fopen in "rb" mode succeeds on a folder, which this turns away.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

// The whole file as a zero-terminated block (one zero byte for an empty file).
char* ReadWhole(FILE* f, int32_t* size) {
    struct stat st;
    char* data = nullptr;
    // The limit keeps the size, the terminator and the parser's small steps past the end within
    // int32_t.
    if (fstat(fileno(f), &st) == 0 && st.st_size >= 0 && st.st_size < 0x7FFFFFF0) {
        auto n = static_cast<int64_t>(st.st_size);
        data = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, true));
        if (data) {
            size_t got = std::fread(data, 1, static_cast<size_t>(n), f);
            // Terminated after the bytes really read, so a file that shrank since fstat gives a
            // shorter text with no undefined tail.
            data[got] = 0;
            *size = static_cast<int32_t>(got);
        }
    }
    std::fclose(f);
    return data;
}

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Frees the whole chain from k on. To free a single key, clear its next first, as DeleteKey does.
void FreeKeys(IniKey* k) {
    while (k) {
        IniKey* next = k->next;
        MemoryManager::Free(k->key);
        MemoryManager::Free(k->value);
        MemoryManager::Free(k);
        k = next;
    }
}

void FreeSection(IniSection* s) {
    FreeKeys(s->keys);
    MemoryManager::Free(s->name);
    MemoryManager::Free(s);
}

IniKey* NewKey(const char* key, size_t keyLen, const char* value, size_t valueLen) {
    // next is not set here, yet the failure path below hands k to FreeKeys, which follows it. The
    // block therefore has to arrive zeroed.
    auto* k = static_cast<IniKey*>(MemoryManager::Alloc(sizeof(IniKey), __FILE__, __LINE__, true));
    if (!k) return nullptr;
    k->key = MemoryManager::StrDupN(key, keyLen, __FILE__, __LINE__);
    k->value = MemoryManager::StrDupN(value, valueLen, __FILE__, __LINE__);
    if (!k->key || !k->value) {
        FreeKeys(k);
        return nullptr;
    }
    return k;
}

}  // namespace

void IniFile_SetSaveAreaMap(IniFilePathMap map) { g_saveAreaMap = map ? map : IdentityMap; }
void IniFile_SetBundleMap(IniFilePathMap map) { g_bundleMap = map ? map : IdentityMap; }
void IniFile_SetOpener(IniFileOpener open) { g_opener = open ? open : OpenPlainly; }
void IniFile_SetFolderMaker(IniFileFolderMaker make) { g_folderMaker = make ? make : MakeFolderPlainly; }

IniFile::IniFile(const char* fileName, bool trace) {
    fileName_ = MEM_STRDUP(fileName);
    // Traced before Load, which frees the text. Load's own ReadText then finds text_ set and does
    // not open the file twice.
    if (trace && ReadText()) g_pConsole->Output("%s file contents: %s\n", fileName_, text_);
    Load();
}

// Does not call Flush: changes not flushed by then are dropped.
IniFile::~IniFile() {
    while (sections_) {
        IniSection* next = sections_->next;
        FreeSection(sections_);
        sections_ = next;
    }
    MemoryManager::Free(fileName_);
    MemoryManager::Free(text_);
}

bool IniFile::ReadText() {
    if (text_) return true;
    if (!fileName_) return false;
    // The save area comes first, so a copy written by Flush hides the bundled file of the same
    // name. The bundle is tried only when no file could be opened there, not when reading it
    // failed.
    FILE* f = OpenMapped(g_saveAreaMap, fileName_);
    if (!f) f = OpenMapped(g_bundleMap, fileName_);
    if (!f) return false;
    size_ = 0;
    text_ = ReadWhole(f, &size_);
    return text_ != nullptr;
}

bool IniFile::Load() {
    if (!ReadText()) return false;
    Parse();
    MemoryManager::Free(text_);
    text_ = nullptr;
    size_ = 0;
    return true;
}

// Skips white space and comments (a comment runs from '#' or ';' to the end of its line, line
// break included). Answers whether a line break or a comment was passed.
bool IniFile::SkipSpace() {
    bool leftLine = false;
    while (pos_ < size_) {
        char c = text_[pos_];
        if (c == '#' || c == ';') {
            while (pos_ < size_ && !IsLineBreak(text_[pos_])) ++pos_;
            if (pos_ < size_ && text_[pos_] == '\r') ++pos_;
            if (pos_ < size_ && text_[pos_] == '\n') ++pos_;
            ++line_;
            leftLine = true;
        } else if (IsWhite(c)) {
            if (IsLineBreak(c)) leftLine = true;
            if (c == '\n') ++line_;
            ++pos_;
        } else {
            break;
        }
    }
    return leftLine;
}

IniSection* IniFile::AddSection(const char* name, size_t len) {
    auto* s = static_cast<IniSection*>(MemoryManager::Alloc(sizeof(IniSection), __FILE__, __LINE__, true));
    if (!s) return nullptr;
    s->name = MemoryManager::StrDupN(name, len, __FILE__, __LINE__);
    if (!s->name) {
        MemoryManager::Free(s);
        return nullptr;
    }
    // Added at the head, so of two sections with the same name FindSection meets the one added
    // later. ReadKey links keys the same way.
    s->next = sections_;
    sections_ = s;
    return s;
}

// At a '[': the name runs to the next ']', whatever it holds. False when there is no ']'.
bool IniFile::ReadSectionHeader(IniSection** current) {
    const char* open = text_ + pos_ + 1;
    const void* close = std::memchr(open, ']', static_cast<size_t>(size_ - pos_ - 1));
    if (!close) return false;
    size_t len = static_cast<size_t>(static_cast<const char*>(close) - open);
    IniSection* s = AddSection(open, len);
    if (s) *current = s;
    // Steps over the name and both brackets: for "[Video]" at 0, len is 5 and pos_ becomes 7.
    pos_ += static_cast<int32_t>(len) + 2;
    return true;
}

// Reads one key into the current section, or passes over one line that holds none. Stops in
// front of a '['.
void IniFile::ReadKey(IniSection* current) {
    SkipSpace();
    if (pos_ >= size_ || text_[pos_] == '[') return;
    int32_t start = pos_, eq = -1, i = pos_;
    for (; i < size_ && !IsLineBreak(text_[i]); ++i) {
        if (text_[i] == '=') {
            eq = i;
            break;
        }
    }
    if (eq < 0) {
        // No '=' on this line: it holds no key, and the next line is read afresh (a section
        // header there stays a header).
        pos_ = i;
        return;
    }
    int32_t keyEnd = eq;
    while (keyEnd > start && (IsWhite(text_[keyEnd - 1]) || text_[keyEnd - 1] == '#' || text_[keyEnd - 1] == ';'))
        --keyEnd;
    pos_ = eq + 1;
    // SkipSpace may have moved on to a following line here. Returning leaves pos_ there, so in
    // "A=" followed by "B=1" the second line is read as a key of its own and not as the value of
    // A.
    if (SkipSpace() || pos_ >= size_) return;  // empty value: the key is not stored
    int32_t valueStart = pos_;
    while (pos_ < size_ && !IsLineBreak(text_[pos_]) && text_[pos_] != '#' && text_[pos_] != ';') ++pos_;
    int32_t valueEnd = pos_;
    while (valueEnd > valueStart && (text_[valueEnd - 1] == ' ' || text_[valueEnd - 1] == '\t')) --valueEnd;
    // Checked only after the value has been passed over, so the parse still moves on when no
    // section could be allocated.
    if (!current) return;
    IniKey* k = NewKey(text_ + start, static_cast<size_t>(keyEnd - start), text_ + valueStart,
                       static_cast<size_t>(valueEnd - valueStart));
    if (!k) return;
    k->next = current->keys;
    current->keys = k;
}

void IniFile::Parse() {
    pos_ = 0;
    line_ = 0;
    if (!text_) return;
    // Everything before the first '[' is ignored.
    SkipSpace();
    while (pos_ < size_ && text_[pos_] != '[') ++pos_;
    IniSection* current = nullptr;
    while (pos_ < size_) {
        if (text_[pos_] == '[') {
            // Without a closing ']' the rest of the text is given up; the sections read so far
            // stay.
            if (!ReadSectionHeader(&current)) break;
            continue;
        }
        ReadKey(current);
    }
}

IniSection* IniFile::FindSection(const char* section) const {
    if (!section) return nullptr;
    for (IniSection* s = sections_; s; s = s->next)
        if (std::strcmp(s->name, section) == 0) return s;
    return nullptr;
}

IniKey* IniFile::FindKey(const char* section, const char* key) const {
    IniSection* s = FindSection(section);
    if (!s || !key) return nullptr;
    for (IniKey* k = s->keys; k; k = k->next)
        if (std::strcmp(k->key, key) == 0) return k;
    return nullptr;
}

// The answer points into the key itself and is valid only until that key is written or deleted or
// the object is destroyed.
const char* IniFile::ReadString(const char* section, const char* key, const char* def) const {
    IniKey* k = FindKey(section, key);
    return k ? k->value : def;
}

int32_t IniFile::ReadInt(const char* section, const char* key, int32_t def) const {
    IniKey* k = FindKey(section, key);
    if (!k) return def;
    // Reads the leading decimal digits: "800x600" gives 800. Text with no number gives 0, not def,
    // which stands for a missing key only.
    long v = std::strtol(k->value, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

float IniFile::ReadFloat(const char* section, const char* key, float def) const {
    IniKey* k = FindKey(section, key);
    if (!k) return def;
    double d = Real_FromText(k->value);
    // Converting a double outside float's range is undefined, so such a value is made infinite
    // first: 1e39 reads as infinity.
    if (d > FLT_MAX) d = HUGE_VAL;
    if (d < -FLT_MAX) d = -HUGE_VAL;
    return static_cast<float>(d);
}

bool IniFile::WriteString(const char* section, const char* key, const char* value) {
    // Set before the command check, so the flush command below writes the file even when nothing
    // else has changed. Other SYSTEM_COMMAND writes store nothing and answer true.
    dirty_ = 1;
    if (section && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (key && value && std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0)
            return Flush();
        return true;
    }
    if (!section || !key) return false;
    // These characters would end the key or the section name early when the file is read again. A
    // value is instead cut at its first line break.
    if (std::strpbrk(key, "\r\n") || std::strpbrk(section, "]\r\n")) return false;
    if (!value) value = "";
    size_t valueLen = std::strcspn(value, "\r\n");
    // Copied before the old value is freed, so value may be the pointer ReadString gave for this
    // same key.
    char* copy = MemoryManager::StrDupN(value, valueLen, __FILE__, __LINE__);
    if (!copy) return false;
    IniKey* k = FindKey(section, key);
    if (!k) {
        IniSection* s = FindSection(section);
        if (!s) s = AddSection(section, std::strlen(section));
        // The empty value is a placeholder, freed below just like the old value of an existing
        // key.
        k = s ? NewKey(key, std::strlen(key), "", 0) : nullptr;
        if (!k) {
            MemoryManager::Free(copy);
            return false;
        }
        k->next = s->keys;
        s->keys = k;
    }
    MemoryManager::Free(k->value);
    k->value = copy;
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
    IniSection* s = FindSection(section);
    if (!s || !key) return false;
    for (IniKey** link = &s->keys; *link; link = &(*link)->next) {
        IniKey* k = *link;
        if (std::strcmp(k->key, key) != 0) continue;
        *link = k->next;
        // Unlinked from the rest, or FreeKeys would free the keys after it too.
        k->next = nullptr;
        FreeKeys(k);
        dirty_ = 1;
        return true;
    }
    return false;
}

bool IniFile::DeleteSection(const char* section) {
    if (!section) return false;
    for (IniSection** link = &sections_; *link; link = &(*link)->next) {
        IniSection* s = *link;
        if (std::strcmp(s->name, section) != 0) continue;
        *link = s->next;
        FreeSection(s);
        dirty_ = 1;
        return true;
    }
    return false;
}

bool IniFile::Flush() {
    if (!dirty_) return true;
    if (!fileName_) return false;
    int64_t total = 0;
    for (IniSection* s = sections_; s; s = s->next) {
        // The 4 covers "[", "]" and the line break, the 3 below "=" and the line break. Section A
        // with x=1 takes 5 + 5 = 10 bytes. put checks no bounds, so these sums must match what it
        // writes.
        total += static_cast<int64_t>(std::strlen(s->name)) + 4;
        for (IniKey* k = s->keys; k; k = k->next)
            total += static_cast<int64_t>(std::strlen(k->key) + std::strlen(k->value)) + 3;
    }
    char path[kPathSize];
    g_saveAreaMap(path, sizeof path, fileName_);
    if (!path[0]) {
        g_pConsole->Output("Unable to write INI file %s\n", fileName_);
        return false;
    }
    // With no sections left, text stays null and an empty file is written.
    char* text = total > 0 ? static_cast<char*>(MemoryManager::Alloc(total, __FILE__, __LINE__, false)) : nullptr;
    if (total > 0 && !text) return false;
    char* p = text;
    auto put = [&p](const char* s, size_t n) {
        std::memcpy(p, s, n);
        p += n;
    };
    for (IniSection* s = sections_; s; s = s->next) {
        put("[", 1);
        put(s->name, std::strlen(s->name));
        put("]\r\n", 3);
        for (IniKey* k = s->keys; k; k = k->next) {
            put(k->key, std::strlen(k->key));
            put("=", 1);
            put(k->value, std::strlen(k->value));
            put("\r\n", 2);
        }
    }
    // The folders are made for the mapped path, never for the name as game code gave it.
    g_folderMaker(path);
    // The old file stays whole when this fails (a full disk); the changes are kept in memory.
    const bool ok = FileReplace_WriteWhole(path, text, static_cast<size_t>(total));
    MemoryManager::Free(text);
    if (!ok) g_pConsole->Output("Unable to write INI file %s\n", fileName_);
    // Cleared only on success, so a later Flush tries again.
    if (ok) dirty_ = 0;
    return ok;
}
