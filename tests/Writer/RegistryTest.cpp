// The writer compiles with the built-ins the player registers when it starts a game: the same
// names with the same argument counts, so a call packs exactly when the player takes it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_Main.h"
#include "tests/Game/GameSupport.h"
#include "writer/GameWriter.h"
#include "writer/ScriptCode.h"

namespace {

using Registry = std::vector<std::pair<std::string, int32_t>>;

Registry Current() {
    Registry rows;
    for (int32_t i = 0; i < Code_Function_Count(); ++i) {
        const char* name = nullptr;
        int32_t argc = 0;
        if (Code_Function_GetInfo(i, &name, nullptr, &argc)) rows.emplace_back(name ? name : "", argc);
    }
    return rows;
}

Registry WritersRegistry() {
    Code_Function_Free();
    tavw::ScriptCode_Prepare();
    return Current();
}

// The player's start-up registers the built-ins when its pre-scan reads the general chunk.
Registry PlayersRegistry(const std::string& tag) {
    tavw::GameWriter w;
    w.General().tag = tag;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(w.Build(&bytes, &error)) << error;
    Code_Function_Free();
    EXPECT_TRUE(g_GameFile.AdoptCopy(bytes.data(), bytes.size()));
    EXPECT_TRUE(PreScanChunks(g_GameFile.block, g_GameFile.size)) << tag;
    Registry rows = Current();
    g_GameFile.Reset();
    return rows;
}

class WriterRegistry : public game::SaveAreaTest {
protected:
    void TearDown() override {
        // Later tests of this program find a full registry, as the writer leaves it.
        WritersRegistry();
        game::SaveAreaTest::TearDown();
    }
};

TEST_F(WriterRegistry, IsThePlayersWholeRegistry) {
    const Registry writer = WritersRegistry();
    ASSERT_GT(writer.size(), 1000u);
    for (const char* tag : {"GEN8", "GEN7", "GENL"}) {
        const Registry player = PlayersRegistry(tag);
        ASSERT_EQ(player.size(), writer.size()) << tag;
        for (size_t i = 0; i < writer.size(); ++i)
            EXPECT_EQ(player[i], writer[i]) << tag << " row " << i;
    }
}

std::vector<std::string> BuiltInVariables() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < Variable_BuiltIn_Count(); ++i) names.emplace_back(Variable_BuiltIn_Name(i));
    return names;
}

// The built-in variables too: the writer's table, made first in this process, is the one the
// player's install and start-up make, so a name the player keeps cannot be a local in a
// description either.
TEST_F(WriterRegistry, KnowsThePlayersWholeVariableTable) {
    Code_Function_Free();
    tavw::ScriptCode_Prepare();
    const std::vector<std::string> writer = BuiltInVariables();
    Game_Install();
    Variable_BuiltIn_Init();
    const std::vector<std::string> player = BuiltInVariables();
    ASSERT_GT(player.size(), 100u);
    EXPECT_EQ(writer, player);
    for (const char* name : {"x", "score", "phy_speed_x", "argument0"})
        EXPECT_GE(Variable_BuiltIn_Find(name), 0) << name;
}

// Every built-in of the resource family, the rows with two argument counts among them, called
// with each argument count: the writer packs the call exactly when the player's own compiler,
// under the registry its start-up made, takes it.
TEST_F(WriterRegistry, ResourceCallsCompileExactlyWhereThePlayersDo) {
    // The family's names in both of its forms.
    std::set<std::string> family;
    for (int32_t format : {700, 800}) {
        Code_Function_Free();
        g_GameFile.formatNumber = format;
        InitResourceFunctions();
        for (const auto& row : Current()) family.insert(row.first);
    }
    g_GameFile.formatNumber = 0;
    ASSERT_GT(family.size(), 100u);
    for (const char* name : {"sprite_add", "sprite_add_sprite", "sprite_replace_sprite", "sprite_save_strip",
                             "background_add_background", "background_replace_background"})
        EXPECT_EQ(family.count(name), 1u) << name;

    auto call = [](const std::string& name, int argc) {
        std::string text = "x = " + name + "(";
        for (int i = 0; i < argc; ++i) text += i ? ", 0" : "0";
        return text + ")";
    };
    constexpr int kMostArguments = 16;
    std::map<std::pair<std::string, int>, bool> writes;
    WritersRegistry();
    for (const std::string& name : family)
        for (int argc = 0; argc <= kMostArguments; ++argc) {
            tavw::Asm unused;
            std::string error;
            writes[{name, argc}] = tavw::CompileScript(call(name, argc), {}, &unused, &error);
        }

    // The registry a start-up leaves; no script of the game may answer for a name.
    PlayersRegistry("GEN8");
    const NameFinder scripts = Code_Function_GetScriptFinder();
    Code_Function_SetScriptFinder([](const char*, int32_t*) { return false; });
    size_t taken = 0;
    for (const auto& [key, written] : writes) {
        const std::string source = call(key.first, key.second);
        Code_SetBytecodeMode(true);
        CCode unit(source.c_str(), false);
        const bool compiles = unit.Compile("check");
        Code_Error_ClearPending();
        EXPECT_EQ(written, compiles) << source;
        taken += compiles;
    }
    Code_Function_SetScriptFinder(scripts);
    EXPECT_GE(taken, family.size());
    EXPECT_TRUE(writes.at({"sprite_add", 6}));
    EXPECT_FALSE(writes.at({"sprite_add", 8}));
    EXPECT_TRUE(writes.at({"sprite_add_sprite", 1}));
}

}  // namespace
