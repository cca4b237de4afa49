// A test that plays games with the player program itself: each test has a folder of its own,
// and the suite's players run on an X server of its own.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tests/Game/GameSupport.h"
#include "tests/Window/XServer.h"

template <typename Base>
class PlayerSuite : public Base {
protected:
    static void SetUpTestSuite() {
        display_ = std::make_unique<xtest::OwnDisplay>("1280x1024x24");
    }
    static void TearDownTestSuite() { display_.reset(); }
    game::TempDir dir;
    static inline std::unique_ptr<xtest::OwnDisplay> display_;
};
