// INI text files: "/options.ini", "Debug.ini" and the files of the INI built-ins. The whole file
// is parsed once into sections and keys, read and edited in memory, and written back whole on
// Flush. Reading looks in the save area first, then in the game's own folder; writing always
// goes to the save area.
//
// Sections and keys are kept newest first, so the last of two equal names in a file is the one
// found, and each flush writes them in the reverse order of the file it was read from. Name
// comparisons are exact and case-sensitive.
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstdint>

// Maps a file name to the path it is read from or written to, into out (outSize bytes). An
// empty result refuses the access. The sandboxed file access installs its save-area and bundle
// mappings here; until then both are the name itself.
using IniFilePathMap = void (*)(char* out, size_t outSize, const char* name);
void IniFile_SetSaveAreaMap(IniFilePathMap map);  // null restores the identity
void IniFile_SetBundleMap(IniFilePathMap map);
// Opens a mapped path for reading ("rb"); the sandboxed file access installs its own, which
// checks the file really opened. Until then, and after null, the plain library open.
using IniFileOpener = FILE* (*)(const char* path);
void IniFile_SetOpener(IniFileOpener open);
// Makes the folder a mapped path lies in before the file is written; the sandboxed file access
// installs its own, which makes each folder inside the folder it checked. Until then, and after
// null, the plain library one.
using IniFileFolderMaker = bool (*)(const char* path);
void IniFile_SetFolderMaker(IniFileFolderMaker make);

struct IniKey {
    IniKey* next;
    char* key;
    char* value;
};

struct IniSection {
    IniSection* next;
    IniKey* keys;
    char* name;
};

class IniFile {
public:
    // Parses the file at once; a file found nowhere gives an empty IniFile. With trace set the
    // whole text is written to the trace console first.
    IniFile(const char* fileName, bool trace);
    ~IniFile();  // does not flush
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Reads (unless the text is already held) and parses the file; false when nothing could be
    // read.
    bool Load();

    IniSection* FindSection(const char* section) const;
    IniKey* FindKey(const char* section, const char* key) const;

    // The key's value (owned by the file) or the default.
    const char* ReadString(const char* section, const char* key, const char* def) const;
    int32_t ReadInt(const char* section, const char* key, int32_t def) const;
    float ReadFloat(const char* section, const char* key, float def) const;

    // Sets a key, creating its section when needed. A value is kept up to its first line break,
    // so it can never add lines of its own; a key holding a line break, or a section name
    // holding ']' or a line break, cannot be written back and is refused. The section
    // "SYSTEM_COMMAND" stores nothing: its key "INI_FILE_FLUSH" with the value "NOW" flushes
    // the file (answering the flush's result).
    bool WriteString(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);

    // Writes the whole file into the save area when it has changes, replacing the old file only
    // once the new one is whole. False (the file stays dirty, the old file as it was, and the
    // console says "Unable to write INI file <name>") when the path is refused or the file
    // cannot be written.
    bool Flush();

    bool IsDirty() const { return dirty_ != 0; }

private:
    bool ReadText();
    void Parse();
    bool SkipSpace();
    bool ReadSectionHeader(IniSection** current);
    void ReadKey(IniSection* current);
    IniSection* AddSection(const char* name, size_t len);

    char* fileName_ = nullptr;
    int32_t size_ = 0;
    IniSection* sections_ = nullptr;
    int32_t pos_ = 0;
    char* text_ = nullptr;
    int32_t line_ = 0;
    uint8_t dirty_ = 0;
};
