// Calls the file built-ins the way game code calls them, inside a sandbox of temporary folders:
// root/game is the game's folder, root/save the save area and root/cwd the current folder
// (names relative to it map into either folder). Console lines and run-time errors are kept.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_Steps.h"

namespace filetest {

namespace fs = std::filesystem;

// Carries a call from a test to a built-in and back. Call looks the routine up by name, turns each
// Arg into a ScriptValue, runs the routine and copies the answer into a Value; Real and Str also
// check which kind came back. The Files fixture gives each test a new temporary root, points the
// loader at its folders and captures the console. Its set-up must have run before any call, and
// its tear-down undoes the global state so that the next test starts fresh.
struct Arg {
    double real = 0;
    std::string text;
    bool isText = false;
    Arg(double r) : real(r) {}
    Arg(int r) : real(r) {}
    Arg(const char* t) : text(t), isText(true) {}
    Arg(std::string t) : text(std::move(t)), isText(true) {}
};

struct Value {
    bool isText = false;
    double real = 0;
    std::string text;
};

// LoadSave_SetFolders is given plain functions, which cannot reach a fixture member, so the folder
// names live in globals that SetUp fills in.
inline std::string g_game, g_save;
inline const char* GameDir() { return g_game.c_str(); }
inline const char* SaveDir() { return g_save.c_str(); }

inline void WriteFile(const fs::path& p, std::string_view bytes) {
    // Missing parent folders are made first, so a test can write levels/one.lvl without preparing
    // levels.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that is missing or cannot be opened reads as an empty string; use fs::exists where
    // that difference matters.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tav_files_XXXXXX";
        // mkdtemp writes the final name into the buffer, so it must be a writable array and not a
        // string literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        fs::create_directories(root + "/game");
        fs::create_directories(root + "/save");
        fs::create_directories(root + "/cwd");
        g_game = root + "/game/";
        g_save = root + "/save/";
        LoadSave_SetFolders({GameDir, SaveDir, nullptr});
        LoadSave_InstallIniFileMaps();
        oldCwd = fs::current_path();
        fs::current_path(root + "/cwd");
        Code_Function_Free();
        InitFileFunctions();
        Code_Error_Reset();
        Code_Error_SetOptions(false, false);
        // The capture points at a member of this fixture, so TearDown has to take it away before
        // the object is destroyed.
        Console_SetCapture(&console);
    }
    void TearDown() override {
        // The sweep also writes out an INI file left open, so it has to run while the folders are
        // still set and still on disk.
        File_CloseAllTextFiles();
        File_CloseAllBinaryFiles();
        Registry_FreeAll();
        Code_Function_Free();
        Console_SetCapture(nullptr);
        Code_Error_SetOptions(true, false);
        Code_Error_Reset();
        // Steps out of root/cwd before the tree is removed, so the process is not left in a
        // deleted folder.
        fs::current_path(oldCwd);
        LoadSave_SetFolders({});
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    Value Call(const char* name, std::vector<Arg> args = {}) {
        int32_t index = -1;
        EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
        const char* n = nullptr;
        BuiltinRoutine routine = nullptr;
        int32_t argc = 0;
        Value out;
        if (!Code_Function_GetInfo(index, &n, &routine, &argc) || !routine) return out;
        EXPECT_EQ(argc, static_cast<int32_t>(args.size())) << name;
        // At most 16 arguments fit. The slots start zeroed, since the loop after the call frees
        // all of them, used or not.
        ScriptValue values[16] = {};
        for (size_t k = 0; k < args.size(); ++k) {
            if (args[k].isText) {
                ScriptValue_SetString(&values[k], args[k].text.c_str());
                values[k].kind = VALUE_STRING;
            } else {
                ScriptValue_SetReal(&values[k], args[k].real);
            }
        }
        ScriptValue result{};
        routine(&result, nullptr, nullptr, static_cast<int>(args.size()), values);
        for (auto& v : values) ScriptValue_Free(&v);
        out.isText = ScriptValue_IsString(&result);
        out.real = result.val;
        // The text is copied out before the result is freed, because the Value outlives it.
        if (out.isText) out.text = ScriptValue_Text(&result);
        ScriptValue_Free(&result);
        return out;
    }
    double Real(const char* name, std::vector<Arg> args = {}) {
        Value v = Call(name, std::move(args));
        EXPECT_FALSE(v.isText) << name;
        return v.real;
    }
    std::string Str(const char* name, std::vector<Arg> args = {}) {
        Value v = Call(name, std::move(args));
        EXPECT_TRUE(v.isText) << name;
        return v.text;
    }
    // The run-time errors and console lines since the last call, then cleared.
    std::string TakeConsole() {
        std::string s = console;
        console.clear();
        return s;
    }
    std::string Game(const std::string& name) const { return root + "/game/" + name; }
    std::string Save(const std::string& name) const { return root + "/save/" + name; }

    std::string root;
    std::string console;
    fs::path oldCwd;
};

// True when the console holds the run-time error with that message.
inline bool Reported(const std::string& console, const std::string& message) {
    return console.find("\n\n\n" + message + "\n") != std::string::npos;
}

}  // namespace filetest
