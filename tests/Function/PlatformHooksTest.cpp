// The platform side of the platform-service family: URLs handed to a stand-in xdg-open on
// PATH, the network state inside a namespace without a network, and the demonstration store's
// maps and lists.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Win32/Function_Store.h"
#include "Files/Function/Win32/OS_Platform.h"
#include "Port/Process/Process.h"

namespace {

// A file that cannot be opened reads as an empty string, which lets the polling below start before
// the log exists.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(PlatformHooks, OpensOnlyWebAddressesUnchangedThroughXdgOpen) {
    char buf[] = "/tmp/tav_openurl_XXXXXX";
    ASSERT_NE(mkdtemp(buf), nullptr);
    const std::string dir = buf, log = dir + "/opened.txt";
    {
        // The inner block closes the stream, so the script is fully written and no longer open for
        // writing when it is run.
        std::ofstream script(dir + "/xdg-open");
        // Each argument gets its own bracketed line, so an address split at a space would show up
        // as several lines. Appending keeps the output of both launches.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>\\n' \"$a\"; done >> '" << log << "'\n";
    }
    // A newly written file has no execute permission, and the PATH search needs it.
    chmod((dir + "/xdg-open").c_str(), 0755);
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    // The first six must not be opened, among them one with a single slash after the scheme. The
    // last two must be, despite the capitals in one scheme and the quotes, spaces and semicolon a
    // shell would interpret.
    const char* urls[] = {
        "https:/example.org", "ftp://example.org/", "example.org", "", "file:///etc/passwd", "javascript:alert(1)",
        "HTTPS://Example.org/A?b=1&c='d' e", "http://x.test/;rm -rf ~",
    };
    // The result is 0 whether or not the address is opened, so the log alone tells the cases
    // apart.
    for (const char* url : urls) EXPECT_EQ(OS_OpenURL(url), 0) << url;
    EXPECT_EQ(OS_OpenURL(nullptr), 0);
    // Each web address arrives as one argument, letters and all as given.
    const std::string want = "<HTTPS://Example.org/A?b=1&c='d' e>\n<http://x.test/;rm -rf ~>\n";
    // The launched scripts may still be running when OS_OpenURL returns, so the log is polled for
    // up to 20 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadAll(log).size() < want.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The loop ends once the log is long enough; this pause gives a wrongly opened address time to
    // show up as an extra line.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string got = ReadAll(log);
    // The two programs may finish in either order.
    if (got.rfind("<http://", 0) == 0) got = got.substr(got.find('\n') + 1) + got.substr(0, got.find('\n') + 1);
    EXPECT_EQ(got, want);
    setenv("PATH", oldPath.c_str(), 1);
    Process_ReapFinished();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// Inside a network namespace of its own only the loopback interface exists, so there is no
// network; the answer outside follows the interfaces that are up.
TEST(PlatformHooks, NetworkIsConnectedOnlyThroughAnInterfaceOtherThanLoopback) {
    // The namespace change happens in a child, so the test process keeps its own network. Exit
    // status 0 means not connected, 1 connected and 2 that no namespace could be made.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNET) != 0) _exit(2);
        // _exit leaves without running the exit handlers or flushing the buffers inherited from
        // the parent.
        _exit(OS_IsNetworkConnected() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Creating a namespace usually needs privileges. Skipping returns from the test, so the
    // comparison below is not made either.
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no network namespace can be made here";
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // Works out the expected answer separately from sysfs: one interface besides loopback that is
    // both switched on and working is enough.
    bool up = false;
    for (const auto& e : std::filesystem::directory_iterator("/sys/class/net")) {
        if (e.path().filename() == "lo") continue;
        // Switched on (IFF_UP) and with its link working.
        const unsigned long flags = std::strtoul(ReadAll(e.path().string() + "/flags").c_str(), nullptr, 16);
        // The flags are hexadecimal text, whose 0x prefix strtoul accepts in base 16; operstate
        // ends in a newline, hence "up\n".
        up = up || ((flags & 0x1) && ReadAll(e.path().string() + "/operstate") == "up\n");
    }
    EXPECT_EQ(OS_IsNetworkConnected(), up);
}

// Calls a built-in without instances and returns its number, read before the result is freed. The
// arguments are freed here as well, so callers pass fresh values and must not free them again.
double Real(void (*routine)(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*), std::vector<ScriptValue> args) {
    ScriptValue result{};
    routine(&result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    const double d = result.val;
    ScriptValue_Free(&result);
    for (ScriptValue& a : args) ScriptValue_Free(&a);
    return d;
}
ScriptValue N(double d) {
    ScriptValue v{};
    ScriptValue_SetReal(&v, d);
    return v;
}
// The caller must free the value, as Found does with its key.
ScriptValue T(const char* text) {
    ScriptValue v{};
    ScriptValue_SetString(&v, text);
    v.kind = VALUE_STRING;
    return v;
}
// Looks up a key and gives text as it is and numbers as integer text, so a handle stored in a map
// can be recovered with std::stoi.
std::string Found(int32_t map, const char* key) {
    ScriptValue args[2] = {N(map), T(key)};
    ScriptValue result{};
    F_DsMapFindValue(&result, nullptr, nullptr, 2, args);
    std::string out = ScriptValue_IsString(&result) ? ScriptValue_Text(&result) : std::to_string(Real_ToInt(result.val));
    ScriptValue_Free(&result);
    ScriptValue_Free(&args[1]);
    return out;
}
std::string ListItem(int32_t list, int32_t i) {
    ScriptValue args[2] = {N(list), N(i)};
    ScriptValue result{};
    F_DsListFindValue(&result, nullptr, nullptr, 2, args);
    std::string out = ScriptValue_IsString(&result) ? ScriptValue_Text(&result) : std::to_string(Real_ToInt(result.val));
    ScriptValue_Free(&result);
    return out;
}

// Follows the handles from the status map to its purchases list and on to one map per product. A
// second map, returned by activation, leads from product ids to lists of file names.
TEST(PlatformHooks, DemonstrationStoreFillsItsMapsOnce) {
    Store_Reset();
    EXPECT_EQ(Real(F_IapStatus, {}), -1);
    const int32_t files = Real_ToInt(Real(F_IapActivate, {N(0)}));
    const int32_t status = Real_ToInt(Real(F_IapStatus, {}));
    ASSERT_GE(status, 0);
    // Asking again must return the same map, not build another.
    EXPECT_EQ(Real_ToInt(Real(F_IapStatus, {})), status);
    EXPECT_EQ(Found(status, "status"), "App Store is available...");
    const int32_t purchases = std::stoi(Found(status, "purchases"));
    EXPECT_EQ(Real(F_DsListSize, {N(purchases)}), 3) << "filled once, however often it is asked";
    const char* descriptions[] = {"Additional levels for the demo game", "Additional levels (2) for the demo game",
                                  "Additional characters for the demo game"};
    for (int i = 0; i < 3; ++i) {
        const int32_t product = std::stoi(ListItem(purchases, i));
        EXPECT_EQ(Found(product, "title"), "Extra levels 1");
        EXPECT_EQ(Found(product, "description"), descriptions[i]);
        // Ids count from 1 while list positions count from 0, so position 0 holds
        // demo.store.item1.
        EXPECT_EQ(Found(product, "id"), "demo.store.item" + std::to_string(i + 1));
        EXPECT_EQ(Found(product, "price"), "$1.00");
        EXPECT_EQ(Found(product, "status"), "Purchased");
    }
    // The handle must match the one activation returned, on repeated calls too.
    EXPECT_EQ(Real(F_IapFilesPurchased, {}), files);
    EXPECT_EQ(Real(F_IapFilesPurchased, {}), files);
    const int32_t levels = std::stoi(Found(files, "demo.store.item1"));
    ASSERT_EQ(Real(F_DsListSize, {N(levels)}), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ListItem(levels, i), "ExtraLevels/Level" + std::to_string(i) + ".dat");
    EXPECT_EQ(Real(F_IapAcquire, {N(1)}), 0);
    EXPECT_EQ(Real(F_IapIsPurchased, {N(1)}), 0);
    // Clears the store state and the maps and lists made here, so that later tests do not find
    // them.
    Store_Reset();
    DataStructures_FreeAll();
}

}  // namespace
