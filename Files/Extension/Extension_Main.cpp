/*
 * Holds the extension packages of the running game and routes calls by function id. Packages come
 * from the chunk or from Extension_AddPackage, and Extension_Prepare then builds tables indexed by
 * id, which lead to a library definition or to compiled script code. Lookups of names and argument
 * counts walk the packages, while calls go through the tables and so work only after
 * Extension_Prepare. Extension_FreeAll empties everything and sets the state back to unprepared.
 */
#include "Files/Extension/Extension_Main.h"

#include <cstring>
#include <memory>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Extension/DLL_Main.h"
#include "Files/Extension/Extension_Class.h"
#include "Files/Object/Instance.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Script/Script_Main.h"

namespace {

// The four vectors after highestId run parallel, with one entry for each id from 0 to highestId.
struct ExtensionState {
    // A dropped package leaves a null slot.
    std::vector<std::unique_ptr<CExtensionPackage>> packages;
    int32_t highestId = -1;  // -1 until prepared
    std::vector<int32_t> dllIndex;
    std::vector<uint8_t> isScript;
    std::vector<std::unique_ptr<CCode>> code;
    std::vector<std::string> source;  // the compiled units' texts, which CCode does not copy
};
ExtensionState g_ext;

bool InTables(int32_t id) { return id >= 0 && id <= g_ext.highestId; }

// The checked chunk walk: every record lies in the chunk, every text ends inside the file.
class ChunkReader {
public:
    // Records are read through the chunk's bounds, while texts may lie anywhere in the file and
    // need the wider view.
    explicit ChunkReader(FileView chunk) : chunk_(chunk), file_(chunk.data(), chunk.fileSize()) {}

    bool Read() {
        std::vector<uint32_t> records;
        if (!List(chunk_.lo(), &records)) return false;
        for (uint32_t rec : records) {
            if (rec == 0) {
                g_ext.packages.emplace_back();
                continue;
            }
            // Null records take a slot too, so the table's size equals the index of the record
            // being read.
            GameFile_AtRecord(static_cast<int64_t>(g_ext.packages.size()));
            auto p = std::make_unique<CExtensionPackage>();
            if (!Package(rec, p.get())) return false;
            g_ext.packages.push_back(std::move(p));
        }
        return chunk_.ok() && file_.ok();
    }

private:
    // A count and that many record offsets, every one 0 or inside the chunk.
    bool List(uint64_t at, std::vector<uint32_t>* out) {
        uint32_t n = chunk_.U32(at);
        // The list must fit before the vector is sized from it. The product is made in 64 bits: a
        // count of 0x40000000 asks for 4294967296 bytes, where 32 bits would give 0 and pass.
        if (!chunk_.ok() || !chunk_.Has(at + 4, static_cast<uint64_t>(n) * 4)) return false;
        out->resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t rec = chunk_.U32(at + 4 + 4ull * i);
            if (rec != 0 && !chunk_.Has(rec, 4)) return false;
            (*out)[i] = rec;
        }
        return true;
    }
    bool Text(uint64_t at, std::string* out) {
        uint32_t off = chunk_.U32(at);
        const char* t = file_.TextOrNull(off);
        out->assign(t ? t : "");
        return chunk_.ok() && file_.ok();
    }
    bool Package(uint32_t rec, CExtensionPackage* p) {
        std::vector<uint32_t> files;
        if (!Text(rec, &p->folder) || !Text(rec + 4ull, &p->name) || !List(rec + 8ull, &files)) return false;
        p->SetFileCount(static_cast<int32_t>(files.size()));
        // Null file records are skipped and the rest packed to the front: offsets a, 0, b fill
        // files 0 and 1, and the count is then cut from 3 to 2.
        size_t kept = 0;
        for (uint32_t f : files) {
            if (f == 0) continue;
            if (!File(f, p->files[kept++].get())) return false;
        }
        p->SetFileCount(static_cast<int32_t>(kept));
        return true;
    }
    // The final function's name is stored before the init function's. No constants are read here,
    // so the file's list of them stays empty.
    bool File(uint32_t rec, CExtensionFile* file) {
        std::vector<uint32_t> functions;
        if (!Text(rec, &file->fileName) || !Text(rec + 4ull, &file->finalFunction) ||
            !Text(rec + 8ull, &file->initFunction))
            return false;
        file->kind = chunk_.I32(rec + 12ull);
        if (!List(rec + 16ull, &functions)) return false;
        file->SetFunctionCount(static_cast<int32_t>(functions.size()));
        for (size_t i = 0; i < functions.size(); ++i)
            if (functions[i] == 0 || !Function(functions[i], file->functions[i].get())) return false;
        return true;
    }
    bool Function(uint64_t rec, CExtensionFunction* f) {
        if (!Text(rec, &f->name)) return false;
        f->id = chunk_.I32(rec + 4);
        f->callType = chunk_.I32(rec + 8);
        f->resultType = chunk_.I32(rec + 12);
        if (!Text(rec + 16, &f->externalName)) return false;
        int32_t n = chunk_.I32(rec + 20);
        // The id bound matters since Extension_Prepare sizes its tables from the highest id. The
        // whole type list must lie in the chunk, even the part past 16 that the loop below doesn't
        // store.
        if (!chunk_.ok() || f->id < 0 || f->id > kExtensionMaxId || n < 0 ||
            !chunk_.Has(rec + 24, static_cast<uint64_t>(n) * 4))
            return false;
        f->argCount = n;
        for (int32_t i = 0; i < n && i < kExtMaxArguments; ++i) f->SetArgType(i, chunk_.I32(rec + 24 + 4ull * i));
        return true;
    }

