// The VM's loop, variables, calls, `with`, errors, listing, debug pairs and the refusal of
// hostile code.
#include <csignal>

#include "Files/Base/Console.h"
#include "VMSupport.h"

using namespace vmt;

namespace {

// The words of repeat (3) x += 1, as the generator writes them.
Asm RepeatXPlusOne() {
    // Branch distances are in words, counted from the branch word itself. The first bt is word 5
    // and jumps 13 words on, to the popz at word 18.
    Asm a;
    // Pushes the count 3, duplicates it and compares the copy with 0. The bt leaves for the final
    // popz when the count is 0 or less, so the body is not entered at all in that case.
    a.W(0xC00F0003).W(0x82020000).W(0xC0020000).W(0).W(0x12220000).W(0xB800000D);
    // The body starts here at word 6: it reads x from self, adds 1 and stores the sum. 0xA00186A3
    // is the variable reference, once for the read and once for the write.
    a.W(0xC005FFFF).W(0xA00186A3).W(0xC00F0001).W(0x08520000).W(0x4155FFFF).W(0xA00186A3);
    // Takes 1 off the counter, duplicates it and converts the copy to a bool for the closing bt,
    // whose distance of -11 leads from word 17 back to word 6. The popz drops the counter that
    // both exits leave on the stack.
    a.W(0xC0020000).W(1).W(0x09220000).W(0x82020000).W(0x03420000).W(0xB8FFFFF5).W(0x9F020000);
    return a;
}

// A listing line: bytes from column 11, the mnemonic at column 36, the operand at 46.
std::string Line(const char* head, const char* mnemonic, const char* operand) {
    // The head must be no longer than 36 characters, because the subtraction below is unsigned and
    // would wrap to a huge length. The longest one used, a push.d with its 24 hex digits, has 35.
    std::string l = head;
    l.append(36 - l.size(), ' ');
    l += mnemonic;
    // A mnemonic may run past column 46: "unknown.d.d" has 11 characters and ends at 47. Without
    // the test, the unsigned subtraction would wrap there.
    if (l.size() < 46) l.append(46 - l.size(), ' ');
    return l + operand + "\n";
}

// Stands in for the console in the listing tests. Output from successive calls is appended to one
// string, so a whole listing can be compared or searched afterwards.
class CaptureConsole : public tagIConsole {
public:
    std::string text;
    void Output(const char* fmt, ...) override {
        va_list ap;
        va_start(ap, fmt);
        text += String_VFormat(fmt, ap);
        va_end(ap);
    }
};

}  // namespace

// Fixes the bit layout that the hand-written words in the other tests rely on: opcode in the top
// byte, second type and first type in the next two half bytes, and a signed 16-bit immediate
// below.
TEST(Bytecode, WordsOperandSizesAndNames) {
    EXPECT_EQ(Bc::Make(Bc::kPush, Bc::kImm, 0, 5), 0xC00F0005u);
    // The second type, int (2), lands in the high half and the first type, variable (5), in the
    // low half, giving 0x25. The immediate -1 fills the low 16 bits as FFFF.
    EXPECT_EQ(Bc::Make(Bc::kPop, Bc::kVar, Bc::kInt, -1), 0x4125FFFFu);
    // The variable number 0x186A3 is 100003, and the two flags together set the leading A. A
    // reference is thus the number with its flags in the same word.
    EXPECT_EQ(kX | Bc::kVarInstImmediate | Bc::kVarNoIndex, 0xA00186A3u);
    // A branch distance is the low 24 bits, sign-extended: FFFFFE is -2, and 000001 is 1.
    EXPECT_EQ(Bc::BranchOf(0xB7FFFFFEu), -2);
    EXPECT_EQ(Bc::BranchOf(0xB7000001u), 1);
    // Type 15 carries its value in the instruction word, so no operand follows. For the type byte
    // 0x25 just the low half counts: 5 is a variable, whose reference takes one word.
    EXPECT_EQ(VM_GetOperandSize(15), 0u);
    EXPECT_EQ(VM_GetOperandSize(0x25), 4u);
    EXPECT_EQ(VM_GetOperandSize(0), 8u);
    EXPECT_EQ(VM_GetOperandSize(3), 8u);
    EXPECT_STREQ(VM_GetOpcodeName(0xBB), "pushenv");
    EXPECT_STREQ(VM_GetOpcodeName(0x01), "unknown");
    EXPECT_STREQ(VM_GetTypeSuffix(0x25), ".v");
    EXPECT_STREQ(VM_GetTypeSuffix(15), ".e");
    EXPECT_STREQ(VM_GetTypeSuffix(7), "");
}

TEST_F(VMTest, AssignmentWordsAndEmptyUnit) {
    Asm a;
    a.W(0xC00F0005).W(0x4125FFFF).W(0xA00186A3);
    ASSERT_TRUE(Run(a));
    EXPECT_EQ(RealOf(self, kX), 5);
    // The preset 42 shows that a unit with no words counts as a success and leaves the caller's
    // result untouched.
    ScriptValue r{VALUE_REAL, 0, nullptr, 42};
    EXPECT_TRUE(Run(Asm{}, &r));
    EXPECT_EQ(r.val, 42);
}

TEST_F(VMTest, RepeatListingRuns) {
    ASSERT_TRUE(Run(RepeatXPlusOne()));
    EXPECT_EQ(RealOf(self, kX), 3);
    // A count of 0 or less runs nothing; the counter is dropped either way.
    Asm a = RepeatXPlusOne();
    // The words are stored low byte first, so the first two bytes are the immediate of the opening
    // push. Setting both to FF turns 0xC00F0003 into 0xC00FFFFF, a count of -1.
    a.bytes[0] = 0xFF;
    a.bytes[1] = 0xFF;  // push.e -1
    SetReal(self, kX, 0);
    ASSERT_TRUE(Run(a));
    EXPECT_EQ(RealOf(self, kX), 0);
}

// Covers the ways a unit can end: running off the end gives the value on top of the stack, ret
// gives its operand, and exit gives no result.
TEST_F(VMTest, ResultIsTheValueOnTopOrTheOutermostReturn) {
    ScriptValue r{};
    Asm a;
    a.PushS("hi").Conv(Bc::kString, Bc::kVar);
    ASSERT_TRUE(Run(a, &r));
    EXPECT_STREQ(ScriptValue_Text(&r), "hi");
    // Returned by type: an int returned at the outermost level is a real value.
    Asm b;
    // The push of 8 stands after the ret and must not be reached, or the result would be 8 instead
    // of 7.
    b.PushI(7).Ret(Bc::kInt).PushI(8);
    ASSERT_TRUE(Run(b, &r));
    EXPECT_EQ(r.kind, VALUE_REAL);
    EXPECT_EQ(r.val, 7);
    // exit leaves the result as it was, and releases what the stack still holds.
    r.val = 9;
    Asm c;
    c.PushS("left").PushS("over").Conv(Bc::kString, Bc::kVar).PushE(3).Exit();
    ASSERT_TRUE(Run(c, &r));
    EXPECT_EQ(r.val, 9);
    // The caller owns the result and must free it, since a result can hold text, as the first run
    // here showed.
    ScriptValue_Free(&r);
}

