// Script source compiled by the player and run on both executors, inside a game that keeps
// running from one input to the next (so that thousands of sources a minute reach the
// compiler): each source runs on the first instance of the current room, once on the VM and
// once on the tree executor, and a frame of the game follows.
#include "Files/Code/Code_Code.h"
#include "Files/Object/Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "FuzzSupport.h"
#include "Platform/MemoryManager.h"

namespace {
bool g_running = false;

void Begin() {
    static const std::string game = [] {
        std::vector<uint8_t> bytes = fuzz::PackGame("a = 1; b[2, 3] = \"text\"", "x += 1");
        return fuzz::WriteFile("compiled.win", bytes.data(), bytes.size());
    }();
    fuzz::BeginPlay(game);
    g_running = run_flag == 1;
    if (!g_running) fuzz::EndPlay();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    if (!g_running) Begin();
    if (!g_running) return 0;
    for (bool bytecode : {true, false}) {
        CRoom* room = Room_Current();
        CInstance* self = room ? room->active.head : nullptr;
        if (!self) break;
        Code_SetBytecodeMode(bytecode);
        CCode code(source.c_str(), false);
        if (!code.Compile("fuzzed")) break;
        ScriptValue result{};
        Code_Execute(self, self, &code, &result);
        MEM_FREE(result.str);
    }
    Code_SetBytecodeMode(true);
    inproc::Frame();
    if (run_flag != 1) {
        fuzz::EndPlay();
        g_running = false;
    }
    return 0;
}
