// The texture table as game code meets it, in games packed by the writer and played on both
// executors: a new texture takes the lowest free index, and making textures by the ten
// thousand costs in proportion to their number.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/Game/GameSupport.h"

namespace {

class TextureTablePlay : public game::SaveAreaTest {};

// A 64 x 48 game whose one instance runs `code` in its first step, then ends.
std::string CodeGame(const std::string& dir, const std::string& code) {
    game::Game g;
    g.w.General().width = 64;
    g.w.General().height = 48;
    g.Script("make", "return sprite_create_from_screen(0, 0, 1, 1, 0, 0, 0, 0)");
    g.Object("maker", {game::Ev(3, 0, code + "; game_end()")});
    g.Room("rm", {{0, 0, 0, ""}});
    return g.Write(dir);
}

// Textures freed out of order in the middle and at the end are taken again lowest first; once
// none is free the table grows by the next index.
TEST_F(TextureTablePlay, NewTextureTakesTheLowestFreeIndex) {
    const std::string code =
        "for (i = 0; i < 8; i += 1) s[i] = make();"
        "base = sprite_get_texture(s[0], 0);"
        "sprite_delete(s[5]); sprite_delete(s[2]); sprite_delete(s[7]); sprite_delete(s[3]);"
        "line = \"\";"
        "for (i = 0; i < 5; i += 1) line += string(sprite_get_texture(make(), 0) - base) + \" \";"
        "show_debug_message(\"T:\"); show_debug_message(line)";
    const game::Played played = game::PlayBoth(CodeGame(dir.path, code));
    EXPECT_TRUE(played.ended) << played.trace;
    EXPECT_EQ(game::Tagged(played), (std::vector<std::string>{"2 3 5 7 8 "})) << played.trace;
}

// 12,500 textures and then 50,000 (the first 12,500 of them in the slots the first batch
// freed), each a copy of a sprite made from the screen: four times the textures take about
// four times as long, where walking the table for each new one took more than eight. Only an
// optimised build without the sanitizers measures the table rather than the checks around
// every access.
TEST_F(TextureTablePlay, MakingTexturesTakesTimeInProportionToTheirNumber) {
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
    GTEST_SKIP() << "timed on an optimised build without sanitizers only";
#endif
    const std::string code =
        "for (round = 0; round < 2; round += 1) {"
        "  n = 12500 * (1 + 3 * round);"
        "  t = get_timer();"
        "  first = make();"
        "  for (i = 1; i < n; i += 1) sprite_duplicate(first);"
        "  show_debug_message(\"T:\"); show_debug_message(string(get_timer() - t));"
        "  for (i = first; i < first + n; i += 1) sprite_delete(i)"
        "}";
    const std::string file = CodeGame(dir.path, code);
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
        SCOPED_TRACE(options.empty() ? "VM" : "-oldexec");
        const game::Played played = game::Play(file, options);
        EXPECT_TRUE(played.ended) << played.trace;
        const std::vector<std::string> times = game::Tagged(played);
        ASSERT_EQ(times.size(), 2u) << played.trace;
        const double few = std::stod(times[0]), many = std::stod(times[1]);
        std::printf("12,500 textures: %.0f us, 50,000: %.0f us, ratio %.2f\n", few, many, many / few);
        EXPECT_LT(many, 6.0 * few) << few << " us against " << many << " us";
    }
}

}  // namespace