// One unit writes and reads through each kind of target, so a write that lands in the wrong scope
// shows up as a wrong number in the checks below.
TEST_F(VMTest, VariablesByScopeAndIndex) {
    CInstance* inst = world.Add(100010, 3);
    Asm a;
    // global.a = 2; other.b = 3; (100010).c = 4; x[5] = "s" (self, instance and index on the stack)
    a.PushE(2).PopV(kInstGlobal, kA, Bc::kInt);
    a.PushD(3).PopV(kInstOther, kB, Bc::kDouble);
    a.PushE(4).PopV(100010, kC, Bc::kInt);
    // The order on the stack matters: the value goes first, then the instance, then the index on
    // top. An instance of -1 means self here.
    a.PushS("s").PushE(-1).PushE(5).PopVStack(kX, true, Bc::kString);
    // self.a = x[5] + global.a as a value: "s" + ... is an error, so use other.b + global.a
    a.PushV(kInstOther, kB).PushV(kInstGlobal, kA).Op(Bc::kAdd, Bc::kVar, Bc::kVar).PopV(kInstSelf, kA, Bc::kVar);
    // local: var t = 6; self.b = t; noone.x stays nothing
    a.PushE(6).PopV(kInstLocal, kC, Bc::kInt).PushV(kInstLocal, kC).PopV(kInstSelf, kB, Bc::kVar);
    // Writing through noone must be accepted quietly, because an error here would fail the whole
    // run.
    a.PushE(1).PopV(kInstNoone, kX, Bc::kInt);
    // object 3 (one instance): read through the target
    a.PushV(3, kC).PopV(kInstSelf, kC, Bc::kVar);
    // A bool is stored as the real value 1. It goes to x without an index, which must leave the
    // text in x[5] alone.
    a.PushB(true).PopV(kInstSelf, kX, Bc::kBool);
    ASSERT_TRUE(Run(a)) << Errors().reports[0];
    ScriptValue g{};
    Variable_Global_GetValue(kA, 0, &g);
    EXPECT_EQ(g.val, 2);
    EXPECT_EQ(RealOf(other, kB), 3);
    EXPECT_EQ(RealOf(inst, kC), 4);
    EXPECT_EQ(RealOf(self, kA), 5);
    EXPECT_EQ(RealOf(self, kB), 6);
    EXPECT_EQ(RealOf(self, kC), 4);
    EXPECT_EQ(RealOf(self, kX), 1);
    ScriptValue v{};
    Variable_GetValue(self, kX, 5, &v);
    EXPECT_STREQ(ScriptValue_Text(&v), "s");
    ScriptValue_Free(&v);
}

// Each row is a unit that must fail while running, together with the message it has to raise. The
// wording differs between reading and writing, down to "Index" against "index".
TEST_F(VMTest, VariableErrorsNameTheVariable) {
    struct Row {
        Asm code;
        const char* message;
    };
    std::vector<Row> rows;
    {
        Asm a;  // reading x[-1] of an x that exists
        // x is assigned first so that the read fails over its index and not because x is missing.
        // Of the two -1 pushes, the first is the instance (self) and the second is the index.
        a.PushE(1).PopV(kInstSelf, kX, Bc::kInt).PushE(-1).PushE(-1).PushVStack(kX, true);
        rows.push_back({a, "Push :: Execution Error - Variable Index out of range x"});
    }
    {
        Asm a;  // reading through an instance id that does not exist
        a.PushV(100999, kX);
        rows.push_back({a, "Push :: Execution Error - Variable Get x"});
    }
    {
        Asm a;  // writing x[-1]
        a.PushE(1).PushE(-1).PushE(-1).PopVStack(kX, true, Bc::kInt);
        rows.push_back({a, "Pop :: Execution Error - Variable index out of range x"});
    }
    {
        Asm a;  // writing a read-only built-in
        a.PushE(1).PopV(kInstSelf, Variable_BuiltIn_Find("argument_count"), Bc::kInt);
        rows.push_back({a, "Pop :: Execution Error - Variable set problem argument_count"});
    }
    {
        Asm a;
        // The first type of a pop has to be a variable. Here it is int, built by hand, so the
        // instruction itself is rejected although its operand is well formed.
        a.PushE(1).W(Bc::Make(Bc::kPop, Bc::kInt, Bc::kInt, -1)).W(static_cast<uint32_t>(kX) | 0xA0000000u);
        rows.push_back({a, "Pop :: Execution Error - Instruction malformed"});
    }
    {
        Asm a;
        // Float is not accepted as the source type of a pop, and this case has a message of its
        // own that names no variable.
        a.PushF(1).PopV(kInstSelf, kX, Bc::kFloat);
        rows.push_back({a, "Pop :: Execution Engine"});
    }
    for (Row& r : rows) {
        // The captured state is cleared for each row, so the counts of one report and one
        // termination below belong to this row alone.
        Errors() = Captured{};
        EXPECT_FALSE(Run(r.code));
        ASSERT_EQ(Errors().reports.size(), 1u) << r.message;
        // The search text includes the line feed, so the message must end there; extra words after
        // the variable name would fail the test.
        EXPECT_NE(Errors().reports[0].find(std::string("Occurred - ") + r.message + "\n"), std::string::npos)
            << Errors().reports[0];
        EXPECT_EQ(Errors().terminations, 1);
    }
}

TEST_F(VMTest, CallsToBuiltinsPassArgumentZeroOnTop) {
    Asm a;
    // Arguments are pushed last to first: "c" is argument 2, then 2, then 1, which ends on top as
    // argument 0. Each is converted to a value, the form a call takes.
    a.PushS("c").Conv(Bc::kString, Bc::kVar).PushE(2).Conv(Bc::kInt, Bc::kVar).PushE(1).Conv(Bc::kInt, Bc::kVar);
    a.Call(Functions().record, 3).PopV(kInstSelf, kX, Bc::kVar);
    ASSERT_TRUE(Run(a));
    ASSERT_EQ(g_recorded.size(), 1u);
    EXPECT_EQ(g_recorded[0], (std::vector<std::string>{"r:1.000000", "r:2.000000", "s:c"}));
    // The 1001 stored in x is the function's own result, which the call left on the stack for the
    // pop.
    EXPECT_EQ(RealOf(self, kX), 1001);
}

