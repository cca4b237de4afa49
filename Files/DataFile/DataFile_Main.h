// Included files: files that travel inside the game, are written out when the game is prepared
// (to the run's temporary folder, the working folder or a folder of their own) and deleted again
// at shut-down. The table of them and the lookups of the include-file built-ins.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "Files/DataFile/FileView.h"

class CStream;

constexpr int32_t kDataFileExportNone = 0;
constexpr int32_t kDataFileExportTemp = 1;
constexpr int32_t kDataFileExportWorking = 2;
constexpr int32_t kDataFileExportFolder = 3;

class CDataFile {
public:
    CDataFile();
    virtual ~CDataFile();
    CDataFile(const CDataFile&) = delete;
    CDataFile& operator=(const CDataFile&) = delete;

    // Back to the defaults: no names, nothing stored, export to the working folder, no overwrite,
    // contents freed after the export, removed at the end.
    void Reset();
    // One file in its stream form (version 620: zlib contents, 800: plain contents); any other
    // version reads nothing more and answers false with the defaults kept.
    bool ReadFromStream(CStream* stream);
    // Writes the contents to a path already chosen; false when nothing is stored, when a file is
    // there and overwrite is off, or when writing fails.
    bool ExportTo(const char* path);
    // Writes the file where its export action says; false when nothing is stored or the place
    // is refused. Afterwards (any action but none) the contents are dropped when free after
    // export is set.
    bool Export();
    // Deletes the copy that Export wrote in this run; a file there that this run did not write
    // is never touched. True when nothing needed deleting.
    bool Remove();
    // Drops the stored contents.
    void Discard();
    // A new memory-manager copy of the name (null when there is none).
    char* GetName() const;
    void CopyFrom(const CDataFile& other);

    const char* Name() const { return name_; }
    void SetName(const char* name);
    const char* OriginName() const { return originName_; }
    void SetOriginName(const char* name);
    const char* Folder() const { return folder_; }
    void SetFolder(const char* folder);
    bool Stored() const { return stored_ != 0; }
    int32_t Size() const { return size_; }
    int32_t ExportAction() const { return exportAction_; }
    bool Overwrite() const { return overwrite_ != 0; }
    void SetOverwrite(bool v) { overwrite_ = v ? 1 : 0; }
    bool FreeAfterExport() const { return freeAfterExport_ != 0; }
    bool RemoveAtEnd() const { return removeAtEnd_ != 0; }
    // The contents (null when nothing is held); replacing them marks the file stored.
    const CStream* Data() const { return data_; }
    // The path the export of this run wrote, empty when none.
    const std::string& ExportedPath() const { return exported_; }

private:
    // Where Export writes, empty when the action or the name is refused.
    std::string ExportPath(bool createFolder) const;
    void DropData();

    char* name_ = nullptr;
    char* originName_ = nullptr;
    uint8_t stored_ = 0;
    int32_t size_ = 0;
    uint8_t dataPresent_ = 0;
    CStream* data_ = nullptr;
    int32_t exportAction_ = kDataFileExportWorking;
    char* folder_ = nullptr;
    uint8_t overwrite_ = 0;
    uint8_t freeAfterExport_ = 1;
    uint8_t removeAtEnd_ = 1;
    std::string exported_;
};

// The table: read from its stream form (620 or 800; in 800 each file in a zlib block of its
// own), cleared first; a failing file stops the read with false.
bool DataFile_ReadAllFromStream(CStream* stream);
// Appends a file (the table owns it); answers its index.
int32_t DataFile_Add(CDataFile* file);
// Exports every file in index order; always true.
bool DataFile_Prepare();
// Removes what the exports of this run wrote.
void DataFile_RemoveAll();
void DataFile_Clear();
// The first file whose name is exactly the text, null when none; and by index.
CDataFile* DataFile_FindByName(const char* name);
int32_t DataFile_FindIndex(const char* name);
CDataFile* DataFile_Get(int32_t index);
// A new copy of a present file's name, "<undefined>" otherwise.
char* DataFile_GetName(int32_t index);
int32_t DataFile_Count();
bool DataFile_Exists(int32_t index);
// What the include-file built-ins do to a file: its own export, an export to a path game code
// names (mapped into the save area), dropping its contents.
void DataFile_Export(CDataFile* file);
void DataFile_ExportTo(CDataFile* file, const char* path);
void DataFile_Discard(CDataFile* file);
