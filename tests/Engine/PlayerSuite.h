// A test that plays games with the player program itself: each test has a folder of its own,
// the player keeps to the tests' leak suppressions (also when the test program is started by
// hand), and where no display is set the suite starts an X server of its own for the player.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/Game/GameSupport.h"
#include "tests/Window/XServer.h"

template <typename Base>
class PlayerSuite : public Base {
protected:
    static void SetUpTestSuite() {
        setenv("LSAN_OPTIONS", "suppressions=" TAV_SOURCE_DIR "/tests/lsan.supp:intercept_tls_get_addr=0", 0);
        const char* display = std::getenv("DISPLAY");
        if (display && *display) return;
        const std::string number = xtest::StartXvfb("1280x1024x24", {}, &server_);
        if (!number.empty()) setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    static void TearDownTestSuite() {
        if (server_ <= 0) return;
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
        server_ = -1;
        unsetenv("DISPLAY");
    }
    game::TempDir dir;
    static inline pid_t server_ = -1;
};