// Calls four scripts that end in different ways and checks what each leaves for its caller,
// including the caller's own argument registers.
TEST_F(VMTest, ScriptCallsArgumentsAndReturns) {
    const int32_t arg0 = Variable_BuiltIn_Find("argument0");
    const int32_t arg1 = Variable_BuiltIn_Find("argument1");
    const int32_t argc = Variable_BuiltIn_Find("argument_count");
    // inner: x = argument_count; a = argument1 (unset: 0); return argument0 * 2
    Asm inner;
    inner.PushV(kInstSelf, argc).PopV(kInstSelf, kX, Bc::kVar);
    inner.PushV(kInstSelf, arg1).PopV(kInstSelf, kA, Bc::kVar);
    // The text is left under the result on purpose, so ret has to discard it and still hand back
    // the product. With argument0 at 21 the caller receives 42.
    inner.PushS("left behind").PushV(kInstSelf, arg0).PushE(2).Op(Bc::kMul, Bc::kInt, Bc::kVar).Ret(Bc::kVar);
    int32_t fInner = AddScript("inner", inner);
    Asm empty;
    int32_t fEmpty = AddScript("empty", empty);
    Asm exits;
    // The 5 still on the stack at the exit must not become the script's result; the caller gets 0.
    exits.PushE(5).Exit();
    int32_t fExit = AddScript("exits", exits);
    Asm falls;
    // This script runs off its end with an empty stack, which also has to give the caller a 0, so
    // that a call always leaves one value behind.
    falls.PushE(5).Popz(Bc::kInt);
    int32_t fFalls = AddScript("falls", falls);

    Asm outer;
    // Gives the outermost level recognisable registers, 77 and a count of 4, so that the checks at
    // the end can tell whether the calls put them back.
    g_Arguments[0] = ScriptValue{VALUE_REAL, 0, nullptr, 77};
    g_ArgumentCount = 4;
    outer.PushE(21).Conv(Bc::kInt, Bc::kVar).Call(fInner, 1).PopV(kInstSelf, kB, Bc::kVar);
    outer.PushS("drop").Conv(Bc::kString, Bc::kVar).Call(fEmpty, 1).PopV(kInstSelf, kC, Bc::kVar);
    // Adds the results of both scripts, 0 + 0. A 5 leaking out of either would change the sum, and
    // a call that left no value would make the add fail.
    outer.Call(fExit, 0).Call(fFalls, 0).Op(Bc::kAdd, Bc::kVar, Bc::kVar).PopV(kInstGlobal, kX, Bc::kVar);
    outer.PushV(kInstSelf, argc).PopV(kInstGlobal, kA, Bc::kVar);
    ASSERT_TRUE(Run(outer)) << Errors().reports[0];
    // inner saw a count of 1, its own, not the 4 of its caller. Its argument1 was not passed and
    // read as 0.
    EXPECT_EQ(RealOf(self, kX), 1);
    EXPECT_EQ(RealOf(self, kA), 0);
    EXPECT_EQ(RealOf(self, kB), 42);
    EXPECT_EQ(RealOf(self, kC), 0);
    ScriptValue v{};
    Variable_Global_GetValue(kX, 0, &v);
    EXPECT_EQ(v.val, 0);
    Variable_Global_GetValue(kA, 0, &v);
    EXPECT_EQ(v.val, 4);  // the caller's count is back
    EXPECT_EQ(g_Arguments[0].val, 77);
    EXPECT_EQ(g_ArgumentCount, 4);
    // The registers are globals that outlive the test, so they are put back by hand; the random
    // test below expects a count of 0.
    g_ArgumentCount = 0;
    g_Arguments[0] = ScriptValue{};
}

namespace {
// A built-in function that writes an argument register behind the VM's back.
void PokeRegister(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) {
    g_Arguments[1] = ScriptValue{VALUE_REAL, 0, nullptr, 5.5};
}
}  // namespace

TEST_F(VMTest, RegistersWrittenByAFunctionAreSavedClearedAndRestoredByCalls) {
    const int32_t arg1 = Variable_BuiltIn_Find("argument1");
    int32_t poke;
    // Looked up first so that repeating the test in one process does not register the function
    // twice. The index to call is one less than what the registration returns.
    if (!Code_Function_Find("poke_register", &poke)) poke = Code_Function_Add("poke_register", PokeRegister, 0) - 1;
    // reader: return argument1 (a call with one argument leaves it clear)
    Asm reader;
    // Reads a register that its caller did not fill. It has to see 0 even while the caller's
    // argument1 holds 5.5.
    reader.PushV(kInstSelf, arg1).Ret(Bc::kVar);
    int32_t fReader = AddScript("reader", reader);
    // inner: poke; a = reader(3); b = argument1 (the poked value, back after the call)
    Asm inner;
    inner.Call(poke, 0).Popz(Bc::kVar);
    // The call passes one argument, yet the VM must also save and clear register 1, which was
    // written without its knowledge. So a becomes 0, and b, read after the return, is 5.5 again.
    inner.PushE(3).Conv(Bc::kInt, Bc::kVar).Call(fReader, 1).PopV(kInstSelf, kA, Bc::kVar);
    inner.PushV(kInstSelf, arg1).PopV(kInstSelf, kB, Bc::kVar);
    int32_t fInner = AddScript("inner_poke", inner);
    Asm outer;
    g_Arguments[0] = ScriptValue{VALUE_REAL, 0, nullptr, 77};
    // inner itself is called with one argument, so the 5.5 it leaves in register 1 has to be gone
    // once control is back here, while 77 returns to register 0.
    outer.PushE(21).Conv(Bc::kInt, Bc::kVar).Call(fInner, 1).Popz(Bc::kVar);
    ASSERT_TRUE(Run(outer)) << Errors().reports[0];
    EXPECT_EQ(RealOf(self, kA), 0);
    EXPECT_EQ(RealOf(self, kB), 5.5);
    EXPECT_EQ(g_Arguments[0].val, 77);
    EXPECT_EQ(g_Arguments[1].val, 0);  // the caller's clear register is clear again
    EXPECT_EQ(g_Arguments[1].str, nullptr);
    g_Arguments[0] = ScriptValue{};
}

TEST_F(VMTest, RecursiveScript) {
    // fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2)
    const int32_t arg0 = Variable_BuiltIn_Find("argument0");
    Asm fib;
    // The script calls itself, so its index is needed before it exists. It is worked out as the
    // base plus the number of scripts so far; no other script may be added before AddScript, which
    // is checked to return the same index.
    int32_t f = kScriptIndexBase + static_cast<int32_t>(Scripts().size());
    fib.PushV(kInstSelf, arg0).PushE(2).Op(Bc::kSlt, Bc::kInt, Bc::kVar).Br(Bc::kBf, "rec");
    fib.PushV(kInstSelf, arg0).Ret(Bc::kVar).Def("rec");
    // The first result waits on the stack while the second call runs, and argument0 must be back
    // at n by then, because n - 2 is computed from it after the first call returns.
    fib.PushV(kInstSelf, arg0).PushE(1).Op(Bc::kSub, Bc::kInt, Bc::kVar).Call(f, 1);
    fib.PushV(kInstSelf, arg0).PushE(2).Op(Bc::kSub, Bc::kInt, Bc::kVar).Call(f, 1);
    fib.Op(Bc::kAdd, Bc::kVar, Bc::kVar).Ret(Bc::kVar);
    ASSERT_EQ(AddScript("fib", fib), f);
    Asm main;
    main.PushE(15).Conv(Bc::kInt, Bc::kVar).Call(f, 1).PopV(kInstSelf, kX, Bc::kVar);
    ASSERT_TRUE(Run(main));
    EXPECT_EQ(RealOf(self, kX), 610);
}

