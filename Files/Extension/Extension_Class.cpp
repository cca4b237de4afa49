/*
 * Parses extension package streams into a tree of files that own functions and constants. The
 * records are read first, from package down to function, with version words and counts checked on
 * the way; the files' contents follow in the order of their records. Library and plain files are
 * written to a folder under the temporary path, while script files are cut into pieces of source
 * held by their functions. A failed read leaves the tree partly filled, so the caller must drop
 * such a package.
 */
#include "Files/Extension/Extension_Class.h"

#include <cstring>
#include <string_view>

#include "Files/Base/Common.h"
#include "Files/Base/FileReplace.h"
#include "Files/Support/File_Helpers.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

namespace {

// Package streams are outside input: a count that cannot fit in what remains is refused
// before anything is made for it (every record takes at least its version word).
bool CountFits(CStream* s, int32_t n) { return n >= 0 && static_cast<int64_t>(n) * 4 <= s->GetSize() - s->GetPosition(); }

// The stream hands over a buffer that is freed here once its text is copied; a null text becomes
// an empty string.
bool ReadText(CStream* s, std::string* out) {
    char* text = nullptr;
    if (!s->ReadString(&text)) return false;
    out->assign(text ? text : "");
    MEM_FREE(text);
    return true;
}

bool ReadVersion(CStream* s) { return s->GetSize() - s->GetPosition() >= 4 && s->ReadInt() == kExtStreamVersion; }

std::string Trimmed(const std::string& t) {
    size_t a = 0, b = t.size();
    while (a < b && static_cast<unsigned char>(t[a]) <= 32) ++a;
    while (b > a && static_cast<unsigned char>(t[b - 1]) <= 32) --b;
    return t.substr(a, b - a);
}

// A name that stays one entry of the folder it is joined to.
bool IsPlainComponent(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 32) return false;
    return true;
}

// Shrinking deletes items at the end, and items that stay keep their address and contents. No slot
// is left null, so loops over the lists follow the pointers without a test.
template <typename T>
void Resize(std::vector<std::unique_ptr<T>>& items, int32_t n) {
    if (n < 0) n = 0;
    items.resize(static_cast<size_t>(n));
    for (auto& item : items)
        if (!item) item = std::make_unique<T>();
}


}  // namespace

bool CExtensionFunction::ReadFromStream(CStream* s) {
    if (!ReadVersion(s) || !ReadText(s, &name) || !ReadText(s, &externalName)) return false;
    callType = s->ReadInt();
    id = s->ReadInt();
    argCount = s->ReadInt();
    // The stream holds seventeen type words, one more than a function keeps; SetArgType ignores
    // the last, but it must be read to reach the result type.
    for (int32_t i = 0; i <= kExtMaxArguments; ++i) SetArgType(i, s->ReadInt());
    int32_t r = s->ReadInt();
    resultType = (r == EXT_TYPE_TEXT || r == EXT_TYPE_REAL) ? r : EXT_TYPE_REAL;
    return s->GetPosition() <= s->GetSize();
}

bool CExtensionConstant::ReadFromStream(CStream* s) {
    return ReadVersion(s) && ReadText(s, &name) && ReadText(s, &value);
}

void CExtensionFile::SetFunctionCount(int32_t n) { Resize(functions, n); }
void CExtensionFile::SetConstantCount(int32_t n) { Resize(constants, n); }

CExtensionFunction* CExtensionFile::FindFunctionByName(const std::string& n) const {
    for (const auto& f : functions)
        if (f->name == n) return f.get();
    return nullptr;
}

CExtensionConstant* CExtensionFile::FindConstantByName(const std::string& n) const {
    for (const auto& c : constants)
        if (c->name == n) return c.get();
    return nullptr;
}

// Works in two passes: the text is first cut into bounded lines, then the lines are gathered under
// the last #define seen. Lines before the first #define belong to no function and are skipped.
void CExtensionFile::SplitScriptFunctions(const std::string& text) {
    constexpr size_t kMaxLines = 1280, kMaxLine = 1023;
    // Lines end at carriage returns; line feeds are dropped and a last unended line is unused.
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') continue;
        if (c != '\r') {
            if (line.size() < kMaxLine) line.push_back(c);
            continue;
        }
        if (lines.size() == kMaxLines) break;
        lines.push_back(line);
        line.clear();
    }
    // Every function with this external name gets a copy of the code; a later piece of the same
    // name replaces an earlier one.
    auto give = [this](const std::string& name, const std::string& code) {
        for (auto& f : functions)
            if (f->externalName == name) f->code = code;
    };
    std::string current, code;
    bool open = false, first = true;
    for (const std::string& l : lines) {
        if (l.rfind("#define", 0) == 0) {
            if (open) give(current, code);
            // Seven is the length of #define, so "#define foo " gives the name foo.
            current = Trimmed(l.substr(7));
            code.clear();
            open = true;
            first = true;
            continue;
        }
        if (!open) continue;
        if (!first) code.push_back('\n');
        code += l;
        first = false;
    }
    // No further #define follows the last piece, so it is given out here.
    if (open) give(current, code);
}

