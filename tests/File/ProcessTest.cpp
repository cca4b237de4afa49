// Starting programs and documents: the command line split into arguments as Windows programs
// split theirs, waiting or not, failures, children reaped, and documents handed to xdg-open.
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "File/FileSupport.h"

using namespace filetest;

namespace {

using Clock = std::chrono::steady_clock;

void Script(const std::string& path, const std::string& body) {
    WriteFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
}

// Waits up to five seconds for a file to appear.
bool Appears(const std::string& path) {
    for (int i = 0; i < 100 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(path);
}

class Programs : public Files {
protected:
    void SetUp() override {
        Files::SetUp();
        // Writes each argument in angle brackets, one a line, and only then shows the file.
        Script(root + "/cwd/argdump", "for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done > args.tmp; mv args.tmp args.txt\n");
        Script(root + "/cwd/slow", "sleep 1; echo done > slow.txt\n");
    }
    std::string Args() {
        std::string s = ReadFile(root + "/cwd/args.txt");
        fs::remove(root + "/cwd/args.txt");
        return s;
    }
};

TEST_F(Programs, ArgumentsAreSplitLikeAWindowsCommandLine) {
    struct Case {
        const char* arguments;
        const char* args;
    };
    const Case cases[] = {
        {"a b  c", "<a>\n<b>\n<c>\n"},
        {"\"a b\" c", "<a b>\n<c>\n"},
        {"\"say \\\"hi\\\"\"", "<say \"hi\">\n"},
        {"back\\\\slash c:\\dir\\", "<back\\\\slash>\n<c:\\dir\\>\n"},
        {"tail\\\\\"quoted part\"", "<tail\\quoted part>\n"},
        {"odd\\\\\\\"x", "<odd\\\"x>\n"},
        {"\"\" a\"b c\"d", "<>\n<ab cd>\n"},
        {"\"in \"\"quotes\"\"\"", "<in \"quotes\">\n"},
        {"$HOME;|`true` *", "<$HOME;|`true`>\n<*>\n"},  // no shell sees them
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Real("execute_program", {"./argdump", c.arguments, 1}), 0) << c.arguments;
        EXPECT_EQ(Args(), c.args) << c.arguments;
    }
    EXPECT_EQ(TakeConsole(), "");
}

TEST_F(Programs, WaitingMissingProgramsAndChildrenLeftBehind) {
    auto start = Clock::now();
    EXPECT_EQ(Real("execute_program", {"./slow", "", 0.5}), 0);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_TRUE(fs::exists(root + "/cwd/slow.txt")) << "waited for the program";
    fs::remove(root + "/cwd/slow.txt");

    start = Clock::now();
    EXPECT_EQ(Real("execute_program", {"./slow", "", 0.4999}), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_FALSE(fs::exists(root + "/cwd/slow.txt")) << "returned at once";
    ASSERT_TRUE(Appears(root + "/cwd/slow.txt"));

    EXPECT_EQ(Real("execute_program", {"no-such-program", "x", 1}), -1);
    EXPECT_EQ(TakeConsole(), "Cannot execute no-such-program\n");
    EXPECT_EQ(Real("execute_program", {"./args.txt", "", 0}), -1) << "not a program";
    EXPECT_EQ(TakeConsole(), "Cannot execute ./args.txt\n");

    // The child that ended while nobody waited is reaped by a later start: none is left.
    bool none = false;
    for (int i = 0; i < 100 && !none; ++i) {
        Real("execute_program", {"no-such-program", "", 0});
        const pid_t r = waitpid(-1, nullptr, WNOHANG);
        ASSERT_LE(r, 0) << "a finished child was left as a zombie";
        none = r < 0 && errno == ECHILD;
        if (!none) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(none);
}

TEST_F(Programs, ShellOpensDocumentsWithXdgOpen) {
    // A stub first on PATH records what it was asked to open.
    const std::string bin = root + "/bin";
    Script(bin + "/xdg-open", "for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done > \"" + root + "/opened.tmp\"; mv \"" + root +
                                  "/opened.tmp\" \"" + root + "/opened.txt\"\n");
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    WriteFile(root + "/cwd/doc.txt", "d");
    WriteFile(root + "/cwd/-dash.txt", "d");
    struct Case {
        const char* file;
        const char* parameters;
        const char* opened;
    };
    const Case cases[] = {
        {"doc.txt", "ignored for documents", "<doc.txt>\n"},
        {"-dash.txt", "", "<./-dash.txt>\n"},
        {"https://example.org/a b", "", "<https://example.org/a b>\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Real("execute_shell", {c.file, c.parameters}), 0) << c.file;
        ASSERT_TRUE(Appears(root + "/opened.txt")) << c.file;
        EXPECT_EQ(ReadFile(root + "/opened.txt"), c.opened);
        fs::remove(root + "/opened.txt");
    }
    // A program is started itself, with the parameters.
    EXPECT_EQ(Real("execute_shell", {"argdump", "one \"two three\""}), 0);
    ASSERT_TRUE(Appears(root + "/cwd/args.txt"));
    EXPECT_EQ(Args(), "<one>\n<two three>\n");
    EXPECT_EQ(Real("execute_shell", {"missing.txt", ""}), -1);
    EXPECT_EQ(TakeConsole(), "Cannot execute missing.txt\n");
    setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