TEST_F(VMTest, WithVisitsInTheirOrder) {
    // with (t) { record(self.id) }
    auto withRecord = [](int32_t target, bool breakOut) {
        Asm a;
        // The distance to the popenv is not known yet, so 0 is written and the byte offset of the
        // word is kept for patching.
        a.PushI(target).W(Bc::MakeBranch(Bc::kPushEnv, 0));
        int32_t pushenvAt = a.Here() - 4;
        a.Def("start");
        a.PushV(kInstSelf, Variable_BuiltIn_Find("argument0"));  // placeholder replaced below
        // Takes back the push just written, 8 bytes for its instruction word and its reference.
        // The label "start" was defined before it and stays right.
        a.bytes.resize(a.bytes.size() - 8);
        a.PushD(0).Popz(Bc::kDouble);
        // record(id) with id read from the built-in id of self: use x of self instead
        a.PushV(kInstSelf, kX).Call(Functions().record, 1).Popz(Bc::kVar);
        // other.a += 1 counts the visits in the instance that was self before the with
        a.PushV(kInstOther, kA).PushE(1).Op(Bc::kAdd, Bc::kInt, Bc::kVar).PopV(kInstOther, kA, Bc::kVar);
        // A break skips the popenv, so the environment is still open at "end".
        if (breakOut) a.Br(Bc::kB, "end");
        int32_t popenvAt = a.Here();
        a.Br(Bc::kPopEnv, "start");
        // The break path ends in a special popenv word that closes the environment without another
        // visit. The normal path has closed it already and must jump over that word to "cleanup".
        if (breakOut) a.Br(Bc::kB, "cleanup").Def("end").W(Bc::kPopEnvBreakWord).Def("cleanup");
        // patch pushenv to the popenv
        uint32_t w = Bc::MakeBranch(Bc::kPushEnv, (popenvAt - pushenvAt) / 4);
        std::memcpy(&a.bytes[static_cast<size_t>(pushenvAt)], &w, 4);
        // after the with: self.b = 1 proves self is back
        a.PushE(1).PopV(kInstSelf, kB, Bc::kInt);
        return a;
    };
    CInstance* A = world.Add(100020, 5);
    CInstance* B = world.Add(100021, 5);
    CInstance* C = world.Add(100022, 6);
    CInstance* Dd = world.Add(100023, 6);
    int n = 1;
    // x numbers the four instances 1 to 4 in order of creation, so the recorded values spell out
    // the visiting order. self and other get 10 and 20 to stand out.
    for (CInstance* i : {A, B, C, Dd}) SetReal(i, kX, n++);
    SetReal(self, kX, 10);
    SetReal(other, kX, 20);
    // The rows fix two orders: all goes from the newest instance to the oldest, 4 to 1, while an
    // object's instances go from the oldest, 1 then 2. Targets that match nothing skip the body
    // without an error.
    struct Row {
        int32_t target;
        bool breakOut;
        std::vector<std::string> visits;
        double selfCount;  // visits counted in the pre-with self
    } rows[] = {
        {kInstAll, false, {"r:4.000000", "r:3.000000", "r:2.000000", "r:1.000000"}, 4},
        {5, false, {"r:1.000000", "r:2.000000"}, 2},
        {100022, false, {"r:3.000000"}, 1},
        {kInstSelf, false, {"r:10.000000"}, 1},
        {kInstOther, false, {"r:20.000000"}, 0},  // other is the old self: counted on self
        {kInstNoone, false, {}, 0},
        {100999, false, {}, 0},
        {9, false, {}, 0},    // an object without instances
        {77, false, {}, 0},   // no such object
        {kInstAll, true, {"r:4.000000"}, 1},
    };
    for (const Row& r : rows) {
        g_recorded.clear();
        SetReal(self, kA, 0);
        // b is cleared so that the 1 found after the run was written by this run, which happens
        // only if self is the original instance again after the loop.
        SetReal(self, kB, 0);
        SetReal(other, kA, 0);
        ASSERT_TRUE(Run(withRecord(r.target, r.breakOut))) << r.target << Errors().reports[0];
        std::vector<std::string> got;
        for (auto& v : g_recorded) got.push_back(v[0]);
        EXPECT_EQ(got, r.visits) << r.target;
        if (r.target == kInstOther) {
            // The body runs in other, and its own other is the instance that was self before, so
            // the single visit adds 1 to self.a.
            EXPECT_EQ(RealOf(self, kA), 1);
        } else {
            EXPECT_EQ(RealOf(self, kA), r.selfCount) << r.target;
        }
        EXPECT_EQ(RealOf(self, kB), 1) << r.target;
    }
    // An instance marked for destruction is skipped when the set is made.
    B->marked_for_destruction = 1;
    g_recorded.clear();
    ASSERT_TRUE(Run(withRecord(5, false)));
    // Object 5 has two instances, and one of them is marked, so one visit remains.
    EXPECT_EQ(g_recorded.size(), 1u);
    B->marked_for_destruction = 0;
    // local and global are refused.
    for (auto [target, message] : {std::pair{kInstLocal, "Cannot use local in with statement"},
                                   std::pair{kInstGlobal, "Cannot use global in with statement"}}) {
        Errors() = Captured{};
        EXPECT_FALSE(Run(withRecord(target, false)));
        ASSERT_EQ(Errors().reports.size(), 1u);
        EXPECT_NE(Errors().reports[0].find(std::string("Occurred - ") + message + "\n"), std::string::npos);
    }
    // Exit from inside with (all) releases the list of instances still to visit.
    Asm a;
    // The pushenv opens a loop over the four instances, and the exit ends the run during the first
    // visit, with three still to come.
    a.PushE(kInstAll).Br(Bc::kPushEnv, "pop").Def("start").Exit().Def("pop").Br(Bc::kPopEnv, "start");
    EXPECT_TRUE(Run(a));
}

TEST_F(VMTest, ErrorReportInAScriptCalledFromAnEvent) {
    const char* scriptSource = "var t;\r\nt = 1;\r\nreturn 1 / argument0;\r\n";
    const char* eventSource = "a = 1;\r\nb = scr_div(0);\r\n";
    Asm div;
    // The numbers at the right are byte offsets of the words. They matter because the debug pairs
    // refer to them.
    div.PushE(1).PopV(kInstLocal, kA, Bc::kInt);                                  // 0, 4 8
    div.PushE(1).PushV(kInstSelf, Variable_BuiltIn_Find("argument0"));             // 12 16 20
    // The type order is top first: argument0, a value, is on top and the int 1 lies below it, so
    // this computes 1 / argument0.
    div.Op(Bc::kDiv, Bc::kVar, Bc::kInt).Ret(Bc::kVar);                            // 24 28
    // offset 12 .. is "return 1 / argument0;" (line 2)
    int32_t f = AddScript("scr_div", div, scriptSource, {0, 0, 12, 17});
    Asm ev;
    ev.PushE(1).PopV(kInstSelf, kA, Bc::kInt);                                     // 0 4 8
    ev.PushE(0).Conv(Bc::kInt, Bc::kVar).Call(f, 1).PopV(kInstSelf, kB, Bc::kVar);  // 12 16 20 28
    int32_t evPairs[] = {0, 0, 12, 8};
    std::unique_ptr<VMBuffer> evDebug(NewBuffer(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(evPairs), reinterpret_cast<uint8_t*>(evPairs) + sizeof evPairs)));
    // Gives self a further variable besides those the code sets before the report lists its
    // variables.
    SetReal(self, kC, 3);
    auto code = ev.Build();
    EXPECT_FALSE(VM_Execute("obj_test_Step_0", self, other, code.get(), nullptr, evDebug.get(), eventSource));
    ASSERT_EQ(Errors().reports.size(), 1u);
    std::string rule(92, '#');
    // The top of the report is compared exactly: the message, the innermost code with its line and
    // text, then the locals of that script.
    std::string want = rule + "\nVMError!! Occurred - DoDiv :: Divide by zero\n" +
                       " at scr_div (line 2) - return 1 / argument0;\n" + rule + "\n" + rule +
                       "\nLocal Variables : \n";
    const std::string& got = Errors().reports[0];
    ASSERT_EQ(got.substr(0, want.size()), want) << got;
    EXPECT_NE(got.find("Self Variables : \n"), std::string::npos);
    // The stack is listed from the inside out, and the caller's line is where the call was made,
    // not the last line it finished.
    EXPECT_NE(got.find("stack frame is\nscr_div (line 2)\ncalled from - obj_test_Step_0 (line 1) - b = scr_div(0);\n"),
              std::string::npos)
        << got;
    // The assignment made before the failing call stands; abandoning the run does not undo it. The
    // argument count, though, is back at 0.
    EXPECT_EQ(RealOf(self, kA), 1);
    EXPECT_EQ(RealOf(self, kB), 0);  // the run was abandoned
    EXPECT_EQ(g_ArgumentCount, 0);
}