    FileView chunk_;
    FileView file_;
};

// Runs the init (or final) function of every file with a temporary instance as self.
bool CallPass(bool init) {
    for (auto& p : g_ext.packages) {
        if (!p) continue;
        for (auto& file : p->files) {
            std::string name = init ? file->initFunction : file->finalFunction;
            if (name.empty()) continue;
            // Freed on every way out, the fatal ones included.
            auto temp = std::make_unique<CInstance>(0.0f, 0.0f, 0, -1, false);
            ScriptValue result{};
            int32_t script = Script_FindByName(name.c_str());
            // A game script of that name wins over a function of the package.
            if (script >= 0) {
                bool ok = Script_Execute(script, temp.get(), temp.get(), 0, &result, nullptr);
                ScriptValue_Free(&result);
                if (!ok) {
                    Code_Error_Report(Code_Error_PendingText(), true);
                    return false;
                }
                continue;
            }
            CExtensionFunction* f = p->FindFunctionByName(name);
            if (!f) {
                const char* fmt = init ? "Could not locate initialization function %s"
                                       : "Could not locate finalization function %s";
                Code_Error_Report(String_Format(fmt, name.c_str()).c_str(), true);
                return false;
            }
            // DLL_Call runs a function only if it takes exactly the given number of arguments, so
            // one declared with arguments isn't run here.
            if (InTables(f->id) && !g_ext.isScript[static_cast<size_t>(f->id)])
                DLL_Call(g_ext.dllIndex[static_cast<size_t>(f->id)], 0, nullptr, &result);
            ScriptValue_Free(&result);
        }
    }
    return true;
}

}  // namespace

// Reading fills the global table as it goes, so a failure halfway has to clear the packages
// already added.
bool Extension_Load(FileView chunk) {
    Extension_FreeAll();
    if (ChunkReader(chunk).Read()) return true;
    Extension_FreeAll();
    return false;
}

void Extension_AddPackage(CExtensionPackage* package) { g_ext.packages.emplace_back(package); }

// Runs in three steps: packages are dropped and constants registered, the tables are sized, and
// then functions are defined or compiled. Constants go first so that they are known when script
// code is compiled.
bool Extension_Prepare() {
    for (auto& p : g_ext.packages) {
        if (!p) continue;
        // Dropped before the ids are counted, so its functions neither size the tables nor get
        // defined.
        if (p->folder == "ZunoGames") {
            p.reset();
            continue;
        }
        for (auto& file : p->files)
            for (auto& c : file->constants) Code_Constant_AddUser(c->name.c_str(), c->value.c_str());
    }
    // Starting from 0 gives the tables at least one entry. With ids 2 and 5 they get six, and the
    // entries of ids 0, 1, 3 and 4 keep index -1 and no code.
    int32_t highest = 0;
    for (auto& p : g_ext.packages)
        if (p)
            for (auto& file : p->files)
                for (auto& f : file->functions)
                    if (f->id > highest) highest = f->id;
    g_ext.highestId = highest;
    size_t n = static_cast<size_t>(highest) + 1;
    g_ext.dllIndex.assign(n, -1);
    g_ext.isScript.assign(n, 0);
    g_ext.code.clear();
    g_ext.code.resize(n);
    g_ext.source.assign(n, std::string());
    for (auto& p : g_ext.packages) {
        if (!p) continue;
        const std::string dir = GetGameDirectory();
        for (auto& file : p->files) {
            for (auto& f : file->functions) {
                size_t id = static_cast<size_t>(f->id);
                if (file->kind == EXT_FILE_DLL) {
                    int32_t types[kExtMaxArguments + 1] = {};
                    // Package types are 1 for text and 2 for real, while DLL_Define wants 1 and 0.
                    for (int32_t i = 0; i < kExtMaxArguments; ++i) types[i] = f->GetArgType(i) == EXT_TYPE_TEXT ? 1 : 0;
                    std::string path = dir + file->fileName;
                    // A library or name that can't be found leaves -1 and isn't an error here; a
                    // call to that id then gives real 0.
                    g_ext.dllIndex[id] = DLL_Define(path.c_str(), f->externalName.c_str(),
                                                    f->callType == kExtCallCdecl ? 0 : 1, f->argCount, types,
                                                    f->resultType == EXT_TYPE_TEXT ? 1 : 0);
                } else if (file->kind == EXT_FILE_SCRIPT && !f->code.empty()) {
                    // The text moves to its final place before CCode takes a pointer to it. The
                    // source vector mustn't be resized while units are alive, or those pointers
                    // would dangle.
                    g_ext.source[id] = std::move(f->code);
                    f->code.clear();
                    g_ext.code[id] = std::make_unique<CCode>(g_ext.source[id].c_str(), false);
                    std::string unit = String_Format("Extension.%s.%s", p->name.c_str(), f->name.c_str());
                    if (unit.size() > 255) unit.resize(255);
                    Code_Error_ClearPending();
                    if (!g_ext.code[id]->Compile(unit.c_str())) {
                        Code_Error_Report(String_Format("COMPILATION ERROR in extension package %s\n%s",
                                                        p->name.c_str(), Code_Error_PendingText())
                                              .c_str(),
                                          true);
                        return false;
                    }
                    g_ext.isScript[id] = 1;
                }
            }
        }
    }
    return true;
}

