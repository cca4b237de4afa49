// Finding and reading the game file, and the chunk dispatcher for the chunks whose readers
// exist so far (the other chunks are passed over until their readers are built).
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Run/Run_Steps.h"
#include "Platform/MemoryManager.h"

namespace {
std::string g_iniPath;

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

const char* Options_IniPath() { return g_iniPath.empty() ? nullptr : g_iniPath.c_str(); }

bool TrovikLoadGame() {
    g_GameFile.Reset();
    g_iniPath.clear();
    if (game_file_name && *game_file_name) {
        GetGameDirectory();
        g_pConsole->Output("TrovikLoadGame() - %s\n", game_file_name);
    } else {
        char* chosen = ChooseGameFile();
        if (!chosen) return false;  // cancelled: the caller exits with code 1
        MEM_FREE(game_file_name);
        game_file_name = chosen;
    }

    std::string name = game_file_name;
    size_t cut = name.find_last_of('/');
    if (cut == std::string::npos) cut = name.find_last_of('\\');
    if (cut != std::string::npos) {
        std::string ini = name.substr(0, cut) + "/options.ini";
        g_pConsole->Output("Checking if INIFile %s Exists\n", ini.c_str());
        if (IsRegularFile(ini))
            g_iniPath = ini;
        else
            g_pConsole->Output("!!!!No INI File %s\n", ini.c_str());
    }

    g_pConsole->Output("Reading File %s\n", game_file_name);
    uint8_t* block = nullptr;
    uint64_t size = 0;
    bool read = GameFile_ReadFile(game_file_name, &block, &size);
    g_pConsole->Output("Loaded File %s\n", game_file_name);
    if (!read) {
        g_GameFile.error = kGameFileLoadFailed;
        return false;
    }
    g_GameFile.Adopt(block, size);
    if (size >= 4 && (std::memcmp(block, "FORM", 4) == 0 || std::memcmp(block, "MROF", 4) == 0))
        g_pConsole->Output("IFF wad found\n");
    return true;
}

namespace {
// Every tag the dispatcher knows. Those whose readers are not built yet are passed over.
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

bool ProcessChunks(uint8_t* block, uint64_t size) {
    CGameFile& gf = g_GameFile;
    g_pConsole->Output("initialise everything!\n");
    if (block != gf.block || size != gf.size) return false;
    bool answer = true;
    // The pre-scan walked and checked the container already; its chunk list is reused.
    for (const GameChunk& c : gf.chunks) {
        g_pConsole->Output("Process Chunk: %s   %d\n", c.name, static_cast<int>(static_cast<int32_t>(c.length)));
        if (c.length == 0) continue;
        if (!IsKnownTag(c.tag)) {
            // The rest of the file is still read; the load fails at the end.
            g_pConsole->Output("unknown Chunk %s:%d\n", c.name, static_cast<int>(static_cast<int32_t>(c.tag)));
            if (gf.error.empty()) gf.error = kGameFileLoadFailed;
            answer = false;
            continue;
        }
        FileView chunk = gf.View().Window(c.offset, c.length);
        bool ok = true;
        if (c.tag == GameFile_Tag("GEN8") || c.tag == GameFile_Tag("GEN7") || c.tag == GameFile_Tag("GENL"))
            ok = ReadGeneralChunk(chunk, c.tag);
        else if (c.tag == GameFile_Tag("CODE"))
            ok = Code_PatchStrings(chunk);
        else if (c.tag == GameFile_Tag("FUNC"))
            ok = FUNC_Load(chunk);
        if (!ok) return false;
    }
    return answer;
}

bool LoadGameData() {
    g_pConsole->Output("LoadGameData()\n");
    return ProcessChunks(g_GameFile.block, g_GameFile.size);
}
