// Loading and preparing the game: finding and reading the game file with "/options.ini" and
// the debug-information file beside it, the chunk dispatcher that hands every chunk to its
// reader, the start of the graphics and the preparation steps behind the loading bar.
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/IniFile.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Background/Background_Main.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Install.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Sprite/Sprite_Graphics.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Object/Object_Class.h"
#include "Files/Option/Option.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Files/Script/Script_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Platform/MemoryManager.h"
#include "Win32/TavelorinM.h"

namespace {
std::string g_iniPath;
std::unique_ptr<IniFile> g_ini;

// The debug-information file: its block and, per code entry, the debug pairs and the source.
struct DebugInfo {
    uint8_t* block = nullptr;
    uint64_t size = 0;
    std::vector<const uint8_t*> pairs;   // per code entry: the pairs, or null
    std::vector<int32_t> pairCounts;
    std::vector<const char*> sources;    // per code entry: the source text, or null
    std::vector<int32_t> firstLines;     // per code entry: the line (from 0) its text starts at
    void Reset() {
        MEM_FREE(block);
        *this = DebugInfo();
    }
};
DebugInfo g_debug;

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The name with its own extension (the part after the last '.' of the last path component)
// replaced; empty when the name has no extension.
std::string ReplaceExtension(const std::string& name, const char* ext) {
    size_t sep = name.find_last_of("/\\");
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return std::string();
    return name.substr(0, dot) + ext;
}

bool GameCodeLookup(int32_t entry, CodeChunkEntry* out) {
    const CGameFile& gf = g_GameFile;
    if (entry < 0 || static_cast<size_t>(entry) >= gf.code.size()) return false;
    const GameCodeEntry& e = gf.code[static_cast<size_t>(entry)];
    if (e.record == 0) return false;
    out->name = e.name ? e.name : "";
    out->bytecode = gf.block + e.code;
    out->length = static_cast<int32_t>(e.length);
    size_t i = static_cast<size_t>(entry);
    out->debugSource = i < g_debug.sources.size() ? g_debug.sources[i] : nullptr;
    out->debugPairs = i < g_debug.pairs.size() ? g_debug.pairs[i] : nullptr;
    out->pairCount = i < g_debug.pairCounts.size() ? g_debug.pairCounts[i] : 0;
    if (!out->debugPairs) out->pairCount = 0;
    out->firstLine = i < g_debug.firstLines.size() ? g_debug.firstLines[i] : 0;
    return true;
}

// The loading bar. The options chunk never supplies the bar's images in this player; its loading
// image, when it names one, is drawn unscaled in the middle of the window. Each update ends the
// frame that start-up opened, begins the next and keeps the window answering.
struct CLoadForm {
    int32_t percentage = 0;
    int32_t x = 24, y = 50, width = 50, height = 16;
    void Setup(bool) {}
    void Update(int32_t percent, const char*) {
        percentage = percent;
        const int32_t entry = g_Options.loadingImage ? GR_TPE_Find(g_Options.loadingImage) : -1;
        if (TexturePageEntry* e = GR_TPE_Get(entry)) {
            // The frame before ended with the screen's own transforms: draw in screen pixels.
            int32_t sw = 0, sh = 0;
            GR_D3D_Get_Screen_Size(&sw, &sh);
            GR_D3D_Set_View_Projection(0, 0, float(sw), float(sh), 0);
            GR_Texture_Draw_TPE(e, float((g_MainWindow.clientWidth - e->width) / 2),
                               float((g_MainWindow.clientHeight - e->height) / 2));
        }
        GR_D3D_Finish_Frame();
        GR_D3D_Start_Frame();
        ProcessMessages();
    }
    void Finish() { IO_Clear(); }
};
CLoadForm g_loadForm;

bool ReadChunk(const GameChunk& c, FileView chunk) {
    CGameFile& gf = g_GameFile;
    int32_t version = gf.formatVersion;
    bool code = gf.hasBytecode;
    switch (c.tag) {
        case GameFile_Tag("GEN8"): return ReadGeneralChunk(chunk, c.tag);
        case GameFile_Tag("GEN7"):
        case GameFile_Tag("GENL"): gf.formatNumber = 700; return ReadGeneralChunk(chunk, c.tag);
        case GameFile_Tag("OPTN"): return Option_Load(chunk, version);
        case GameFile_Tag("EXTN"): return Extension_Load(chunk);
        case GameFile_Tag("SOND"): return g_Options.useAudio ? Audio_Load(chunk) : Sound_Init(chunk);
        case GameFile_Tag("AUDO"): return g_Options.useAudio ? Audio_WAVs(chunk) : Wave_Init(chunk);
        case GameFile_Tag("SPRT"): return Sprite_Load(chunk);
        case GameFile_Tag("BGND"): return Background_Load(chunk);
        case GameFile_Tag("PATH"): return Path_Load(chunk);
        case GameFile_Tag("SCPT"): return Script_Load(chunk, code);
        case GameFile_Tag("FONT"): return Font_Load(chunk);
        case GameFile_Tag("TMLN"): return TimeLine_Load(chunk, code);
        case GameFile_Tag("OBJT"): return Object_Load(chunk, version, code);
        case GameFile_Tag("ROOM"): return Room_Load(chunk, version, code);
        case GameFile_Tag("DAFL"): {
            // The list is only fixed up: no included file is made from it.
            std::vector<uint32_t> list;
            return PatchOffsetList(chunk, chunk.lo(), &list);
        }
        case GameFile_Tag("TPAG"): {
            FileView file = gf.View();
            return GR_TPAG_Load(file, c.offset, c.length);
        }
        case GameFile_Tag("TXTR"): {
            FileView file = gf.View();
            return GR_TXTR_Load(file, c.offset, c.length);
        }
        case GameFile_Tag("CODE"): return Code_PatchStrings(chunk);
        case GameFile_Tag("FUNC"): return FUNC_Load(chunk);
        case GameFile_Tag("STRG"):
        case GameFile_Tag("VARI"):
        case GameFile_Tag("HELP"): return true;
        default: return false;
    }
}

bool IsKnownTag(uint32_t tag) {
    static const char* const kTags[] = {"GEN8", "GEN7", "GENL", "OPTN", "EXTN", "SOND", "AUDO", "SPRT",
                                        "BGND", "PATH", "SCPT", "FONT", "TMLN", "OBJT", "ROOM", "DAFL",
                                        "TPAG", "TXTR", "CODE", "FUNC", "STRG", "VARI", "HELP"};
    for (const char* t : kTags) {
        uint32_t v;
        std::memcpy(&v, t, 4);
        if (v == tag) return true;
    }
    return false;
}
}  // namespace