TEST_F(VMTest, SilentModeAbandonsTheRunWithRealZero) {
    VM_SetSilentErrors(true);
    Asm a;
    // The text is under the operands when the division fails, so the abandoned run still has
    // something to release. The pop into x is not reached.
    a.PushS("keep").PushE(1).PushE(0).Op(Bc::kDiv, Bc::kInt, Bc::kInt).PopV(kInstSelf, kX, Bc::kInt);
    ScriptValue r{};
    // The result starts as text to show that a failed run replaces it with the real value 0, kind
    // included.
    ScriptValue_SetString(&r, "old");
    EXPECT_FALSE(Run(a, &r));
    EXPECT_EQ(r.kind, VALUE_REAL);
    EXPECT_EQ(r.val, 0);
    EXPECT_TRUE(Errors().reports.empty());
    // In silent mode the bare message is kept as pending, with neither a report nor a termination,
    // unlike the same error in the normal mode.
    ASSERT_EQ(Errors().pending.size(), 1u);
    EXPECT_EQ(Errors().pending[0], "DoDiv :: Divide by zero");
    EXPECT_EQ(Errors().terminations, 0);
}

TEST_F(VMTest, StackOverflowAndNesting) {
    Asm a;
    // Each round leaves one more value on the stack and jumps back, so the stack limit is the one
    // thing that ends this loop.
    a.Def("top").PushE(1).Conv(Bc::kInt, Bc::kVar).Br(Bc::kB, "top");
    EXPECT_FALSE(Run(a));
    ASSERT_EQ(Errors().reports.size(), 1u);
    EXPECT_NE(Errors().reports[0].find("Occurred - Stack overflow...\n"), std::string::npos);
    // Unbounded recursion of a script stops at the same limit.
    Errors() = Captured{};
    Asm rec;
    int32_t f = kScriptIndexBase + static_cast<int32_t>(Scripts().size());
    // Each level leaves a text on the stack before calling itself, so the overflow happens with
    // many frames open and many texts held.
    rec.PushS("held").Call(f, 0).Ret(Bc::kVar);
    AddScript("rec", rec);
    Asm main;
    main.Call(f, 0).Popz(Bc::kVar);
    EXPECT_FALSE(Run(main));
    ASSERT_EQ(Errors().reports.size(), 1u);
    EXPECT_NE(Errors().reports[0].find("Stack overflow..."), std::string::npos);
    // Built-ins that run code inside code stop at the nesting limit, each level abandoned.
    Errors() = Captured{};
    Asm nest;
    nest.PushI(100000).Conv(Bc::kInt, Bc::kVar).Call(Functions().execute, 1).PopV(kInstSelf, kX, Bc::kVar);
    // The outcome of the outermost run is left open, as is the number of reports. What counts is
    // that the first one names the nesting and that control comes back at all.
    Run(nest);
    ASSERT_GE(Errors().reports.size(), 1u);
    EXPECT_NE(Errors().reports[0].find("Code nested too deeply"), std::string::npos);
}

// Each nesting depth keeps its stack for the next run there: a run after one that grew its
// stack must overflow where the first did, and a run inside a run must not write over the
// values its caller still holds.
TEST_F(VMTest, KeptStacksBehaveAsFreshOnes) {
    Asm overflow;
    // Each round leaves one value behind and then adds 1 to x, so x tells how many rounds fitted
    // on the stack before it overflowed.
    overflow.Def("top").PushE(1).Conv(Bc::kInt, Bc::kVar);
    overflow.PushV(kInstSelf, kX).PushE(1).Conv(Bc::kInt, Bc::kVar).Op(Bc::kAdd, Bc::kVar, Bc::kVar);
    overflow.PopV(kInstSelf, kX, Bc::kVar).Br(Bc::kB, "top");
    double reached[2];
    for (double& depth : reached) {
        SetReal(self, kX, 0);
        Errors() = Captured{};
        EXPECT_FALSE(Run(overflow));
        ASSERT_EQ(Errors().reports.size(), 1u);
        EXPECT_NE(Errors().reports[0].find("Stack overflow..."), std::string::npos);
        depth = RealOf(self, kX);
    }
    // Two equal depths would prove little if both runs had stopped at once, so the first must also
    // be a real depth of more than 1000.
    EXPECT_GT(reached[0], 1000);
    EXPECT_EQ(reached[0], reached[1]);

    Errors() = Captured{};
    Asm outer;
    // The text lies on this run's stack while execute starts another run one level deeper.
    // Dropping the result uncovers the text again, and it must come out unharmed.
    outer.PushS("held by the caller").PushE(3).Conv(Bc::kInt, Bc::kVar).Call(Functions().execute, 1).Popz(Bc::kVar);
    outer.PopV(kInstSelf, kX, Bc::kString);
    // The second round finds stacks already kept at both levels, which is the case where stale
    // contents or a shared stack would show.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(Run(outer)) << round;
        EXPECT_EQ(TextOf(self, kX), "held by the caller") << round;
    }
    EXPECT_TRUE(Errors().reports.empty());
}

