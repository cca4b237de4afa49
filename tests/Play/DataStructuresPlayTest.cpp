// The data-structures example packed by tavpack and played by the player program on both
// executors: a breadth-first search over a grid with a queue, a sorted score list copied through
// its text, a map written to text and read back, and a priority queue emptied onto a stack.
// Also the edges: texts naming sizes past their bytes, and maps of millions of keys.
#include <cstdio>

#include "tests/Play/PlaySupport.h"

namespace {

class DataStructuresPlay : public play::PlayTest {};

TEST_F(DataStructuresPlay, TheExampleGamePrintsWhatItsStructuresHold) {
    const std::string game = dir.path + "/structures.win";
    std::string out;
    ASSERT_EQ(play::RunCapture({TAV_BINARY_DIR "/tavpack", TAV_SOURCE_DIR "/examples/structures/game.txt", "-o", game}, &out), 0)
        << out;
    const play::Lines expected = {
        "distance to the far corner: 17", "cells never reached: 0", "farthest cell: 17",
        "best scores: 300", "210", "120", "place of 87: 3",
        // the map's text: "b", "c", "a" in bucket order
        "3:62:676F6C64,1:63:4008,1:61:3FF0", "3", "gold", "b", "c", "3",
        "tasks, last first: sleep", "play", "eat", "done"};
    ExpectLinesOnBothExecutors(game, expected);
}

}  // namespace