void ReadDebugChunks(uint8_t* block, uint64_t size) {
    // Nothing of an earlier file's lists may point into a block that is gone.
    g_debug.pairs.clear();
    g_debug.pairCounts.clear();
    g_debug.sources.clear();
    g_debug.firstLines.clear();
    std::vector<GameChunk> chunks;
    if (!GameFile_WalkChunks(block, size, &chunks)) return;
    FileView file(block, size);
    for (const GameChunk& c : chunks) {
        g_pConsole->Output("Process Chunk: %s   %d\n", c.name, static_cast<int>(static_cast<int32_t>(c.length)));
        if (c.length == 0) continue;
        FileView chunk = file.Window(c.offset, c.length);
        std::vector<uint32_t> list;
        if (!PatchOffsetList(chunk, chunk.lo(), &list)) continue;
        if (c.tag == GameFile_Tag("DBGI")) {
            g_debug.pairs.assign(list.size(), nullptr);
            g_debug.pairCounts.assign(list.size(), 0);
            for (size_t i = 0; i < list.size(); ++i) {
                if (list[i] == 0) continue;
                uint32_t n = chunk.U32(list[i]);
                // Pairs that do not fit their chunk are dropped, not half read.
                if (!chunk.ok() || n > 0x0FFFFFFFu || !chunk.Has(static_cast<uint64_t>(list[i]) + 4, 8ull * n)) {
                    chunk = file.Window(c.offset, c.length);
                    continue;
                }
                g_debug.pairs[i] = block + list[i] + 4;
                g_debug.pairCounts[i] = static_cast<int32_t>(n);
            }
        } else if (c.tag == GameFile_Tag("SCPT")) {
            g_debug.sources.assign(list.size(), nullptr);
            for (size_t i = 0; i < list.size(); ++i) {
                if (list[i] == 0) continue;
                uint32_t at = chunk.U32(list[i]);
                const char* text = chunk.ok() ? file.TextOrNull(at) : nullptr;
                if (!chunk.ok() || !file.ok()) {
                    chunk = file.Window(c.offset, c.length);
                    file = FileView(block, size);
                    continue;
                }
                g_debug.sources[i] = text;
            }
        } else if (c.tag == GameFile_Tag("DBGL")) {
            // The line each source text starts at, for texts that are pieces of a longer one
            // (a writer's description); an entry it does not give starts at line 0.
            g_debug.firstLines.assign(list.size(), 0);
            for (size_t i = 0; i < list.size(); ++i) {
                if (list[i] == 0) continue;
                const int32_t line = static_cast<int32_t>(chunk.U32(list[i]));
                if (!chunk.ok()) {
                    chunk = file.Window(c.offset, c.length);
                    continue;
                }
                if (line > 0) g_debug.firstLines[i] = line;
            }
        }
    }
}

