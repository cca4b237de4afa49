// The checks of the external-call built-ins that game code cannot reach with at most 16
// arguments per call, and the refusals of values that are not texts.
#include "Extension/ExtFixture.h"
#include "Files/Extension/DLL_Main.h"
#include "Function/Call.h"

namespace {

using call::In;
using call::R;

// Calls the external-call built-ins directly with argument lists of any length and compares
// results and error texts, using the test library in the game's folder. The built-ins are
// registered once for the suite, and only if the process does not have them yet.
class ExternalBuiltins : public ext::Library {
protected:
    static void SetUpTestSuite() {
        int32_t index;
        if (!Code_Function_Find("external_define", &index)) InitMiscFunctions();
    }
};

TEST_F(ExternalBuiltins, CountsTypesAndNamesAreChecked) {
    std::vector<In> seventeen = {In(lib), "r16_1", 0, 0, 17};
    for (int i = 0; i < 17; ++i) seventeen.push_back(0);
    // Sixteen is the highest count accepted: five leading values and 16 types make 21 values in
    // all.
    std::vector<In> sixteen = {In(lib), "r16_1", 0, 0, 16};
    for (int i = 0; i < 16; ++i) sixteen.push_back(0);
    // The expected index for external_define5 is worked out before any row runs, so it holds only
    // if the refused definitions above it take no slot.
    call::Check({
        {"external_define", seventeen, R(0), "DLL functions can have at most 16 arguments"},
        {"external_define", {In(lib), "s_1", 0, 0}, R(0), "Wrong number of arguments to external_define()"},
        {"external_define", {In(lib), "s_11", 0, 0, 2, 0}, R(0), "Wrong number of arguments to external_define()"},
        {"external_define", {1, "s_1", 0, 0, 0}, R(-1), "Error defining an external function."},
        {"external_define", {In(lib), 5, 0, 0, 0}, R(-1), "Error defining an external function."},
        {"external_define0", {"libc.so.6", "s_1", 0}, R(-1), "Error defining an external function."},
        {"external_define5", {In(lib), "r5_2", 1}, R(static_cast<double>(DLL_DefinitionCount())), ""},
        {"external_call", {}, R(0), ""},
        {"external_free", {7}, R(0), ""},
    });
    // Drops the errors the table provoked, so that the empty text expected below speaks for the
    // last call alone.
    call::ClearErrors();
    EXPECT_EQ(call::Call("external_define", sixteen), R(DLL_DefinitionCount()));
    EXPECT_EQ(call::LastError(), "");
}

}  // namespace