TEST_F(VMTest, HostileCodeIsRefusedBeforeItRuns) {
    // Units that must be rejected without executing a word. Distances count from the branch:
    // 0xB7000002 in a unit of one word aims at word 2, while the end is word 1. 0xB7FFFFFF at word
    // 2 aims at word 1, the operand of the push before it.
    std::vector<std::pair<const char*, std::vector<uint32_t>>> rows = {
        {"branch past the end", {0xB7000002u}},
        {"branch before the start", {0xB7FFFFFFu}},
        {"branch into an operand", {0xC0020000u, 7, 0xB7FFFFFFu}},
        {"bt into an operand", {0xC0000000u, 0, 0, 0xC0040000u, 1, 0xB8FFFFFCu}},
        {"operand cut by the end", {0xC0000000u, 0}},
        {"pushenv outside", {0xC00FFFFFu, 0xBB100000u}},
        {"popenv outside", {0xBC7FFFFFu}},
        {"too many arguments", {Bc::Make(Bc::kCall, Bc::kInt, 0, 17), 0}},
        {"negative argument count", {Bc::Make(Bc::kCall, Bc::kInt, 0, -1), 0}},
        {"unregistered built-in", {0xDA020000u, 99999}},
        {"negative function", {0xDA020000u, 0xFFFFFFFFu}},
        {"missing script", {0xDA020000u, 100000 + 4000}},
        {"unknown string", {0xC0060000u, 0x7FFFFFF0u}},
        {"unknown user variable", {0xC005FFFFu, 0xA0000000u | (100000 + 90000)}},
        {"unknown built-in variable", {0xC005FFFFu, 0xA0000000u | 9000}},
        {"pop of an unknown variable", {0xC00F0001u, 0x4125FFFFu, 0xA0000000u | (100000 + 90000)}},
    };
    for (auto& [what, words] : rows) {
        Errors() = Captured{};
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        std::unique_ptr<VMBuffer> code(NewBuffer(bytes));
        EXPECT_FALSE(VM_Verify(code.get())) << what;
        // Execution has to refuse the unit by itself, whether or not the caller verified it first.
        // The two calls together leave exactly one report.
        EXPECT_FALSE(VM_Execute("hostile", self, other, code.get(), nullptr, nullptr, nullptr)) << what;
        ASSERT_EQ(Errors().reports.size(), 1u) << what;
        EXPECT_NE(Errors().reports[0].find("VM_Execute :: Invalid code - "), std::string::npos) << what;
    }
    // A length that is not whole words.
    std::unique_ptr<VMBuffer> odd(NewBuffer({0x05, 0x00, 0x0F}));
    EXPECT_FALSE(VM_Verify(odd.get()));
    // Branching to the end of the unit is fine.
    Asm ok;
    // The target equals the length of the unit, one place further than the last word, which is how
    // a jump out of a trailing block looks.
    ok.Br(Bc::kB, "end").PushE(1).Def("end");
    EXPECT_TRUE(VM_Verify(ok.Build().get()));
}

TEST_F(VMTest, HostileStackUseIsStoppedWhileRunning) {
    // Code that passes the checks but takes one kind of slot for another, or pops more than
    // it pushed: each run stops with an error and releases what it holds.
    std::vector<std::pair<const char*, Asm>> rows;
    // The builder calls return a reference to the temporary they work on, so the rows wrap it in a
    // move; a plain pass would copy it.
    auto add = [&](const char* what, Asm a) { rows.emplace_back(what, std::move(a)); };
    add("popz of nothing", std::move(Asm().Popz(Bc::kVar)));
    // The type in the instruction disagrees with what lies on the stack. The VM has to notice this
    // from the slot itself, or it would treat the number as text to be released.
    add("popz.s of an int", std::move(Asm().PushE(1).Popz(Bc::kString)));
    add("popz.v of a string", std::move(Asm().PushS("a").PushS("b").PushS("c").Popz(Bc::kVar)));
    add("add.s.s of ints", std::move(Asm().PushE(1).PushE(2).Op(Bc::kAdd, Bc::kString, Bc::kString)));
    add("add of one value", std::move(Asm().PushS("a").Op(Bc::kAdd, Bc::kString, Bc::kString)));
    add("bt of a string", std::move(Asm().PushS("a").Br(Bc::kBt, "x").Def("x")));
    add("popenv without pushenv", std::move(Asm().PushE(1).Def("s").Br(Bc::kPopEnv, "s")));
    add("call with too few arguments", std::move(Asm().PushE(1).Call(Functions().record, 2)));
    add("call of string arguments", std::move(Asm().PushS("a").PushS("b").PushS("c").Call(Functions().record, 1)));
    // Inside the loop the top of the stack is the frame that pushenv made. Taking it for a value
    // would destroy the data popenv needs to restore self.
    add("pop of a with frame", std::move(Asm().PushE(kInstSelf).Br(Bc::kPushEnv, "p").Def("s").PopV(kInstSelf, kX, Bc::kVar).Def("p").Br(Bc::kPopEnv, "s")));
    add("ret.s of a real", std::move(Asm().PushD(1).Ret(Bc::kString)));
    add("dup.v of a string", std::move(Asm().PushS("a").PushS("b").PushS("c").Dup(Bc::kVar)));
    // Same layout as a valid indexed write, value, instance, index, but with a text where the
    // index belongs.
    add("index from a string", std::move(Asm().PushE(1).PushE(-1).PushS("i").PopVStack(kX, true, Bc::kInt)));
    add("conv.v.i of an int", std::move(Asm().PushE(1).PushE(1).PushE(1).Conv(Bc::kVar, Bc::kInt)));
    add("neg.s of a real", std::move(Asm().PushD(1).Op(Bc::kNeg, Bc::kString)));
    add("pushenv of a string", std::move(Asm().PushS("a").Br(Bc::kPushEnv, "p").Def("s").Def("p").Br(Bc::kPopEnv, "s")));
    // The script has pushed nothing, so its pops would reach below its own part of the stack, into
    // the call's frame and the caller's text.
    int32_t f = AddScript("under", std::move(Asm().Popz(Bc::kVar).Popz(Bc::kVar)));
    add("script popping its caller's frame", std::move(Asm().PushS("mine").Conv(Bc::kString, Bc::kVar).Call(f, 0)));
    for (auto& [what, code] : rows) {
        Errors() = Captured{};
        ScriptValue r{};
        EXPECT_FALSE(Run(code, &r)) << what;
        EXPECT_EQ(Errors().reports.size(), 1u) << what;
        // A failed run gives 0, so a caller that ignores the returned false does not pick up a
        // half-made value.
        EXPECT_EQ(r.val, 0) << what;
    }
}