bool TrovikLoadGame() {
    g_GameFile.Reset();
    g_iniPath.clear();
    g_ini.reset();
    g_debug.Reset();
    if (game_file_name && *game_file_name) {
        Variable_BuiltIn_InitWorkingDirectory();
        // The game's folder is the working folder that game code (and the options file) see.
        LoadSave_SetFolders({GetGameDirectory, GetSaveDirectory, GetGameDirectory});
        g_pConsole->Output("TrovikLoadGame() - %s\n", game_file_name);
    } else {
        char* chosen = ChooseGameFile();
        if (!chosen) return false;  // cancelled: the caller exits with code 1
        MEM_FREE(game_file_name);
        game_file_name = chosen;
        LoadSave_SetFolders({GetGameDirectory, GetSaveDirectory, GetGameDirectory});
    }
    Variable_BuiltIn_InitWorkingDirectory();

    std::string name = game_file_name;
    size_t cut = name.find_last_of('/');
    if (cut == std::string::npos) cut = name.find_last_of('\\');
    if (cut != std::string::npos) {
        std::string ini = name.substr(0, cut) + "/options.ini";
        g_pConsole->Output("Checking if INIFile %s Exists\n", ini.c_str());
        if (IsRegularFile(ini)) {
            g_iniPath = ini;
            IO_MakeVirtualButtonPool();
            g_ini = std::make_unique<IniFile>(ini.c_str(), true);
            IO_LoadVirtualButtons(*g_ini);
            ReadDefaultOptions(*g_ini);
        } else {
            g_pConsole->Output("!!!!No INI File %s\n", ini.c_str());
        }
    }

    std::string debugName = ReplaceExtension(name, ".zndebug");
    if (!debugName.empty() && IsRegularFile(debugName)) {
        uint8_t* block = nullptr;
        uint64_t size = 0;
        if (GameFile_ReadFile(debugName.c_str(), &block, &size)) {
            g_debug.block = block;
            g_debug.size = size;
            ReadDebugChunks(block, size);
        }
    }

    g_pConsole->Output("Reading File %s\n", game_file_name);
    uint8_t* block = nullptr;
    uint64_t size = 0;
    std::string why;
    if (!GameFile_ReadFile(game_file_name, &block, &size, &why)) return GameFile_Refuse(why);
    g_pConsole->Output("Loaded File %s\n", game_file_name);
    g_GameFile.Adopt(block, size);
    if (size < 4 || (std::memcmp(block, "FORM", 4) != 0 && std::memcmp(block, "MROF", 4) != 0)) {
        // Anything else would only be refused later, and less plainly.
        return GameFile_Refuse("not a game file");
    }
    g_pConsole->Output("IFF wad found\n");
    return true;
}

bool ProcessChunks(uint8_t* block, uint64_t size) {
    CGameFile& gf = g_GameFile;
    g_pConsole->Output("initialise everything!\n");
    Sound_Clear();
    Sprite_Clear();
    Background_Clear();
    Path_Clear();
    Script_Clear();
    Font_Clear();
    TimeLine_Init();
    Object_Init();
    Room_Init();
    Option_Defaults();
    if (block != gf.block || size != gf.size) return GameFile_Refuse("the file in memory is not the one read");
    bool answer = true;
    // The pre-scan walked and checked the container already; its chunk list is reused.
    for (const GameChunk& c : gf.chunks) {
        g_pConsole->Output("Process Chunk: %s   %d\n", c.name, static_cast<int>(static_cast<int32_t>(c.length)));
        if (c.length == 0) continue;
        if (!IsKnownTag(c.tag)) {
            // The rest of the file is still read; the load fails at the end.
            g_pConsole->Output("unknown Chunk %s:%d\n", c.name, static_cast<int>(static_cast<int32_t>(c.tag)));
            GameFile_Refuse(String_Format("unknown chunk %s at offset %llu", c.name,
                                          static_cast<unsigned long long>(c.offset - 8)));
            answer = false;
            continue;
        }
        GameFile_AtChunk(c.tag);
        if (!ReadChunk(c, gf.View().Window(c.offset, c.length))) return GameFile_RefuseChunk(c);
    }
    GameFile_AtChunk(0);
    // Sprites, backgrounds and fonts name their texture-page entries by file offset, and those
    // chunks come before the entries: resolve them once every chunk has been read.
    if (answer && !Resources_Finish_Texture_Pages())
        return GameFile_Refuse("a sprite, background or font names a texture page entry the file does not have");
    g_loadForm.Setup(debug_flag != 0);
    return answer;
}

