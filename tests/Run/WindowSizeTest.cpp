// A game file whose window size is not positive is refused by the header pre-scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/DataFile/GameFile.h"
#include "writer/GameWriter.h"

namespace {

// Builds a small game file per window size, loads it into the global game file and runs the header
// scan on it, then compares both the verdict and the recorded reason. A size of 1 x 1 is the
// smallest accepted, and an accepted file must leave the reason empty.
TEST(WindowSize, NonPositiveSizeIsRefusedWithAMessage) {
    struct Case {
        int32_t w, h;
        bool ok;
        const char* why;
    };
    // The smallest 32-bit value is written as a subtraction because 2147483648 itself does not fit
    // an int.
    const Case cases[] = {
        {640, 480, true, ""},
        {1, 1, true, ""},
        {0, 480, false, "the window size 0 x 480 is not valid"},
        {640, 0, false, "the window size 640 x 0 is not valid"},
        {-640, 480, false, "the window size -640 x 480 is not valid"},
        {640, -2147483647 - 1, false, "the window size 640 x -2147483648 is not valid"},
    };
    std::string trace;
    Console_SetCapture(&trace);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        tavw::GameWriter w;
        w.General().width = c.w;
        w.General().height = c.h;
        std::vector<uint8_t> bytes;
        std::string err;
        ASSERT_TRUE(w.Build(&bytes, &err)) << err;
        ASSERT_TRUE(g_GameFile.AdoptCopy(bytes.data(), bytes.size()));
        EXPECT_EQ(PreScanChunks(g_GameFile.block, g_GameFile.size), c.ok);
        EXPECT_EQ(g_GameFile.reason, c.why);
        g_GameFile.Reset();
    }
    Console_SetCapture(nullptr);
}

}  // namespace
