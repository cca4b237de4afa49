// The built-ins as a game reaches them: a description packed by tavpack, played by the player
// program itself on the bytecode VM and on the tree executor, its console lines compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Function/PackedGame.h"

namespace {

const std::vector<std::string> kExpected = {
    "seed before = 0",
    "string(2.5) = 2.50",
    "string(3000000000) = 3000000000.00",
    "string_format(7,10,3) = [  7.000]",
    "string_copy = bc||ab",
    "string_pos = 0 2 1",
    // Characters compare as they decode: a lone lead byte is not the character it begins, a
    // stray continuation byte or a longer form than needed is.
    "string_pos malformed = 0 1 2 2",
    "string_delete = abef|a",
    "string_insert = Xabc|abcX",
    "string_replace_all = ba|Xabc",
    "string_count = 3",
    "chr(233) = 2332",
    "real = 12",
    "string_upper = ABCdefxyxy",
    "string_digits = 12ab",
    "round = -2 -2147483648 -2147483648 -2147483648",
    "sin(pi) = 0",
    "arcsin(1.1) = 0",
    "point_direction = 270 90 0 225",
    "lengthdir_x(10,90) = 0",
    "median = 3000000000.00",
    "random(1) = 0.00164794921875",
    "seed after = 5",
    "caption = 12.50",
    "md5 abc = 900150983cd24fb0d6963f7d28e17f72",
    "sha1 abc = a9993e364706816aba3e25717850c26c9cd0d89d",
    "md5 unicode = 76700ef1f2bf8b888b6c97267f980297",
    "sha1 unicode = 506377672b95c75b0abf90e1c9ad35954d3e2f36",
    "base64 = YWJj ab a",
    // Python: hashlib.md5(b"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklm")
    "md5 file = eba2cce0ca8df47e62414a736b3105a2",
    "sha1 file = cf2a63cc308225cf07b498d2309a01dd0df52f67",
    "md5 missing = []",
    "2000-01-01 = 36526.000005787",
    "fields = 2000-1-1 6",
    "plus a month = 02/03/2012 00:00:00",
    "week = 0 1",
    "day of year = 366",
    "second of year = 5184001",
    "day span = 1.50",
    "valid = 100",
    "time = 13:45:30",
    "range end = 25568.999994213",
};

// Packs tests/Function/<name>.txt into a fresh folder, lets prepare put files beside it, plays
// it there on both executors (its save area inside the folder) and removes the folder.
void PlayPacked(const std::string& name, const std::function<void(const std::string& dir)>& prepare,
                const std::function<void(const std::string&, const std::string&)>& check) {
    char buf[] = "/tmp/tav_packed_game_XXXXXX";
    ASSERT_NE(mkdtemp(buf), nullptr);
    const std::string dir = buf, game = dir + "/" + name + ".win";
    std::string out;
    ASSERT_EQ(packed::RunProgram({TAV_BINARY_DIR "/tavpack", TAV_SOURCE_DIR "/tests/Function/" + name + ".txt", "-o", game}, {}, dir, &out), 0)
        << out;
    prepare(dir);
    const std::vector<std::string> env = {"TZ=UTC", "XDG_DATA_HOME=" + dir + "/save"};
    packed::PlayOnBothExecutors(game, env, dir, check);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(PackedGame, PrintsWhatTheBuiltinsAnswerOnBothExecutors) {
    // md5_file and sha1_file read this from the game's folder.
    const auto prepare = [](const std::string& dir) {
        std::ofstream(dir + "/data.txt", std::ios::binary) << "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklm";
    };
    PlayPacked("builtins_game", prepare, [](const std::string& executor, const std::string& console) {
        EXPECT_EQ(packed::Said(console), kExpected) << executor << "\n" << console;
        // The error of arcsin reaches the console, and the game goes on.
        EXPECT_NE(console.find("\nError in function arcsin().\n"), std::string::npos) << executor;
    });
}

// Large maps go through their indexes; what game code sees of them (values, iteration order,
// text forms, real against text keys, 0 against -0) and the searches' answers on long and
// crowded texts are pinned here.
const std::vector<std::string> kDsExpected = {
    "stride sum = 44850",
    "add again = 0 1",
    "left after delete = 150",
    "odd sum = 22500",
    "run = 1150 1998 0",
    "replace = 1 five 0",
    "zeros = 0|minus zero|text zero",
    "real and text = half|half text|0",
    "order = 76c41d024d868e1ca753ffdbfdc88e9b",
    "text form = 7ef166dea1fd067fcdda1f9b21a3a2cd",
    "copy = 1155 1",
    "read back = 1155 1998 five 1",
    "read then delete = 666 b0f9bca37e2d390bb66d7500bd784e24",
    "list sum = 499500",
    "list rounding = 2 4 0 0",
    "list text form = d1b799ceeb674d3aa779f86294b258a5",
    "grid sum = 179700",
    "grid rounding = 62 0",
    "pos long = 1001 1002 0",
    "pos crowded = 200 201",
    "count = 299 0 0 100",
    "count crowded = 2 0",
    "replace first = ba|Xabc||abc",
    "replace all = bb||xyz|abc",
    "replace crowded = 2602",
    "replace long = 9cf03077f3829035e5defb1356ba3d4e efghij!",
};

TEST(PackedGame, DataStructuresAndSearchesAnswerTheSameOnBothExecutors) {
    PlayPacked("ds_game", [](const std::string&) {}, [](const std::string& executor, const std::string& console) {
        EXPECT_EQ(packed::Said(console), kDsExpected) << executor << "\n" << console;
    });
}

// Large structures dropped and others grown where they were: every round and every kind answers
// as a fresh one would (the lines were played before dropped blocks were kept for reuse).
const std::vector<std::string> kDsReuseExpected = {
    "map round = 15000 50010000 9f4f449516f7737441539aa89c461bdc",
    "map round 1 = 15000 50010000 1",
    "map round 2 = 15000 50010000 1",
    "text one added = 1",
    "real one again = 0",
    "lookalikes = real one|text one|text one point|text zero one|zero|minus zero|text zero",
    "not whole = 99 0 0",
    "lookalike order = 44000.50,27000.50,49000.50,1,5000.50,0,1000.50,58000.50,1.0,0,12000.50,63000.50,38000.50,50000.50,80000.50,35000.50,21000.50,30000.50,89000.50,94000.50,41000.50,84000.50,20000.50,71000.50,74000.50,26000.50,56000.50,0,1000.50,58000.50,1.0,0,12000.50,63000.50,38000.50,50000.50,80000.50,35000.50,21000.50,30000.50,89000.50,94000.50,41000.50,84000.50,20000.50,71000.50,74000.50,26000.50,56000.50,0,1000.50,58000.50,1.0,0,12000.50,63000.50,38000.50,50000.50,80000.50,35000.50,21000.50,30000.50,89000.50,94000.50,41000.50,84000.50,20000.50,71000.50,74000.50,26000.50,56000.50,0,1000.50,58000.50,1.0,0,12000.50,63000.50,38000.50,50000.50,80000.50,35000.50,21000.50,30000.50,89000.50,94000.50,41000.50,84000.50,20000.50,71000.50,74000.50,26000.50,56000.50,0,1000.50,58000.50,1.0,0,12000.50,63000.50,38000.50,50000.50,80000.50,35000.50,21000.50,30000.50,89000.50,",
    "lookalike text form = 521b67f0732887eace1ef2c2f69bb567",
    "huge sum = 150000 11249925000.00",
    "huge after delete = 75000 75000 c3fd437088e03e1ab34548f908a8d422",
    "stack = 2990 2989 9037bc0f6338fad4ade7cc4d6f179311",
    "queue = 2995 5 4acdcc839881aa82d8f010d289209022",
    "list = 3000 2999 7e3c9619a062effa4f2543fe4cf7c3d2",
};

TEST(PackedGame, StructuresGrownWhereLargerOnesWereDroppedAnswerAsFreshOnes) {
    PlayPacked("ds_reuse_game", [](const std::string&) {}, [](const std::string& executor, const std::string& console) {
        EXPECT_EQ(packed::Said(console), kDsReuseExpected) << executor << "\n" << console;
    });
}

}  // namespace
