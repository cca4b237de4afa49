// A game folder, a save area and the run's temporary folder for the external-call tests,
// with the test library copied where a test wants it.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Files/Extension/DLL_Main.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_Steps.h"

namespace ext {

inline const std::string kLibrary = TAV_BINARY_DIR "/tests/tavexttest.so";

class Folders : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[] = "/tmp/tav_ext_XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        root = buf;
        game = root + "/game";
        save = root + "/save";
        std::filesystem::create_directories(game);
        std::filesystem::create_directories(save);
        s_game = game;
        s_save = save;
        LoadSave_SetFolders({[] { return s_game.c_str(); }, [] { return s_save.c_str(); },
                             [] { return s_game.c_str(); }});
        File_InitTempDirectory();
        temp = File_GetTempDirectoryPath();
    }
    void TearDown() override {
        LoadSave_SetFolders({});
        File_RemoveTempDirectory();
        std::filesystem::remove_all(root);
    }
    // Copies the test library to folder/name and answers the path.
    std::string Place(const std::string& folder, const std::string& name) {
        std::string to = folder + "/" + name;
        std::filesystem::copy_file(kLibrary, to, std::filesystem::copy_options::overwrite_existing);
        return to;
    }

    std::string root, game, save, temp;
    static inline std::string s_game, s_save;
};

// The folders with the test library in the game's folder as ext.so; every library a test
// defined is released afterwards.
class Library : public Folders {
protected:
    void SetUp() override {
        Folders::SetUp();
        lib = Place(game, "ext.so");
    }
    void TearDown() override {
        DLL_FreeAll();
        Folders::TearDown();
    }
    std::string lib;
};

}  // namespace ext