bool CExtensionFile::ReadFromStream(CStream* s) {
    if (!ReadVersion(s) || !ReadText(s, &fileName)) return false;
    kind = s->ReadInt();
    if (!ReadText(s, &initFunction) || !ReadText(s, &finalFunction)) return false;
    int32_t n = s->ReadInt();
    if (!CountFits(s, n)) return false;
    SetFunctionCount(n);
    for (auto& f : functions)
        if (!f->ReadFromStream(s)) return false;
    n = s->ReadInt();
    if (!CountFits(s, n)) return false;
    SetConstantCount(n);
    for (auto& c : constants)
        if (!c->ReadFromStream(s)) return false;
    return true;
}

CExtensionPackage::CExtensionPackage() : folder("temp" + std::to_string(Random_Below(999))) {}

void CExtensionPackage::SetFileCount(int32_t n) { Resize(files, n); }

CExtensionFunction* CExtensionPackage::FindFunctionByName(const std::string& n) const {
    for (const auto& file : files)
        if (CExtensionFunction* f = file->FindFunctionByName(n)) return f;
    return nullptr;
}

CExtensionFunction* CExtensionPackage::FindFunctionById(int32_t id) const {
    for (const auto& file : files)
        for (const auto& f : file->functions)
            if (f->id == id) return f.get();
    return nullptr;
}

bool CExtensionPackage::ReadFromStream(CStream* s) {
    if (!ReadVersion(s) || !ReadText(s, &name) || !ReadText(s, &folder)) return false;
    int32_t n = s->ReadInt();
    if (!CountFits(s, n)) return false;
    SetFileCount(n);
    for (auto& f : files)
        if (!f->ReadFromStream(s)) return false;
    // The contents block (a seed and data scrambled with it) is carried but not used.
    CStream* contents = s->ReadSubStream();
    // Reading the block moves the stream on to the first file's contents, so it can't be left out.
    if (!contents) return false;
    CStream::Delete(contents);

    // The names are trimmed before the contents are read because SplitScriptFunctions compares
    // external names exactly with trimmed #define names.
    for (auto& file : files)
        for (auto& f : file->functions) {
            f->name = Trimmed(f->name);
            f->externalName = Trimmed(f->externalName);
            if (f->externalName.empty()) f->externalName = name;
            // A library call with more than four arguments takes reals only (DLL_Define refuses a
            // text there), so the declared types are overridden for these functions.
            if (f->argCount > 4) {
                for (int32_t i = 0; i < kExtMaxArguments; ++i) f->SetArgType(i, EXT_TYPE_REAL);
                f->resultType = EXT_TYPE_REAL;
            }
        }
    const char* temp = File_GetTempDirectoryPath();
    if (!temp || !IsPlainComponent(folder)) return false;
    std::string dir = std::string(temp) + "/" + folder;
    if (!File_CreateDirectoryTree(dir.c_str())) return false;
    for (auto& file : files) {
        // An empty file has no block in the stream; reading one here would take the next file's.
        if (file->kind == EXT_FILE_EMPTY) continue;
        // The inflation cap of the stream applies to every file.
        CStream* bytes = s->ReadCompressed();
        if (!bytes) return false;
        // The result is kept until the bytes are deleted, so a refused name or failed write
        // doesn't leak them.
        bool ok = true;
        if (file->kind == EXT_FILE_DLL || file->kind == EXT_FILE_PLAIN) {
            ok = IsPlainComponent(file->fileName) &&
                 FileReplace_WriteWhole((dir + "/" + file->fileName).c_str(), bytes->GetBuffer(), size_t(bytes->GetSize()));
        } else if (file->kind == EXT_FILE_SCRIPT) {
            file->SplitScriptFunctions(
                std::string(reinterpret_cast<const char*>(bytes->GetBuffer()), static_cast<size_t>(bytes->GetSize())));
        }
        CStream::Delete(bytes);
        if (!ok) return false;
    }
    return true;
}
