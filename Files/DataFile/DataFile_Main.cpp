/*
 * Keeps the files packed in a game in one table, writes them to disk and deletes the written
 * copies again. DataFile_ReadAllFromStream turns each record into a CDataFile and stores it in
 * g_files, which owns it. DataFile_Prepare then has each file build its target path, write its
 * contents there and remember that path in exported_. Remove deletes only what exported_ names, so
 * DataFile_RemoveAll has to run before DataFile_Clear, which destroys the objects and their
 * remembered paths with them.
 */
#include "Files/DataFile/DataFile_Main.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/FileReplace.h"
#include "Files/DataFile/FileView.h"
#include "Files/DataFile/GameFile.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Support/File_Helpers.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

namespace {

// A file's index is its position here, so indices hold until DataFile_Clear empties the table.
std::vector<CDataFile*> g_files;

}  // namespace

// The initialisers in the class run first, so Reset finds null pointers here and not garbage.
CDataFile::CDataFile() { Reset(); }

CDataFile::~CDataFile() {
    MEM_FREE(name_);
    MEM_FREE(originName_);
    MEM_FREE(folder_);
    CStream::Delete(data_);
}

// Leaves exported_ alone, so a copy already written can still be removed after the object is reset
// or filled anew.
void CDataFile::Reset() {
    String_Assign(&name_, nullptr);
    String_Assign(&originName_, nullptr);
    String_Assign(&folder_, nullptr);
    stored_ = 0;
    size_ = 0;
    dataPresent_ = 0;
    CStream::Delete(data_);
    data_ = nullptr;
    exportAction_ = kDataFileExportWorking;
    overwrite_ = 0;
    freeAfterExport_ = 1;
    removeAtEnd_ = 1;
}

void CDataFile::SetName(const char* name) { String_Assign(&name_, name); }
void CDataFile::SetOriginName(const char* name) { String_Assign(&originName_, name); }
void CDataFile::SetFolder(const char* folder) { String_Assign(&folder_, folder); }

// The order of the reads is the layout of the record and must not change. Reset has nulled the
// string pointers, so the texts handed over by ReadString are stored directly and freed with the
// object. A failure part way leaves the fields read so far, and DataFile_ReadAllFromStream deletes
// such an object.
bool CDataFile::ReadFromStream(CStream* s) {
    Reset();
    if (!s) return false;
    const int32_t version = s->ReadInt();
    if (version != 620 && version != 800) return false;
    char* text = nullptr;
    if (!s->ReadString(&text)) return false;
    name_ = text;
    if (!s->ReadString(&text)) return false;
    originName_ = text;
    stored_ = s->ReadBool() ? 1 : 0;
    size_ = s->ReadInt();
    dataPresent_ = s->ReadBool() ? 1 : 0;
    // Contents follow in the stream only when both flags are set; with either one clear the next
    // field is the export action.
    if (stored_ && dataPresent_) {
        // The zlib form keeps the stream's inflation limit, so a small record cannot swell
        // into a huge block.
        data_ = version == 620 ? s->ReadCompressed() : s->ReadSubStream();
        if (!data_) return false;
    }
    exportAction_ = s->ReadInt();
    if (!s->ReadString(&text)) return false;
    folder_ = text;
    overwrite_ = s->ReadBool() ? 1 : 0;
    freeAfterExport_ = s->ReadBool() ? 1 : 0;
    removeAtEnd_ = s->ReadBool() ? 1 : 0;
    // Fields past the end read as zeros; a record cut short is still a bad record.
    return s->GetPosition() <= s->GetSize();
}

bool CDataFile::ExportTo(const char* path) {
    if (!stored_ || !path || !*path) return false;
    // With overwrite off a file already there makes the export fail, so Export does not record the
    // path and Remove later leaves that file alone.
    if (File_Exists(path) && !overwrite_) return false;
    // A stored file without contents is still written, as a file of zero bytes.
    const int64_t n = data_ ? data_->GetSize() : 0;
    return FileReplace_WriteWhole(path, n > 0 ? data_->GetBuffer() : nullptr, size_t(n));
}

std::string CDataFile::ExportPath(bool createFolder) const {
    char path[kLoadSavePathSize];
    switch (exportAction_) {
        case kDataFileExportTemp:
            if (!LoadSave_JoinInside(path, sizeof path, File_GetTempDirectoryPath(), name_)) return std::string();
            return path;
        // The path from the first call is overwritten by the second, so the join with "." serves
        // only as a test of the name.
        case kDataFileExportWorking:
            // The working folder as game code sees it: writes there land in the save area.
            if (!name_ || !LoadSave_JoinInside(path, sizeof path, ".", name_) ||
                !LoadSave_ResolveSaveAreaPath(path, sizeof path, name_))
                return std::string();
            if (createFolder) LoadSave_CreateFolderOf(path);
            return path;
        case kDataFileExportFolder: {
            // The game's own folder is mapped like any folder game code names.
            char folder[kLoadSavePathSize];
            if (!folder_ || !LoadSave_ResolveSaveAreaPath(folder, sizeof folder, folder_)) return std::string();
            if (createFolder) LoadSave_CreateFolder(folder);
            if (!LoadSave_JoinInside(path, sizeof path, folder, name_)) return std::string();
            return path;
        }
        default: return std::string();
    }
}

