// Shared helpers of the compiler tests: a tree printer, a constants stand-in and a fixture
// that registers a few functions.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Lex.h"
#include "Files/Code/Code_Parse.h"
#include "Files/Code/Code_PostPass.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Variable/Variable_BuiltIn.h"

namespace test {

// Seventeen significant digits tell any two different doubles apart, and negative zero prints as
// "-0", so expected texts can pin exact values.
inline std::string Num(double d) {
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", d);
    return b;
}

// Compact text of a tree: constants as numbers or "text", f(args) for calls,
// [name inst idx..] for variables, name@scope for simple variables, (op a b) for operators,
// {..} for blocks, (kind children..) for statements.
inline std::string Tree(const CodeNode* n) {
    std::string s;
    // Prints the children from index from onwards, each with a leading space, and gives an empty
    // string when there are none. It calls Tree again for each child, so nesting follows the depth
    // of the tree.
    auto kids = [&](int from) {
        std::string k;
        for (int i = from; i < n->childCount; ++i) k += " " + Tree(&n->children[i]);
        return k;
    };
    switch (n->kind) {
        case NODE_PROGRAM_EMPTY: return "<empty>";
        case NODE_EMPTY: return ";";
        case NODE_CONSTANT:
            // Goes through ScriptValue_Text because an empty string value may have a null str,
            // which std::string must not be given.
            if (n->constant.kind == VALUE_STRING) return "\"" + std::string(ScriptValue_Text(&n->constant)) + "\"";
            return Num(n->constant.val);
        case NODE_FUNCTION: {
            // Stays "?" if the lookup does not fill in a name.
            const char* name = "?";
            Code_Function_GetInfo(n->value, &name, nullptr, nullptr);
            std::string a;
            for (int i = 0; i < n->childCount; ++i) a += (i ? "," : "") + Tree(&n->children[i]);
            return std::string(name) + "(" + a + ")";
        }
        // The first child is the instance and the rest are indices: a[2] on a declared local
        // prints as [a -7 2].
        case NODE_VARIABLE: return "[" + std::string(Code_Variable_GetName(n->value)) + kids(0) + "]";
        case NODE_SIMPLE_VARIABLE: return std::string(Code_Variable_GetName(n->value)) + "@" + std::to_string(n->scope);
        case NODE_BLOCK: return "{" + kids(0) + " }";
        case NODE_UNARY: return "(u" + std::to_string(n->value) + kids(0) + ")";
        case NODE_BINARY: return "(" + std::to_string(n->value) + kids(0) + ")";
        case NODE_ASSIGN: return "(=" + std::to_string(n->value) + kids(0) + ")";
        case NODE_VAR:
        // The children carry variable ids in value, so their names are looked up directly instead
        // of printing them as trees.
        case NODE_GLOBALVAR: {
            std::string k = n->kind == NODE_VAR ? "(var" : "(globalvar";
            for (int i = 0; i < n->childCount; ++i) k += std::string(" ") + Code_Variable_GetName(n->children[i].value);
            return k + ")";
        }
        // Other statements show their kind as a bare number, so renumbering the node kinds changes
        // the expected texts in the tests.
        default: return "(" + std::to_string(n->kind) + kids(0) + ")";
    }
}

// Returns true and fills v when the name is a known constant. For other names it returns false and
// leaves v alone, and a name such as b then ends up as a variable in the tree.
inline bool Resolver(const char* name, ScriptValue* v) {
    struct Named {
        const char* name;
        double value;
    } codes[] = {{"self", -1}, {"other", -2}, {"global", -5}};
    // These values become instance scopes: self.a prints as a@-1 and global.c as c@-5.
    for (const Named& n : codes) {
        if (!std::strcmp(name, n.name)) {
            v->kind = VALUE_REAL;
            v->val = n.value;
            return true;
        }
    }
    if (!std::strcmp(name, "c_red")) {
        v->kind = VALUE_REAL;
        v->val = 255;
        return true;
    }
    if (!std::strcmp(name, "obj_ball")) {
        v->kind = VALUE_REAL;
        v->val = 3;
        return true;
    }
    if (!std::strcmp(name, "greeting")) {
        ScriptValue_SetString(v, "hi");
        return true;
    }
    return false;
}

// Leaves its result argument untouched, so calls compile and run without side effects.
inline void Nop(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) {}

// Registers functions and variables once per suite and resets the compile state before each test.
// Derived fixtures that override SetUp should call this one first.
class Compiler : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The registry is global and outlives a suite, so the guard keeps a second suite from
        // adding the names again. The -1 lets f take a varying number of arguments: the tests call
        // it with one, two and three.
        if (Code_Function_Count() == 0) {
            Code_Function_Add("f", Nop, -1);
            Code_Function_Add("two", Nop, 2);
            Code_Function_Add("none", Nop, 0);
        }
        if (Variable_BuiltIn_Find("x") < 0) {
            Variable_BuiltIn_Add("x", nullptr, nullptr, 1);
            Variable_BuiltIn_Add("fps", nullptr, nullptr, 0);
        }
        Code_SetIdentifierResolver(Resolver);
        // Both options off: errors open no dialog, and ordinary errors are not turned into fatal
        // ones.
        Code_Error_SetOptions(false, false);
    }
    void SetUp() override {
        Code_SetBytecodeMode(true);
        Code_Error_Reset();
    }
    // Source to tree after the whole compile chain; "ERR: <pending text>" on failure.
    static std::string Compiled(const char* src, bool expression = false) {
        CCode c(src, expression);
        if (!c.Compile("t")) return std::string("ERR: ") + Code_Error_PendingText();
        return Tree(c.Root());
    }
    // Source to tree straight from the parser (no post-pass).
    static std::string Parsed(const char* src, bool expression = false) {
        CCode c(src, expression);
        TokenList t;
        ResolvedTokenList r;
        CodeNode root{};
        std::string out;
        // The chain stops at the first stage that fails, so the pending text belongs to that
        // stage.
        if (Code_Lex(&c, &t) && Code_Resolve(&c, &t, &r) &&
            (expression ? Code_ParseExpression(&c, &r, &root) : Code_ParseProgram(&c, &r, &root)))
            out = Tree(&root);
        else
            out = std::string("ERR: ") + Code_Error_PendingText();
        // Runs on success and failure alike. The text in out is already built, and root was zeroed
        // at its declaration, so an early failure frees an empty tree.
        CodeNode_Free(&root);
        Code_FreeTokens(&t);
        Code_FreeTokens(&r);
        return out;
    }
};

}  // namespace test