namespace {

using DataStructureEdgesPlay = play::PlayTest;

// A game whose one instance runs `code` at its creation and ends the game.
std::string CodeGame(const std::string& name, const std::string& code) {
    return "[general]\nname = " + name + "\nwidth = 64\nheight = 48\nroom_order = 0\n\n[object o]\nevent_source = 0 0 " +
           play::Quoted(code + "; game_end()") + "\n\n[room r]\nspeed = 1000\ninstance = 0 0 0 100001\n";
}

// Texts that name sizes no text can hold: each reader refuses them and leaves its structure as
// it was (a 2 x 3 grid, structures of one value), with no undefined arithmetic on the way (the
// sanitizers end the program at any); the map reader, which refuses nothing, takes a real key
// of too many digits as its first 8 bytes. A text that holds what it names still reads.
TEST_F(DataStructureEdgesPlay, TextsNamingSizesPastTheirBytesAreRefused) {
    struct Row {
        const char* kind;  // the structure the text is read into
        const char* text;
        const char* answer;
    } rows[] = {
        {"grid", "59020000FFFFFF7FFFFFFF7F", "2 3 0"},  // 2^31 - 1 x 2^31 - 1: its bytes pass 64 bits
        {"grid", "59020000FFFFFF7F02000000", "2 3 0"},
        {"grid", "5902000002000000FFFFFFFF", "2 3 0"},  // a negative height
        {"grid", "59020000010000000100000000000000000000000000F03F00000000", "1 1 1"},
        {"list", "2D010000FFFFFF7F", "1"},
        {"stack", "65000000FFFFFF7F", "1"},
        {"queue", "C90000000000000000000000FFFFFF7F", "1"},
        {"priority", "F5010000FFFFFF7F", "1"},
        {"priority", "F501000000000040", "1"},  // 2^30 entries of two records each
        {"map", "0:FFF0000000000000000000000000:3FF0", "1 1"},
    };
    // Each structure holds one value (the grid is 2 x 3) before the read; the answer is its size
    // after it (a grid's width, height and first cell).
    const std::string make[] = {
        "g = ds_grid_create(2, 3)", "g = ds_list_create(); ds_list_add(g, 5)", "g = ds_stack_create(); ds_stack_push(g, 5)",
        "g = ds_queue_create(); ds_queue_enqueue(g, 5)", "g = ds_priority_create(); ds_priority_add(g, 5, 1)",
        "g = ds_map_create(); ds_map_add(g, 5, 5)"};
    auto makeFor = [&](const std::string& kind) {
        for (const std::string& m : make)
            if (m.find("ds_" + kind + "_create") != std::string::npos) return m;
        return std::string();
    };
    std::string code;
    play::Lines expected;
    for (const Row& row : rows) {
        const std::string kind = row.kind;
        std::string size = "string(ds_" + kind + "_size(g))";
        if (kind == "grid")
            size = "string(ds_grid_width(g)) + \" \" + string(ds_grid_height(g)) + \" \" + string(ds_grid_get(g, 0, 0))";
        if (kind == "map") size += " + \" \" + string(ds_map_find_value(g, ds_map_find_first(g)) != 5)";
        code += makeFor(kind) + "; ds_" + kind + "_read(g, \"" + row.text + "\"); show_debug_message(\"R " + kind +
                " \" + " + size + "); ds_" + kind + "_destroy(g); ";
        expected.push_back(std::string("R ") + row.kind + " " + row.answer);
    }
    ExpectPickedLinesOnBothExecutors(Pack(CodeGame("TavelorinHostileTexts", code), "hostile"), expected,
                                     [](const std::string& line) { return line.rfind("R ", 0) == 0; });
}


// Keys of every kind (whole numbers below 2^21, larger ones, halves, texts) are added to and
// found in a map of 100,000 whole-number keys and one of 2,100,000 (past 2^21, where the
// whole numbers no longer all have the short form) in about the same time each: 20,000 new
// keys of each kind, timed by the game. A key whose look-up walked a run of slots took a
// millisecond at the large size. Only an optimised build without the sanitizers measures the
// map rather than the checks around every access.
TEST_F(DataStructureEdgesPlay, MapKeysOfEveryKindTakeTheSameTimeAtEverySize) {
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
    GTEST_SKIP() << "timed on an optimised build without sanitizers only";
#endif
    const std::string code =
        "sz[0] = 100000; sz[1] = 2100000; k = 20000;"
        "for (si = 0; si < 2; si += 1) {"
        "  m = ds_map_create();"
        "  for (i = 0; i < sz[si]; i += 1) ds_map_add(m, i, i);"
        "  for (kind = 0; kind < 4; kind += 1) {"
        "    for (i = 0; i < k; i += 1) {"
        "      if (kind == 0) key[i] = -1 - i;"
        "      if (kind == 1) key[i] = 10000000 + i * 7;"
        "      if (kind == 2) key[i] = i + 0.5;"
        "      if (kind == 3) key[i] = \"k\" + string(i);"
        "    }"
        "    t = get_timer(); for (i = 0; i < k; i += 1) ds_map_add(m, key[i], i); add = get_timer() - t;"
        "    t = get_timer(); s = 0; for (i = 0; i < k; i += 1) s += ds_map_find_value(m, key[i]); find = get_timer() - t;"
        "    show_debug_message(\"T \" + string(si) + \" \" + string(kind) + \" \" + string(add) + \" \" + string(find) + \" \" + string(s));"
        "  }"
        "  ds_map_destroy(m);"
        "}";
    const std::string game = Pack(CodeGame("TavelorinMapKinds", code), "mapkinds");
    const char* kinds[] = {"small whole numbers", "large whole numbers", "halves", "texts"};
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
        SCOPED_TRACE(options.empty() ? "VM" : "-oldexec");
        play::Player p;
        ASSERT_TRUE(p.Start(game, options, home.path, dir.path));
        EXPECT_EQ(p.Finish(play::kStartSeconds), 0) << p.Errors();
        double us[2][4][2] = {};
        int seen = 0;
        for (const std::string& line : p.GameLines()) {
            int si, kind;
            double add, find, sum;
            if (std::sscanf(line.c_str(), "T %d %d %lf %lf %lf", &si, &kind, &add, &find, &sum) != 5 || si < 0 || si > 1 ||
                kind < 0 || kind > 3)
                continue;
            EXPECT_EQ(sum, 199990000.0) << line;  // every key found with its value
            us[si][kind][0] = add / 20000;
            us[si][kind][1] = find / 20000;
            ++seen;
        }
        ASSERT_EQ(seen, 8) << p.Output();
        for (int kind = 0; kind < 4; ++kind) {
            std::printf("%s: add %.3f / %.3f us, find %.3f / %.3f us a key (100,000 / 2,100,000 keys)\n", kinds[kind],
                        us[0][kind][0], us[1][kind][0], us[0][kind][1], us[1][kind][1]);
            for (int op = 0; op < 2; ++op)
                EXPECT_LT(us[1][kind][op], 8.0 * us[0][kind][op] + 0.05)
                    << kinds[kind] << (op ? " found" : " added") << ": " << us[0][kind][op] << " us a key at 100,000 keys, "
                    << us[1][kind][op] << " at 2,100,000";
        }
    }
}

}  // namespace