bool CDataFile::Export() {
    if (!stored_) return false;
    if (exportAction_ == kDataFileExportNone) return true;
    bool done = false;
    // An action outside 1 to 3, say 7, writes nothing and answers false, yet still reaches the
    // drop below.
    if (exportAction_ >= kDataFileExportTemp && exportAction_ <= kDataFileExportFolder) {
        const std::string path = ExportPath(true);
        done = !path.empty() && ExportTo(path.c_str());
        // Set only after a successful write; a failed export leaves the path of an earlier one in
        // place.
        if (done) exported_ = path;
    }
    // This happens after a failed write too. DropData clears stored_, so a second Export then
    // answers false.
    if (freeAfterExport_) DropData();
    return done;
}

bool CDataFile::Remove() {
    if (exportAction_ == kDataFileExportNone) return true;
    // For an unknown action the answer is true only when no removal was asked for.
    if (exportAction_ < kDataFileExportNone || exportAction_ > kDataFileExportFolder) return !removeAtEnd_;
    // Only the file this run wrote goes, and only when the game asked for it to go.
    if (exported_.empty() || !removeAtEnd_) return true;
    // Removed in its folder as opened and checked: a folder swapped for a link since the
    // export removes nothing outside.
    const char* leaf = nullptr;
    const int dir = LoadSave_OpenFolderOf(exported_.c_str(), &leaf);
    const bool gone = dir >= 0 && unlinkat(dir, leaf, 0) == 0;
    if (dir >= 0) close(dir);
    // Forgotten whether or not the deletion worked, so a second call finds nothing to do and
    // answers true.
    exported_.clear();
    return gone;
}

// size_ and dataPresent_ keep the values of the record, so Size() still answers after the contents
// are gone.
void CDataFile::DropData() {
    stored_ = 0;
    CStream::Delete(data_);
    data_ = nullptr;
}

void CDataFile::Discard() {
    if (stored_) DropData();
}

char* CDataFile::GetName() const { return name_ ? MEM_STRDUP(name_) : nullptr; }

// Makes a deep copy. The other object must not be this one, since Reset empties this one first.
// The path of the other's export is not taken over, so the copy will not delete that file.
void CDataFile::CopyFrom(const CDataFile& o) {
    Reset();
    SetName(o.name_);
    SetOriginName(o.originName_);
    SetFolder(o.folder_);
    stored_ = o.stored_;
    size_ = o.size_;
    dataPresent_ = o.dataPresent_;
    if (o.data_) {
        data_ = new CStream(0);
        if (o.data_->GetSize() > 0) data_->Write(o.data_->GetBuffer(), o.data_->GetSize());
        data_->SetPosition(0);
    }
    exportAction_ = o.exportAction_;
    overwrite_ = o.overwrite_;
    freeAfterExport_ = o.freeAfterExport_;
    removeAtEnd_ = o.removeAtEnd_;
}

// ---------------------------------------------------------------- the table

bool DataFile_ReadAllFromStream(CStream* s) {
    DataFile_Clear();
    if (!s) return false;
    const int32_t version = s->ReadInt();
    if (version != 620 && version != 800) return false;
    const int32_t count = s->ReadInt();
    // A count of zero or less reads nothing and answers true. When a file fails, those read before
    // it stay in the table.
    for (int32_t i = 0; i < count; ++i) {
        auto* file = new CDataFile();
        bool ok;
        if (version == 800) {
            CStream* block = s->ReadCompressed();
            ok = block && file->ReadFromStream(block);
            CStream::Delete(block);
        } else {
            ok = file->ReadFromStream(s);
        }
        if (!ok) {
            delete file;
            return false;
        }
        g_files.push_back(file);
    }
    return true;
}

int32_t DataFile_Add(CDataFile* file) {
    g_files.push_back(file);
    return int32_t(g_files.size()) - 1;
}

bool DataFile_Prepare() {
    // Each result is ignored, so one file that cannot be written does not keep the others from
    // being exported.
    for (CDataFile* f : g_files)
        if (f) f->Export();
    return true;
}

void DataFile_RemoveAll() {
    for (CDataFile* f : g_files)
        if (f) f->Remove();
}

void DataFile_Clear() {
    for (CDataFile* f : g_files) delete f;
    g_files.clear();
    g_files.shrink_to_fit();
}

int32_t DataFile_FindIndex(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < g_files.size(); ++i)
        if (g_files[i] && g_files[i]->Name() && std::strcmp(g_files[i]->Name(), name) == 0) return int32_t(i);
    return -1;
}

// A name not found gives index -1, which DataFile_Get turns into null.
CDataFile* DataFile_FindByName(const char* name) { return DataFile_Get(DataFile_FindIndex(name)); }

CDataFile* DataFile_Get(int32_t index) {
    return (index >= 0 && size_t(index) < g_files.size()) ? g_files[size_t(index)] : nullptr;
}

char* DataFile_GetName(int32_t index) {
    CDataFile* f = DataFile_Get(index);
    // The fallback text is copied as well, so the caller can free either result in the same way.
    return MEM_STRDUP(f && f->Name() ? f->Name() : "<undefined>");
}

int32_t DataFile_Count() { return int32_t(g_files.size()); }
bool DataFile_Exists(int32_t index) { return DataFile_Get(index) != nullptr; }

void DataFile_Export(CDataFile* file) {
    if (file) file->Export();
}

// Unlike Export, this neither records the path nor drops the contents, so DataFile_RemoveAll does
// not delete what it writes.
void DataFile_ExportTo(CDataFile* file, const char* path) {
    char mapped[kLoadSavePathSize];
    if (!file || !path || !LoadSave_ResolveSaveAreaPath(mapped, sizeof mapped, path)) return;
    LoadSave_CreateFolderOf(mapped);
    file->ExportTo(mapped);
}

void DataFile_Discard(CDataFile* file) {
    if (file) file->Discard();
}