int32_t Extension_FindFunctionId(const char* name) {
    if (!name) return -1;
    for (auto& p : g_ext.packages)
        if (p)
            for (auto& file : p->files)
                for (auto& f : file->functions)
                    if (f->name == name) return f->id;
    return -1;
}

bool Extension_FindName(const char* name, int32_t* id) {
    *id = Extension_FindFunctionId(name);
    return *id >= 0;
}

int32_t Extension_GetArgCount(int32_t id) {
    int32_t answer = -100;
    for (auto& p : g_ext.packages) {
        if (!p) continue;
        if (CExtensionFunction* f = p->FindFunctionById(id)) {
            answer = f->argCount;
            // A negative count doesn't settle the answer: with -1 in one package and 2 in a later
            // one the result is 2, and it stays -1 if no later package has the id.
            if (answer >= 0) break;
        }
    }
    return answer;
}

std::string Extension_GetFunctionName(int32_t id) {
    for (auto& p : g_ext.packages)
        if (p)
            for (auto& file : p->files)
                for (auto& f : file->functions)
                    if (f->id == id && !f->name.empty()) return f->name;
    return std::string();
}

bool Extension_Exists(int32_t id) { return InTables(id); }
bool Extension_IsScriptFunction(int32_t id) { return InTables(id) && g_ext.isScript[static_cast<size_t>(id)]; }
CCode* Extension_GetFunctionCode(int32_t id) { return InTables(id) ? g_ext.code[static_cast<size_t>(id)].get() : nullptr; }

bool Extension_CallDLLFunction(int32_t id, int32_t argc, const ScriptValue* args, ScriptValue* result) {
    if (!InTables(id) || g_ext.isScript[static_cast<size_t>(id)]) return false;
    DLL_Call(g_ext.dllIndex[static_cast<size_t>(id)], argc, args, result);
    return true;
}

bool Extension_Call(int32_t id, CInstance* self, CInstance* other, int32_t argc, ScriptArgList* args,
                    ScriptValue* result) {
    if (!InTables(id)) return false;
    const ScriptValue* values = args ? args->values : nullptr;
    if (!g_ext.isScript[static_cast<size_t>(id)]) {
        // A missing argument list counts as no arguments.
        DLL_Call(g_ext.dllIndex[static_cast<size_t>(id)], values ? argc : 0, values, result);
        return true;
    }
    bool ok = Code_ExecuteWithArguments(self, other, g_ext.code[static_cast<size_t>(id)].get(), argc, values, result);
    if (!ok) {
        std::string text = String_Format("In extension function %s: \n%s", Extension_GetFunctionName(id).c_str(),
                                         Code_Error_PendingText());
        if (text.size() > 1023) text.resize(1023);
        Code_Error_SetPendingText(text.c_str());
    }
    return ok;
}

void Extension_FreeAll() {
    // The units must go before the texts they point into.
    g_ext.code.clear();
    g_ext = ExtensionState();
}

// Needs the tables: before Extension_Prepare, library functions are passed over in silence.
bool Extension_CallInitFunctions() { return CallPass(true); }
bool Extension_CallFinalFunctions() { return CallPass(false); }