void FreeLoadedGame(int32_t firstTexture) {
    Path_Clear();
    Room_FreeAll();
    Object_FreeAll();
    Sprite_FreeAll();
    Background_FreeAll();
    GR_Texture_Pages_Free();
    for (int32_t i = firstTexture; i < GR_Texture_Count(); ++i) GR_Texture_Free(i);
    Script_Clear();
    TimeLine_Init();
    Extension_FreeAll();
    Font_FreeAll();
    Sound_FreeAll();
    g_GameFile.Reset();
}

bool LoadGameData() {
    g_pConsole->Output("LoadGameData()\n");
    CGameFile& gf = g_GameFile;
    Code_SetBytecodeMode(new_exec_flag != 0);
    Code_SetCodeChunkSource(GameCodeLookup);
    if (!ProcessChunks(gf.block, gf.size)) return false;
    GraphicsStartOptions display;
    display.setDisplayMode = g_Options.setDisplayMode;
    display.colourDepth = g_Options.colourDepth;
    display.resolution = g_Options.resolution;
    display.frequency = g_Options.frequency;
    Graphics_SetStartOptions(display);
    Object_LinkParents();
    Room_SetLastInstanceId(gf.lastInstanceId);
    Room_SetLastTileId(gf.lastTileId);
    GameFile_AtChunk(gf.generalTag);
    // A game must name at least one room to start in, and only rooms that exist: the game
    // starts in the first room of the order, and there is no other choice of a first room.
    if (!Room_SetOrder(gf.roomOrder.data(), static_cast<int32_t>(gf.roomOrder.size()))) return GameFile_Refuse("bad room order");
    if (gf.roomOrder.empty())
        return GameFile_Refuse(Room_GetCount() > 0 ? "the room order is empty: no room to start in"
                                               : "the game has no room to start in");
    int32_t missing = 0;
    if (!Room_CheckOrder(&missing))
        return GameFile_Refuse("the room order names room " + std::to_string(missing) + ", which the game does not have");
    return true;
}

bool PrepareResources() {
    const bool code = g_GameFile.hasBytecode;
    struct Step {
        int32_t percent;
        const char* bar;
        const char* trace;
        bool (*run)(bool code);
        const char* failure;
    };
    static const Step kSteps[] = {
        {50, "Extracting included files", "DataFile_Prepare() ", [](bool) { return DataFile_Prepare(); },
         "Failed to extract the included files."},
        {54, "Preparing extension packages", "Extension_Prepare() ", [](bool) { return Extension_Prepare(); },
         "Failed to prepare extension packages."},
        {56, "Preparing constants", "Code_Constant_Prepare() ", [](bool) { return Code_Constant_Prepare(g_Options.constantNames, g_Options.constantValues); },
         "Failed to define the constants."},
        {58, "Compiling scripts", "Script_Prepare() ", Script_Prepare, "Failed to compile the scripts."},
        {70, "Compiling time line actions", "TimeLine_Prepare() ", TimeLine_Prepare,
         "Failed to compile the actions in the time lines."},
        {72, "Compiling object actions", "Object_Prepare() ", Object_Prepare,
         "Failed to compile the actions in the objects."},
        {76, "Compiling object actions", "Room_Prepare() ", Room_Prepare, "Failed to compile the actions in the objects."},
    };
    for (const Step& s : kSteps) {
        g_loadForm.Update(s.percent, s.bar);
        g_pConsole->Output("%s\n", s.trace);
        if (!s.run(code)) {
            Message_Show(s.failure);
            return false;
        }
    }
    g_loadForm.Update(80, "Preparing sounds");
    g_pConsole->Output("Sound_Prepare() \n");
    Sound_CreateHardware();
    if (!Sound_Prepare()) {
        Message_Show("Failed to prepare the sounds.");
        return false;
    }
    Audio_Prepare();
    g_loadForm.Update(90, "Preparing graphics");
    g_pConsole->Output("InitGraphics() \n");
    g_loadForm.Update(100, "Ready");
    g_loadForm.Finish();
    g_pConsole->Output("Finished PrepareGame() \n");
    return true;
}
