// Room transitions: the steps, which kinds exist, the table of kinds game code defines, and the
// frames of the built-in kinds drawn from the picture left (red) and the one entered (green on
// the left half, blue on the right).
#include "Files/Code/Code_Function.h"
#include "Files/Graphics/Graphics_Transition.h"
#include "Graphics/GraphicsFixture.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0;

class TransitionTest : public GraphicsTest {
protected:
    void SetUp() override { Open(64, 48); }
    void TearDown() override {
        GR_Transition_Free();
        GraphicsTest::TearDown();
    }
    // Starts a transition and paints both pictures; drawing goes to the screen again after.
    void Pictures(int32_t kind) {
        GR_Transition_Start(kind);
        int32_t from = -1, to = -1;
        GR_Transition_Get_Surfaces(&from, &to);
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0);
        ASSERT_EQ(GR_Surface_Get_Target(), to) << "the next room draws into the new picture";
        ASSERT_TRUE(GR_Surface_Set_Target(from));
        GR_Draw_Clear(0xFF0000FFu);
        ASSERT_TRUE(GR_Surface_Set_Target(to));
        GR_Draw_Clear(0xFF00FF00u);
        GR_Draw_Set_Color(0xFF0000);
        GR_Draw_Rectangle(32, 0, 64, 48, false);
        ASSERT_TRUE(GR_Surface_Reset_Target());
    }
    // One frame of the kind at fraction f.
    void Frame(int32_t kind, double f) {
        Begin(0x808080);
        GR_Transition_Draw(kind, f);
        End();
    }
};

TEST_F(TransitionTest, StepsAndKindsThatExist) {
    EXPECT_EQ(GR_Transition_Get_Steps(), 80);
    for (int32_t steps : {0, -5, 1}) {
        GR_Transition_Set_Steps(steps);
        EXPECT_EQ(GR_Transition_Get_Steps(), 1) << steps;
    }
    GR_Transition_Set_Steps(12);
    EXPECT_EQ(GR_Transition_Get_Steps(), 12);
    trace_.clear();
    for (int32_t kind = 1; kind <= 21; ++kind) EXPECT_TRUE(TransFunctionExists(kind)) << kind;
    EXPECT_EQ(trace_, "");
    for (int32_t kind : {0, 22, -1, 5000}) EXPECT_FALSE(TransFunctionExists(kind)) << kind;
    std::string fourTimes;
    for (int i = 0; i < 4; ++i) fourTimes += "TransFunctionExists()\n";
    EXPECT_EQ(trace_, fourTimes);
}

TEST_F(TransitionTest, DefinedKindsGrowTheTableAndNeedAFunction) {
    Code_Function_Add("tv_trans_fn", [](ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) {}, 0);
    int32_t index = -1;
    ASSERT_TRUE(Code_Function_Find("tv_trans_fn", &index));
    EXPECT_FALSE(GR_Transition_Define(30, "no_such_function_here"));
    EXPECT_EQ(GR_Transition_TableSize(), 0) << "nothing stored";
    ASSERT_TRUE(GR_Transition_Define(5000, "tv_trans_fn"));
    EXPECT_EQ(GR_Transition_TableSize(), 6000);
    EXPECT_EQ(GR_Transition_Function(5000), index);
    EXPECT_STREQ(GR_Transition_Name(5000), "tv_trans_fn");
    EXPECT_EQ(GR_Transition_Function(4999), -1);
    EXPECT_EQ(GR_Transition_Name(5999), nullptr);
    EXPECT_FALSE(TransFunctionExists(5000)) << "defined kinds are not counted";
    // Kinds outside 1..999999 are never stored; a name that fits reuses its block.
    GR_Transition_Store(0, "x", 1);
    GR_Transition_Store(1000000, "x", 1);
    EXPECT_EQ(GR_Transition_TableSize(), 6000);
    GR_Transition_Store(5000, "short", 7);
    EXPECT_STREQ(GR_Transition_Name(5000), "short");
    GR_Transition_Store(5000, nullptr, -1);
    EXPECT_EQ(GR_Transition_Name(5000), nullptr);
}

