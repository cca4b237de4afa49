// The decoded form: the handler each layout of the same statement is given, and what the
// statement then leaves, in our compiler's layout and in the two assembled by hand.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/VM_Translate.h"
#include "VMSupport.h"
#include "support/LinkAssembled.h"
#include "writer/Assembler.h"
#include "writer/Layouts.h"

using namespace vmt;
using vmc::kHAddBuiltinLocals;
using vmc::kHCallBuiltinLocals;
using vmc::kHAppendVariable;

namespace {

void Twice(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) { ScriptValue_SetReal(result, 2 * args[0].val); }
void Minus(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    ScriptValue_SetReal(result, args[0].val - args[1].val);
}

class VMTranslate : public VMTest {
protected:
    static void SetUpTestSuite() {
        int32_t index;
        if (!Code_Function_Find("twice", &index)) Code_Function_Add("twice", Twice, 1);
        if (!Code_Function_Find("minus", &index)) Code_Function_Add("minus", Minus, 2);
    }
    void SetUp() override {
        VMTest::SetUp();
        Code_SetBytecodeMode(true);
        Code_Error_SetOptions(false, false);
        Code_Error_Reset();
    }
    // The template in layout l assembled by the writer, its names linked as a game file's are.
    static std::unique_ptr<VMBuffer> Assembled(const std::string& text, tavw::Layout l) {
        std::string expanded, error;
        tavw::Asm a;
        std::vector<uint32_t> words;
        EXPECT_TRUE(tavw::Layout_Expand(text, l, &expanded, &error) && a.Assemble(expanded, &error) && a.Finish(&error) &&
                    linkasm::Linked(a, {}, &words, &error))
            << error;
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        return std::unique_ptr<VMBuffer>(NewBuffer(bytes));
    }
    // A program in the three layouts: compiled from source by our compiler, and its template
    // assembled in the two other layouts.
    struct Layouts {
        std::unique_ptr<CCode> compiled;
        std::unique_ptr<VMBuffer> d, w;
        const VMBuffer* codes[3] = {};
    };
    static constexpr const char* kForms[] = {"our compiler's layout", "push.d layout", "push.e/push.i layout"};
    static bool InThreeLayouts(const std::string& source, const std::string& layout, Layouts* out) {
        out->compiled = std::make_unique<CCode>(source.c_str(), false);  // (it reads the text as it compiles)
        if (!out->compiled->Compile("t") || !out->compiled->Bytecode()) {
            ADD_FAILURE() << source << ": " << Code_Error_PendingText();
            return false;
        }
        out->d = Assembled(layout, tavw::Layout::kDouble);
        out->w = Assembled(layout, tavw::Layout::kWhole);
        out->codes[0] = out->compiled->Bytecode();
        out->codes[1] = out->d.get();
        out->codes[2] = out->w.get();
        return true;
    }
    // The handler the checked code's decoded form gives each instruction, in order.
    static std::vector<uint8_t> Handlers(const VMBuffer* code) {
        std::vector<uint8_t> handlers;
        for (int32_t at = 0; at < code->size; at += static_cast<int32_t>(Bc::InstrSize(VM_ReadWord(code->data + at))))
            handlers.push_back(code->decoded[static_cast<size_t>(at)]);
        return handlers;
    }
    // The handler of the first push of locals into a built-in's call: the run's first push,
    // since nothing before the statement calls one (kHGeneral when none has either handler).
    static uint8_t RunHandler(const VMBuffer* code) {
        char reason[128];
        EXPECT_TRUE(VM_Verify(code, reason, sizeof reason)) << reason;
        for (const uint8_t h : Handlers(code))
            if (h == kHAddBuiltinLocals || h == kHCallBuiltinLocals) return h;
        return vmc::kHGeneral;
    }
};

// A local plus a built-in's result stored into a local keeps the local aside on a handler of
// its own, whatever the layout, with one and two arguments and when the local is the one
// stored into; a store elsewhere, a result used alone, or more pushes than the add takes leave
// the pushes on the general built-in handler. The value is the same on every road.
TEST_F(VMTranslate, LocalPlusBuiltinResultHasItsOwnHandlerInEveryLayout) {
    struct Row {
        const char* what;
        const char* source;    // after `var s, i, j, k, u; s = 1; i = 5; j = 2; k = 3; u = 0;`, stores x
        const char* layout;    // the same statement as a template
        uint8_t handler;       // of the run's first push
        double x;
    } rows[] = {
        {"into another local", "u = s + twice(i); x = u;",
         "push.v local.s\npush.v local.i\ncall twice 1\nadd.v.v\npop.v.v local.u\npush.v local.u\npop.v.v self.x\n", kHAddBuiltinLocals, 11},
        {"two arguments", "u = s + minus(i, j); x = u;",
         "push.v local.s\npush.v local.j\npush.v local.i\ncall minus 2\nadd.v.v\npop.v.v local.u\npush.v local.u\npop.v.v self.x\n",
         kHAddBuiltinLocals, 4},
        {"into itself", "s += twice(i); x = s;",
         "push.v local.s\npush.v local.i\ncall twice 1\nadd.v.v\npop.v.v local.s\npush.v local.s\npop.v.v self.x\n",
         kHAddBuiltinLocals, 11},
        {"into an instance's variable", "x = s + twice(i);",
         "push.v local.s\npush.v local.i\ncall twice 1\nadd.v.v\npop.v.v self.x\n", kHCallBuiltinLocals, 11},
        {"the result alone", "u = twice(i); x = u;",
         "push.v local.i\ncall twice 1\npop.v.v local.u\npush.v local.u\npop.v.v self.x\n", kHCallBuiltinLocals, 10},
        {"more pushes than the add takes", "u = k * (s + twice(i)); x = u;",
         "push.v local.k\npush.v local.s\npush.v local.i\ncall twice 1\nadd.v.v\nmul.v.v\npop.v.v local.u\n"
         "push.v local.u\npop.v.v self.x\n",
         kHCallBuiltinLocals, 33},
    };
    const std::string head = "var s, i, j, k, u; s = 1; i = 5; j = 2; k = 3; u = 0; ";
    const std::string asmHead =
        "push.K 1\npop.v.K local.s\npush.K 5\npop.v.K local.i\npush.K 2\npop.v.K local.j\npush.K 3\npop.v.K local.k\n"
        "push.K 0\npop.v.K local.u\n";
    for (const Row& row : rows) {
        Layouts l;
        ASSERT_TRUE(InThreeLayouts(head + row.source, asmHead + row.layout, &l)) << row.what;
        for (int f = 0; f < 3; ++f) {
            SCOPED_TRACE(std::string(row.what) + ", " + kForms[f]);
            EXPECT_EQ(int{RunHandler(l.codes[f])}, int{row.handler});
            SetReal(self, kX, -1);
            ASSERT_TRUE(VM_Execute("t", self, other, l.codes[f], nullptr, nullptr, nullptr));
            EXPECT_EQ(RealOf(self, kX), row.x);
            EXPECT_TRUE(Errors().reports.empty()) << Errors().reports.front();
        }
    }
}

// `s += v` on two plain variables as a counted loop's whole body, with the loop's own local as
// v, is run as one statement that turns the loop inside itself, whatever the layout; with any
// other v (numbers or texts) it keeps the text append's handler. Each leaves what the
// instructions would.
TEST_F(VMTranslate, SumWithTheLoopsLocalTurnsTheLoopAndOtherSumsKeepTheAppend) {
    struct Row {
        const char* what;
        const char* set;     // s and t, before the loop
        const char* layout;  // the same as a template
        const char* v;       // what is added to s
        bool turns;          // the loop turns inside the statement
        const char* text;    // s after three turns: this text, or when null the number n
        double n;
    } rows[] = {
        {"the loop's local", "s = 1; t = 2;", "push.K 1\npop.v.K local.s\npush.K 2\npop.v.K local.t\n", "i", true, nullptr, 4},
        {"numbers", "s = 1; t = 2;", "push.K 1\npop.v.K local.s\npush.K 2\npop.v.K local.t\n", "t", false, nullptr, 7},
        {"texts", "s = \"a\"; t = \"bc\";", "push.s \"a\"\npop.v.s local.s\npush.s \"bc\"\npop.v.s local.t\n", "t", false,
         "abcbcbc", 0},
    };
    for (const Row& row : rows) {
        const std::string v = row.v;
        const std::string source = std::string("var i, s, t; ") + row.set + " for (i = 0; i < 3; i += 1) s += " + v + "; x = s;";
        const std::string loop =
            "push.K 0\npop.v.K local.i\ntop:\npush.v local.i\npush.K 3\nslt.K.v\nbf end\n"
            "push.v local.s\npush.v local." + v + "\nadd.v.v\npop.v.v local.s\n"
            "push.v local.i\npush.K 1\nadd.K.v\npop.v.v local.i\nb top\nend:\npush.v local.s\npop.v.v self.x\n";
        Layouts l;
        ASSERT_TRUE(InThreeLayouts(source, row.layout + loop, &l)) << row.what;
        for (int f = 0; f < 3; ++f) {
            SCOPED_TRACE(std::string(row.what) + ", " + kForms[f]);
            const VMBuffer* code = l.codes[f];
            char reason[128];
            ASSERT_TRUE(VM_Verify(code, reason, sizeof reason)) << reason;
            int turning = 0;
            for (const VMExpr& e : code->exprs) turning += e.loopAt >= 0;
            const std::vector<uint8_t> handlers = Handlers(code);
            EXPECT_EQ(turning, row.turns ? 1 : 0);
            EXPECT_EQ(std::count(handlers.begin(), handlers.end(), kHAppendVariable), row.turns ? 0 : 1);
            ASSERT_TRUE(VM_Execute("t", self, other, code, nullptr, nullptr, nullptr));
            if (row.text) EXPECT_EQ(TextOf(self, kX), row.text);
            else EXPECT_EQ(RealOf(self, kX), row.n);
            EXPECT_TRUE(Errors().reports.empty()) << Errors().reports.front();
        }
    }
}

}  // namespace
