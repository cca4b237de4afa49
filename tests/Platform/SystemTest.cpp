// The language from the locale variables, priority levels on the process's threads, and the
// screen density without a display.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "Port/System/System.h"
#include "support/Priority.h"

namespace {

TEST(SystemLanguage, LocaleNamesGiveTheirCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"da_DK.UTF-8", "da"}, {"en_GB", "en"},    {"DE", "de"},      {"fil_PH.UTF-8", "fil"}, {"pt_BR@euro", "pt"},
        {"nb_NO.UTF-8", "no"}, {"nn_NO", "no"},    {"hsb_DE", "dsb"}, {"C", "--"},             {"POSIX", "--"},
        {"C.UTF-8", "--"},     {"xx_YY", "--"},    {"", "--"},        {"e", "--"},
    };
    for (const auto& [locale, code] : cases) EXPECT_EQ(Port::System_LanguageOf(locale), code) << locale;
}

// Sets the locale variables for one test and puts back what was there.
class LocaleVariables : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i)
            if (const char* v = std::getenv(kNames[i])) saved[i] = v;
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i) saved[i] ? setenv(kNames[i], saved[i]->c_str(), 1) : unsetenv(kNames[i]);
    }
    void Set(const char* all, const char* messages, const char* lang) {
        const char* values[] = {all, messages, lang};
        for (int i = 0; i < 3; ++i) values[i] ? setenv(kNames[i], values[i], 1) : unsetenv(kNames[i]);
    }
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> saved[3];
};

TEST_F(LocaleVariables, TheFirstSetVariableDecides) {
    Set("fr_FR.UTF-8", "da_DK.UTF-8", "en_US.UTF-8");
    EXPECT_EQ(Port::System_Language(), "fr");
    Set("", "da_DK.UTF-8", "en_US.UTF-8");
    EXPECT_EQ(Port::System_Language(), "da");
    Set(nullptr, nullptr, "en_US.UTF-8");
    EXPECT_EQ(Port::System_Language(), "en");
    Set(nullptr, "tlh_XX", "en_US.UTF-8");
    EXPECT_EQ(Port::System_Language(), "--") << "a language without a code is not passed over";
    Set(nullptr, nullptr, nullptr);
    EXPECT_EQ(Port::System_Language(), "--");
}

// Runs body in a child process (a lowered priority cannot always be undone) and answers its
// exit status.
template <typename F>
int InChild(F body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

using priority::Nice;

// The levels are nice values, reached from whatever nice value the run started at.
TEST(SystemPriority, LevelsBecomeNiceValuesOnEveryThread) {
    const int status = InChild([] {
        const int start = Nice();
        const bool canRaise = priority::CanRaise();
        // A second thread: the level reaches it too.
        pid_t other = 0;
        bool stop = false;
        std::thread t([&] {
            other = gettid();
            while (!__atomic_load_n(&stop, __ATOMIC_ACQUIRE)) std::this_thread::yield();
        });
        while (!__atomic_load_n(&other, __ATOMIC_ACQUIRE)) std::this_thread::yield();
        const int low = priority::Reached(start, 5, canRaise);
        const bool lowered = Port::System_SetPriority(-1) == (low == 5) && Nice() == low && Nice(other) == low;
        // A thread lowered on its own leaves the others where they are.
        int below = 0;
        std::thread([&] {
            Port::System_LowerThisThread(10);
            below = Nice(gettid());
            Port::System_LowerThisThread(10);
            below = below * 100 + Nice(gettid());
        }).join();
        const int once = std::min(19, low + 10);
        if (below != once * 100 + std::min(19, once + 10) || Nice() != low) return 6;
        const bool idle = Port::System_SetPriority(-3) && Nice() == 19 && Nice(other) == 19;
        __atomic_store_n(&stop, true, __ATOMIC_RELEASE);
        t.join();
        if (!lowered) return 2;
        if (!idle) return 3;
        // Back to normal (7 is outside the levels) needs the privilege to raise a priority;
        // without it the call says so and nothing changes.
        const bool back = Port::System_SetPriority(7);
        if (canRaise) return back && Nice() == 0 ? 0 : 4;
        return !back && Nice() == 19 ? 0 : 5;
    });
    EXPECT_EQ(status, 0);
}

TEST(SystemDpi, WithoutADisplayItIs96) {
    EXPECT_EQ(Port::System_DpiX(), 96.0f);
    EXPECT_EQ(Port::System_DpiY(), 96.0f);
}

}  // namespace