TEST_F(VMTest, ListingLines) {
    // The hex column shows bytes in the order they are stored, so 0xC00F0005 prints as 05000fc0. A
    // branch shows its absolute target: in the popenv row, F00000 is -0x100000 words or -0x400000
    // bytes from offset 0, printed as 0xffc00000. Calls without a known function show the number.
    struct Row {
        std::vector<uint32_t> words;
        int32_t offset;
        std::string line;
    } rows[] = {
        {{0xC00F0005u}, 0, Line("00000000 : 05000fc0", "push.e", "5")},
        {{0x4125FFFFu, 0xA00186A3u}, 0, Line("00000000 : ffff2541a38601a0", "pop.v.i", "$x$")},
        {{0xC0000000u, 0, 0x3FF80000u}, 0, Line("00000000 : 000000c0000000000000f83f", "push.d", "1.500000")},
        {{0xC0030000u, 5, 0}, 0, Line("00000000 : 000003c00500000000000000", "push.l", "5")},
        {{0xC0040000u, 1}, 0, Line("00000000 : 000004c001000000", "push.b", "true")},
        {{0x12220000u}, 0, Line("00000000 : 00002212", "sle.i.i", "")},
        {{0x9F020000u}, 0, Line("00000000 : 0000029f", "popz.i", "")},
        {{0xDA020000u, 123456}, 0, Line("00000000 : 000002da40e20100", "call.i", "123456")},
        {{0xDA020000u, 99999}, 0, Line("00000000 : 000002da9f860100", "call.i", "99999")},
        {{0x01000000u}, 0, Line("00000000 : 00000001", "unknown.d.d", "")},
        {{0xBCF00000u}, 0, Line("00000000 : 0000f0bc", "popenv", "0xffc00000")},
        {{0xFF0F0007u}, 0, Line("00000000 : 07000fff", "break", "7")},
    };
    for (const Row& r : rows) {
        std::vector<uint8_t> bytes(r.words.size() * 4);
        std::memcpy(bytes.data(), r.words.data(), bytes.size());
        std::unique_ptr<VMBuffer> code(NewBuffer(bytes));
        CaptureConsole con;
        // The return value is the offset of the next instruction. Starting at 0 with a single
        // instruction, that is the size of the buffer, operands included.
        EXPECT_EQ(VM_ListInstruction(code.get(), r.offset, &con), static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(con.text, r.line);
    }
    // A branch at 0x40 two words back; a call of a registered built-in shows its name; a
    // text between quotes.
    std::vector<uint8_t> bytes(0x44, 0);
    uint32_t b = 0xB7FFFFFEu;
    std::memcpy(&bytes[0x40], &b, 4);
    std::unique_ptr<VMBuffer> code(NewBuffer(bytes));
    CaptureConsole con;
    VM_ListInstruction(code.get(), 0x40, &con);
    EXPECT_EQ(con.text, Line("00000040 : feffffb7", "b", "0x00000038"));
    Asm a;
    a.Call(Functions().record, 2).PushS("hi");
    CaptureConsole all;
    VM_ListCode(a.Build().get(), &all);
    EXPECT_NE(all.text.find("call.i    record\n"), std::string::npos) << all.text;
    EXPECT_NE(all.text.find("push.s    \"hi\"\n"), std::string::npos) << all.text;
    // An offset past the end lists nothing.
    CaptureConsole none;
    // Returning the offset unchanged means that nothing was consumed there.
    EXPECT_EQ(VM_ListInstruction(code.get(), 0x44, &none), 0x44);
    EXPECT_EQ(none.text, "");
}

TEST(VMDebug, PairsLinesAndTexts) {
    // Pairs of code offset and source offset, in rising order of code offset. A lookup gives the
    // last pair that starts at or before the offset asked for: 20 finds 16, 1000 finds 40, and 4
    // lies before the first pair, so it finds none.
    int32_t pairs[] = {8, 0, 16, 9, 40, 20};
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(pairs), reinterpret_cast<uint8_t*>(pairs) + sizeof pairs);
    std::unique_ptr<VMBuffer> debug(NewBuffer(bytes));
    EXPECT_EQ(VM_FindDebugPair(debug.get(), 4), nullptr);
    EXPECT_EQ(VM_FindDebugPair(nullptr, 4), nullptr);
    const int32_t* p = VM_FindDebugPair(debug.get(), 20);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 16);
    EXPECT_EQ(VM_FindDebugPair(debug.get(), 1000)[0], 40);
    const char* src = "a = 1;\r\nb = 2;\r\nc = \xC3\xA9;\r\n";
    int32_t at0[] = {0, 0}, atB[] = {0, 8}, atLf[] = {0, 7}, atC[] = {0, 17}, beyond[] = {0, 500};
    EXPECT_EQ(VM_GetSourceLine(nullptr, src), -1);
    EXPECT_EQ(VM_GetSourceLine(at0, src), 0);
    EXPECT_EQ(VM_GetSourceLine(atLf, src), 0);  // the line feed itself ends line 0
    EXPECT_EQ(VM_GetSourceLine(atB, src), 1);
    EXPECT_EQ(VM_GetSourceLine(atC, src), 2);
    // An offset past the text stops at its end: three line feeds have been counted by then, which
    // gives 3.
    EXPECT_EQ(VM_GetSourceLine(beyond, src), 3);
    EXPECT_STREQ(VM_GetSourceLineText(nullptr, src), "<unknown source line>");
    // The text comes without its carriage return and line feed, and the two-byte character further
    // down has to pass through unchanged.
    EXPECT_STREQ(VM_GetSourceLineText(at0, src), "a = 1;");
    EXPECT_STREQ(VM_GetSourceLineText(atB, src), "b = 2;");
    EXPECT_STREQ(VM_GetSourceLineText(atC, src), "c = \xC3\xA9;");
    std::string longLine(400, 'q');
    int32_t atLong[] = {0, 10};
    // The returned text is limited to 255 characters, so a line of 400 is cut and not written past
    // that length.
    EXPECT_EQ(std::strlen(VM_GetSourceLineText(atLong, longLine.c_str())), 255u);
}

TEST_F(VMTest, BreakpointsRunTheHookPerInstructionOfTheLine) {
    // Static, so that the hook, a lambda without captures, can reach it. For the same reason it
    // must be cleared before use.
    static std::vector<int32_t> hits;
    hits.clear();
    VM_Hooks().breakHook = [](const char*, int32_t line) { hits.push_back(line); };
    std::string name = "scr_bp";
    for (int i = 0; i < 11; ++i) VM_AddBreakpoint(name.c_str(), i == 0 ? 2 : 50 + i);
    EXPECT_EQ(VM_BreakpointCount(), 10);
    name = "changed";  // the table keeps its own copy
    const char* src = "a = 1;\nb = 2;\n";
    // Code from offset 12 on belongs to source offset 7, the start of the second line.
    int32_t pairs[] = {0, 0, 12, 7};
    std::unique_ptr<VMBuffer> debug(NewBuffer(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(pairs), reinterpret_cast<uint8_t*>(pairs) + sizeof pairs)));
    Asm a;
    a.PushE(1).PopV(kInstSelf, kA, Bc::kInt).PushE(2).PopV(kInstSelf, kB, Bc::kInt);
    auto code = a.Build();
    ASSERT_TRUE(VM_Execute("scr_bp", self, other, code.get(), nullptr, debug.get(), src));
    EXPECT_EQ(hits, (std::vector<int32_t>{1, 1}));
    // A breakpoint without a line matches code without debug pairs.
    VM_ClearBreakpoints();
    VM_AddBreakpoint("scr_bp", 0);
    hits.clear();
    ASSERT_TRUE(VM_Execute("scr_bp", self, other, code.get(), nullptr, nullptr, src));
    // Without debug pairs the unit cannot be split into lines, so each of its four instructions
    // hits.
    EXPECT_EQ(hits.size(), 4u);
    // The default hook does nothing without a tracer attached.
    VM_Hooks().breakHook = nullptr;
    ASSERT_TRUE(VM_Execute("scr_bp", self, other, code.get(), nullptr, nullptr, src));
}

