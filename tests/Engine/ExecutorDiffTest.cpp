// Random programs on every executor: a fixed set of seeds, each batch packed into one game and
// played on the VM (with and without its shortcuts, with and without -trace) and on the tree
// executor, whose consoles must agree. `make fuzz` runs the same for as long as it is given
// (tests/fuzz/execdiff.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/Engine/ExecDiff.h"
#include "tests/Engine/PlayerSuite.h"

namespace {

using execdiff::Program;


using ExecutorDiff = PlayerSuite<::testing::TestWithParam<int>>;

constexpr int kPerGame = 8;

TEST_P(ExecutorDiff, EveryExecutorPrintsTheSame) {
    std::vector<Program> programs;
    for (int i = 0; i < kPerGame; ++i) programs.push_back(execdiff::Generate(static_cast<uint64_t>(GetParam() * kPerGame + i + 1)));
    EXPECT_EQ(execdiff::CheckPrograms(programs, TAV_BINARY_DIR "/Tavelorin", dir.path), "");
}
INSTANTIATE_TEST_SUITE_P(Seeds, ExecutorDiff, ::testing::Range(0, 10));

// Seeds whose programs once reached where the executors part by design: `-` or `~` of a truth
// value (the VM refuses to negate a boolean and complements it as a truth value), and a script
// called in the value of a compound assignment that writes its target (the VM reads the target
// before the call, the tree executor after). The generator keeps clear of both, so these agree
// like any others.
TEST_F(ExecutorDiff, ProgramsKeepClearOfWhereTheExecutorsPart) {
    std::vector<Program> programs;
    for (uint64_t seed : {1766700000107ull, 1766700000116ull, 1766700000136ull, 1766700000380ull})
        programs.push_back(execdiff::Generate(seed));
    EXPECT_EQ(execdiff::CheckPrograms(programs, TAV_BINARY_DIR "/Tavelorin", dir.path), "");
}

// The comparison sees a difference where the executors are meant to part (the VM truncates a
// repeat count that the tree executor rounds), and names the program and the executor.
TEST_F(ExecutorDiff, ADifferenceIsReportedWithItsProgram) {
    Program p;
    p.seed = 77;
    p.main = "var n; n = 0; repeat (2.7) n += 1; show_debug_message(n);";
    const std::string report = execdiff::CheckPrograms({p}, TAV_BINARY_DIR "/Tavelorin", dir.path);
    EXPECT_NE(report.find("tree executor differs from vm"), std::string::npos) << report;
    EXPECT_NE(report.find("program 77"), std::string::npos) << report;
    EXPECT_NE(report.find("repeat (2.7)"), std::string::npos) << report;
}

}  // namespace