TEST_F(TransitionTest, BuiltinKindsAtHalfWay) {
    struct Case {
        int32_t kind;
        double f;
        uint32_t left, right;  // pixels at x = 10 and x = 54
    };
    const Case cases[] = {
        {1, 0.5, kGreen, kRed},                // B's left half has come in over A
        {2, 0.5, kRed, kBlue},                 // from the right: B's right half
        {6, 0.5, kBlue, kRed},                 // B shifted in: its right half now stands on the left
        {7, 0.5, kRed, kGreen},
        {14, 0.5, kBlue, kRed},                // pushed: A has moved right by half
        {20, 0.5, 0x808000, 0x800080},         // half of each
        {21, 0.5, kBlack, kBlack},             // A faded out entirely onto the cleared black
        {21, 0.25, 0x800000, 0x800000},        // A at alpha one half
        {21, 1.0, kGreen, kBlue},
        {1, 0.0, kRed, kRed},
        {1, 1.0, kGreen, kBlue},
    };
    for (const Case& c : cases) {
        Pictures(c.kind);
        Frame(c.kind, c.f);
        EXPECT_TRUE(Near(Px(10, 24), c.left, 3)) << "kind " << c.kind << " at " << c.f;
        EXPECT_TRUE(Near(Px(54, 24), c.right, 3)) << "kind " << c.kind << " at " << c.f;
    }
    // The edge of kind 1 at one half: columns up to 31 are new.
    Pictures(1);
    Frame(1, 0.5);
    EXPECT_EQ(Px(31, 5), kGreen);
    EXPECT_EQ(Px(32, 5), kRed);
}

TEST_F(TransitionTest, InterlacedKindsWithOneStepDrawWithoutDividingByZero) {
    GR_Transition_Set_Steps(1);
    for (int32_t kind = 10; kind <= 13; ++kind) {
        Pictures(kind);
        Frame(kind, 1.0);
        EXPECT_EQ(Px(10, 24), kGreen) << kind;
        EXPECT_EQ(Px(54, 24), kBlue) << kind;
        Frame(kind, 0.0);
        Frame(kind, 0.5);
    }
    // With more steps the stripes come in: kind 10 at its first step shows B's first column
    // stripe and A beside it.
    GR_Transition_Set_Steps(8);
    Pictures(10);
    Frame(10, 0.0);
    EXPECT_EQ(Px(2, 24), kGreen);
    EXPECT_EQ(Px(12, 24), kRed);
}

TEST_F(TransitionTest, FinishPlaysEveryStepAndFreesThePictures) {
    GR_Transition_Set_Steps(2);
    Pictures(20);
    trace_.clear();
    EXPECT_TRUE(GR_Transition_Finish());
    EXPECT_NE(trace_.find("TF: 2  - 2\n"), std::string::npos);
    size_t frames = 0;
    for (size_t at = trace_.find("TF: 2.4\n"); at != std::string::npos; at = trace_.find("TF: 2.4\n", at + 1)) ++frames;
    EXPECT_EQ(frames, 3u);
    int32_t from = 0, to = 0;
    GR_Transition_Get_Surfaces(&from, &to);
    EXPECT_EQ(from, -1);
    EXPECT_EQ(to, -1);
    // A kind that is not built in starts nothing and finishes with false.
    GR_Transition_Start(40);
    GR_Transition_Get_Surfaces(&from, &to);
    EXPECT_EQ(from, -1);
    trace_.clear();
    EXPECT_FALSE(GR_Transition_Finish());
    EXPECT_EQ(trace_, "GR_Transition_Finish\nTransFunctionExists()\nFALSE: GR_D3D_Finish_Frame\nreturn FALSE\n");
}

}  // namespace