// popz releases the text it drops, a text of its own or one in a value.
TEST_F(VMTest, PopzReleasesTheTextsItDrops) {
    Asm a;
    a.PushS("dropped").Popz(Bc::kString).PushS("dropped").Conv(Bc::kString, Bc::kVar).Popz(Bc::kVar).PushE(1).Popz(Bc::kInt);
    ASSERT_TRUE(Run(a, nullptr, "popz"));  // the run's stack and locals are kept from here on
    // The baseline is taken after a first run, since what that run allocates and keeps would
    // otherwise look like a leak.
    const int64_t before = MemoryManager::InUse();
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(Run(a, nullptr, "popz"));
    EXPECT_EQ(MemoryManager::InUse(), before);
}

TEST_F(VMTest, TraceLines) {
    std::string captured;
    Console_SetCapture(&captured);
    VM_SetTrace(true);
    // One script is empty and the other has code, to show that the trace names a script when it is
    // entered and not merely when it is called.
    int32_t f = AddScript("scr_t", Asm());
    Asm e;
    e.PushE(1).Exit();
    int32_t g = AddScript("scr_u", e);
    Asm a;
    a.Call(Functions().nullText, 0).Popz(Bc::kVar).Call(f, 0).Popz(Bc::kVar).Call(g, 0).Popz(Bc::kVar);
    ASSERT_TRUE(Run(a, nullptr, "obj_trace"));
    VM_SetTrace(false);
    // The capture points at a local string, so it has to be detached before the test returns.
    Console_SetCapture(nullptr);
    EXPECT_NE(captured.find("script = obj_trace\n"), std::string::npos) << captured;
    EXPECT_NE(captured.find("func call = null_text\n"), std::string::npos) << captured;
    EXPECT_NE(captured.find("script call = scr_u\n"), std::string::npos) << captured;
    EXPECT_EQ(captured.find("script call = scr_t\n"), std::string::npos) << captured;  // empty: not entered
}

TEST_F(VMTest, RandomCodeNeverHurtsTheProcess) {
    // Units of words drawn from every opcode, type and operand form (branches only forward,
    // so every run ends): each is refused, stops with an error or runs; the sanitizers watch.
    world.Add(100040, 5);
    world.Add(100041, 5);
    world.Add(100042, 5);
    // The seed is fixed, so the same units are produced each time and a failure can be repeated.
    uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // thrown away; the small remainders taken below would otherwise follow a pattern.
        return state >> 8;
    };
    // Push appears three times so that units more often have something on the stack to work with.
    // The last entry, 0x01, is an opcode the VM does not know.
    const uint32_t ops[] = {Bc::kConv, Bc::kMul, Bc::kDiv, Bc::kRem, Bc::kMod, Bc::kAdd, Bc::kSub, Bc::kAnd,
                            Bc::kOr, Bc::kXor, Bc::kNeg, Bc::kNot, Bc::kShl, Bc::kShr, Bc::kSlt, Bc::kSle,
                            Bc::kSeq, Bc::kSne, Bc::kSge, Bc::kSgt, Bc::kPop, Bc::kDup, Bc::kRet, Bc::kExit,
                            Bc::kPopz, Bc::kB, Bc::kBt, Bc::kBf, Bc::kPushEnv, Bc::kPopEnv, Bc::kPush,
                            Bc::kPush, Bc::kPush, Bc::kCall, Bc::kBreak, 0x01};
    const int32_t vars[] = {kA, kB, kC, kX};
    // The targets mix the negative special instances with object numbers; 5 has the three
    // instances added above.
    const int32_t insts[] = {-1, -2, -3, -4, -5, -6, -7, 5, 9, 40};
    int accepted = 0;
    for (int unit = 0; unit < 3000; ++unit) {
        std::vector<uint32_t> words;
        int n = 1 + static_cast<int>(next() % 24);
        for (int i = 0; i < n; ++i) {
            uint32_t op = ops[next() % (sizeof ops / sizeof ops[0])];
            uint32_t t1 = next() % 8;
            // Type 15 is the form with the value in the word itself, so 7 is traded for it to make
            // that form common.
            if (t1 == 7) t1 = 15;
            uint32_t t2 = next() % 7;
            int32_t imm = static_cast<int32_t>(next() % 5) - 2;
            if (op == Bc::kPush || op == Bc::kPop) imm = insts[next() % 10];
            if (Bc::IsBranchOp(op) && op != Bc::kBreak) {
                // The distance is 1 to 4 words forward, popenv included, so control cannot return
                // to an earlier word. It may still land in an operand or past the end, which the
                // checks must refuse.
                words.push_back(Bc::MakeBranch(op, 1 + static_cast<int32_t>(next() % 4)));
                if (op == Bc::kPopEnv && next() % 3 == 0) words.back() = Bc::kPopEnvBreakWord;
                continue;
            }
            if (op == Bc::kCall) {
                // Three calls in four get the regular int type, with 0 to 3 arguments that may or
                // may not be on the stack.
                words.push_back(Bc::Make(op, next() % 4 ? Bc::kInt : t1, 0, static_cast<int32_t>(next() % 4)));
                words.push_back(static_cast<uint32_t>(next() % 2 ? Functions().record : Functions().nullText));
                continue;
            }
            words.push_back(Bc::Make(op, t1, t2, imm));
            if (Bc::HasOperand(op)) {
                uint32_t size = Bc::OperandSize(t1);
                if (t1 == Bc::kVar) {
                    uint32_t ref = static_cast<uint32_t>(vars[next() % 4]);
                    // The flags are drawn independently, so the reference may disagree with what
                    // the instruction and the stack offer.
                    if (next() % 2) ref |= Bc::kVarInstImmediate;
                    if (next() % 2) ref |= Bc::kVarNoIndex;
                    if (next() % 4 == 0) ref |= Bc::kVarInstIdOffset;
                    words.push_back(ref);
                } else if (t1 == Bc::kString) {
                    words.push_back(static_cast<uint32_t>(Code_String_Intern(next() % 2 ? "ab" : "")));
                } else {
                    // Type 15 has size 0 and adds no word here. Zeros are mixed in because random
                    // words alone would rarely produce them.
                    for (uint32_t k = 0; k < size / 4; ++k) words.push_back(next() % 3 == 0 ? 0 : next());
                }
            }
        }
        if (next() % 8 == 0) words.pop_back();  // now and then an operand cut short
        std::vector<uint8_t> bytes(words.size() * 4);
        // Cutting a word from a unit of one leaves it empty, and copying from or to a null pointer
        // is undefined even for zero bytes.
        if (!bytes.empty()) std::memcpy(bytes.data(), words.data(), bytes.size());
        std::unique_ptr<VMBuffer> code(NewBuffer(bytes));
        Errors() = Captured{};
        ScriptValue r{};
        bool ok = VM_Execute("random", self, other, code.get(), &r, nullptr, nullptr);
        // The buffer remembers the outcome of the checks, with 1 for a unit that passed them,
        // whether or not it later stopped with an error.
        if (code->verified == 1) ++accepted;
        if (!ok) EXPECT_EQ(Errors().reports.size(), 1u);
        ScriptValue_Free(&r);
        // The argument count must be back at 0 after each unit, even one that was abandoned inside
        // a call.
        EXPECT_EQ(g_ArgumentCount, 0);
    }
    EXPECT_GT(accepted, 100);  // the mix reaches the loop, not only the checks
}
