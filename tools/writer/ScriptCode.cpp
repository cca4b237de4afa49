#include "writer/ScriptCode.h"

#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include "Files/Code/Bytecode.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Generate.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace tavw {

namespace {

// The script names of the compilation in progress; the registry's script finder reads them.
const std::vector<std::string>* g_scripts = nullptr;

bool FindScript(const char* name, int32_t* index) {
    if (!g_scripts) return false;
    for (size_t i = 0; i < g_scripts->size(); ++i)
        if ((*g_scripts)[i] == name) {
            *index = static_cast<int32_t>(i);
            return true;
        }
    return false;
}

const std::vector<ExtensionName>* g_extensions = nullptr;

const ExtensionName* FindExtensionEntry(int32_t id) {
    if (g_extensions)
        for (const ExtensionName& e : *g_extensions)
            if (e.id == id) return &e;
    return nullptr;
}
bool FindExtension(const char* name, int32_t* id) {
    if (g_extensions)
        for (const ExtensionName& e : *g_extensions)
            if (e.name == name) {
                *id = e.id;
                return true;
            }
    return false;
}
int32_t ExtensionArgCount(int32_t id) {
    const ExtensionName* e = FindExtensionEntry(id);
    return e ? e->argc : -100;
}

static_assert(kResObject == RES_OBJECT && kResSprite == RES_SPRITE && kResSound == RES_SOUND &&
              kResBackground == RES_BACKGROUND && kResPath == RES_PATH && kResFont == RES_FONT &&
              kResTimeLine == RES_TIMELINE && kResScript == RES_SCRIPT && kResRoom == RES_ROOM &&
              kResKindCount == RES_KIND_COUNT);

const ResourceNames* g_resources = nullptr;

template <int32_t Kind>
int32_t FindResource(const char* name) {
    return g_resources ? g_resources->Find(static_cast<ResourceKind>(Kind), name) : -1;
}
template <size_t... K>
constexpr std::array<ResourceNameLookup, sizeof...(K)> ResourceLookups(std::index_sequence<K...>) {
    return {FindResource<static_cast<int32_t>(K)>...};
}
constexpr auto kResourceLookups = ResourceLookups(std::make_index_sequence<kResKindCount>());

// Puts the previous script, extension and resource finders back however the compilation ends.
// The game's resource names replace whatever tables the process holds (a test may have a game
// loaded): the source is compiled for the file being written.
class ScriptScope {
public:
    ScriptScope(const std::vector<std::string>& scripts, const std::vector<ExtensionName>& extensions,
                const ResourceNames* resources, bool pairs)
        : previous_(Code_Function_GetScriptFinder()) {
        Code_Function_GetExtensionFinder(&previousExt_, &previousArgc_);
        g_scripts = &scripts;
        g_extensions = &extensions;
        Code_Function_SetScriptFinder(FindScript);
        Code_Function_SetExtensionFinder(FindExtension, ExtensionArgCount);
        if (resources) {
            g_resources = resources;
            for (int32_t k = 0; k < kResKindCount; ++k) {
                previousResources_[static_cast<size_t>(k)] = Code_Constant_GetResourceLookup(k);
                Code_Constant_SetResourceLookup(k, kResourceLookups[static_cast<size_t>(k)]);
            }
        }
        VM_Generate_SetDebugPairs(pairs);
    }
    ~ScriptScope() {
        Code_Function_SetScriptFinder(previous_);
        Code_Function_SetExtensionFinder(previousExt_, previousArgc_);
        if (g_resources)
            for (int32_t k = 0; k < kResKindCount; ++k)
                Code_Constant_SetResourceLookup(k, previousResources_[static_cast<size_t>(k)]);
        VM_Generate_SetDebugPairs(false);
        g_scripts = nullptr;
        g_extensions = nullptr;
        g_resources = nullptr;
    }

private:
    NameFinder previous_;
    NameFinder previousExt_;
    ExtArgCount previousArgc_;
    std::array<ResourceNameLookup, kResKindCount> previousResources_{};
};

uint32_t WordAt(const VMBuffer* b, uint32_t offset) {
    uint32_t w;
    std::memcpy(&w, b->data + offset, 4);
    return w;
}

// A game file carries no globalvar declarations: the player that runs compiled words never
// compiles them, so a plain use of a name declared global is written as global.
uint32_t Scoped(uint32_t word, int32_t id) {
    if (Bc::ImmOf(word) == kInstUnspecified && Variable_Global_IsDeclared(id))
        return (word & 0xFFFF0000u) | (static_cast<uint32_t>(kInstGlobal) & 0xFFFFu);
    return word;
}

// Compiles unit with the game's scripts, extension functions and resource names; false leaves
// the compiler's message pending.
bool CompileUnit(CCode& unit, const std::vector<std::string>& scripts, const std::vector<ExtensionName>& extensions,
                 const ResourceNames* resources, bool pairs) {
    ScriptScope scope(scripts, extensions, resources, pairs);
    return unit.Compile("script");
}

}  // namespace

void ScriptCode_Prepare() {
    // Filled again when found empty: a game played in this process empties them when the
    // player shuts down.
    static bool done = false;
    if (done && Code_Function_Count() > 0) return;
    done = true;
    Code_Constant_AddBuiltIns();
    // The registrars the player's start-up installs, so that the table is the player's whole one.
    Variable_Game_Register();
    Variable_BuiltIn_Init();
    // The player registers its built-ins once the header pre-scan has recorded the newer
    // format, whatever general chunk follows; the rows that have two argument counts take that
    // format's. The writer's compile must accept exactly the calls the player's does.
    const int32_t format = g_GameFile.formatNumber;
    g_GameFile.formatNumber = kRunFormatNumber;
    InitTVLFunctions();
    g_GameFile.formatNumber = format;
}

bool CompileScript(const std::string& source, const std::vector<std::string>& scripts, Asm* out, std::string* error,
                   const std::vector<std::pair<std::string, std::string>>* constants,
                   const std::vector<ExtensionName>& extensions, const ResourceNames* resources,
                   std::vector<std::pair<int32_t, int32_t>>* pairs, int32_t firstLine, int32_t* errorLine) {
    ScriptCode_Prepare();
    if (errorLine) *errorLine = 0;
    bool wasBytecode = Code_IsBytecodeMode();
    Code_SetBytecodeMode(true);
    Code_Error_ClearPending();
    const int32_t constantsBefore = Code_Constant_Count();
    // A constant the player would refuse is left out here: the player names it when it loads.
    if (constants)
        for (const auto& [name, text] : *constants) {
            ScriptValue v{};
            if (Code_Constant_IsIdentifier(name.c_str()) && Code_Constant_Evaluate(text.c_str(), &v))
                Code_Constant_Add(name.c_str(), &v);
            ScriptValue_Free(&v);
            Code_Error_ClearPending();
        }
    CCode unit(source.c_str(), false);
    const bool compiled = CompileUnit(unit, scripts, extensions, resources, pairs != nullptr);
    std::string message;
    int32_t line = 0;
    if (!compiled) {
        message = Code_Error_Pending() ? Code_Error_PendingText() : "the script does not compile";
        line = Code_Error_PendingLine();
    }
    Code_Error_ClearPending();
    if (!compiled && firstLine > 1) {
        // The message counts the text's own lines. Compiled once more where it stands, below
        // blank lines, the compiler words it with the description's lines: only a failed
        // compile pays for the lines above.
        const std::string placed = std::string(static_cast<size_t>(firstLine - 1), '\n') + source;
        CCode again(placed.c_str(), false);
        if (!CompileUnit(again, scripts, extensions, resources, false) && Code_Error_Pending()) {
            message = Code_Error_PendingText();
            line = Code_Error_PendingLine();
        } else if (line > 0) {
            line += firstLine - 1;
        }
        Code_Error_ClearPending();
    }
    Code_Constant_TruncateTo(constantsBefore);
    Code_SetBytecodeMode(wasBytecode);
    if (!compiled) {
        *error = message;
        if (errorLine) *errorLine = line;
        return false;
    }
    const VMBuffer* code = unit.Bytecode();
    uint32_t length = code && code->size > 0 ? static_cast<uint32_t>(code->size) : 0;
    Asm a;
    uint32_t at = 0;
    while (at < length) {
        uint32_t w = WordAt(code, at);
        uint32_t size = Bc::InstrSize(w);
        if (at + size > length) {
            *error = "the generated code ends inside an instruction";
            return false;
        }
        a.Word(w);
        for (uint32_t k = 4; k < size; k += 4) a.Word(WordAt(code, at + k));
        if (size == 8) {
            uint32_t op = Bc::OpOf(w), type = Bc::T1Of(w);
            uint32_t operand = WordAt(code, at + 4);
            uint32_t& slot = a.Words().back();
            if ((op == Bc::kPush || op == Bc::kPop) && type == Bc::kVar) {
                int32_t id = static_cast<int32_t>(operand & Bc::kVarIdMask);
                a.MarkVariable(Code_Variable_GetName(id), at);
                slot = operand & ~Bc::kVarIdMask;
                uint32_t& word = a.Words()[a.Words().size() - 2];
                word = Scoped(w, id);
            } else if (op == Bc::kCall) {
                int32_t index = static_cast<int32_t>(operand);
                const char* name = nullptr;
                if (index >= kScriptIndexBase && index < kExtensionIndexBase &&
                    static_cast<size_t>(index - kScriptIndexBase) < scripts.size())
                    name = scripts[static_cast<size_t>(index - kScriptIndexBase)].c_str();
                else if (index < kScriptIndexBase)
                    Code_Function_GetInfo(index, &name, nullptr, nullptr);
                else
                    for (const ExtensionName& e : extensions)
                        if (e.id == index - kExtensionIndexBase) {
                            name = e.name.c_str();
                            break;
                        }
                if (!name) {
                    *error = "the script calls function " + std::to_string(index) + ", which a game file cannot name";
                    return false;
                }
                a.MarkFunction(name, at);
                slot = 0;
            } else if (op == Bc::kPush && type == Bc::kString) {
                const char* text = Code_String_Get(static_cast<int32_t>(operand));
                if (!text) {
                    *error = "the script pushes a string that is not in the string table";
                    return false;
                }
                a.MarkString(text, at);
                slot = 0;
            }
        }
        at += size;
    }
    if (pairs) {
        pairs->clear();
        const VMBuffer* debug = unit.DebugPairs();
        for (int32_t p = 0; debug && p + 8 <= debug->size; p += 8)
            pairs->emplace_back(static_cast<int32_t>(WordAt(debug, static_cast<uint32_t>(p))),
                                static_cast<int32_t>(WordAt(debug, static_cast<uint32_t>(p) + 4)));
    }
    *out = std::move(a);
    return true;
}

ScriptDeclarations::ScriptDeclarations() : previous_(g_VariableDeclared), previousCount_(g_VariableDeclaredCount) {
    // An empty table: Variable_Global_Declare grows it as the pieces declare names.
    g_VariableDeclared = nullptr;
    g_VariableDeclaredCount = 0;
}

ScriptDeclarations::~ScriptDeclarations() {
    MEM_FREE(g_VariableDeclared);
    g_VariableDeclared = previous_;
    g_VariableDeclaredCount = previousCount_;
}

void ScriptDeclarations::Settle(Asm* code) const {
    std::vector<uint32_t>& words = code->Words();
    for (const Asm::Reference& use : code->Variables()) {
        const size_t at = use.offset / 4;
        if (at < words.size()) words[at] = Scoped(words[at], Code_Variable_GetId(use.name.c_str()));
    }
}

}  // namespace tavw
