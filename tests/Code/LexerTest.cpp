/*
 * Feeds short texts to the lexer and the resolver and compares the tokens with written-down lists.
 * The first tests go through Lexed, which turns a whole token list, or the pending error, into one
 * string. The later ones run Code_Lex and then Code_Resolve on the same CCode and look at single
 * tokens by index. The caller frees both lists, after a failure too, and may then use them for the
 * next text.
 */
#include "CompilerSupport.h"

using test::Compiler;

namespace {
// Kinds of the tokens of src, with the text of identifiers, numbers and strings.
std::string Lexed(const char* src) {
    CCode c(src, false);
    TokenList t;
    std::string s;
    if (!Code_Lex(&c, &t)) {
        s = std::string("ERR: ") + Code_Error_PendingText();
    } else {
        for (int i = 0; i < t.count; ++i) {
            const Token& k = t.tokens[i];
            if (i) s += " ";
            // Kinds 0 to 2 are told apart by their text as well, the rest by the number alone.
            // x=.5 becomes "0:x 101 1:.5 -2", with -2 closing the list.
            s += std::to_string(k.kind);
            if (k.kind >= 0 && k.kind <= 2) s += std::string(":") + k.text;
        }
    }
    Code_FreeTokens(&t);
    return s;
}
}  // namespace

TEST_F(Compiler, LexerTokenTable) {
    struct Case {
        const char* src;
        const char* tokens;
    } cases[] = {
        {"", "-2"},
        {"a// note\nb", "0:a 0:b -2"},
        {"a // last line", "0:a -2"},
        {"x=.5", "0:x 101 1:.5 -2"},
        {"$FFg", "1:$FF 0:g -2"},
        {"1.2.3", "1:1.2 1:.3 -2"},
        {"a<>b a=<b a< >b", "0:a 207 0:b 0:a 101 204 0:b 0:a 204 209 0:b -2"},
        {"a/*/b", "0:a 0:b -2"},
        {"a/*x*/b", "0:a 0:b -2"},
        {"'abc' \"abc\" \"it's\"", "2:abc 2:abc 2:it's -2"},
        {"BEGIN If begin end div mod xor", "0:BEGIN 0:If 11 12 214 215 216 -2"},
        {"a\xE9" "b", "0:a 0:b -2"},
        {":= += -= *= /= |= &= ^= && || ! != == <= >= << >> ^^ ~ % & | ^",
         "101 102 103 104 105 114 115 116 201 202 203 207 206 205 208 221 222 216 220 215 218 217 219 -2"},
        {"globalvar var globalvars", "30 29 0:globalvars -2"},
        {"'open", "2:open   -2"},  // the rest and two of the three pad spaces,
    };
    for (const Case& c : cases) EXPECT_EQ(Lexed(c.src), c.tokens) << c.src;
}

TEST_F(Compiler, LexerErrors) {
    EXPECT_EQ(Lexed("a = #"), "ERR: Error in code at line 1:\n   a = #\n\nat position 5: Unexpected symbol.");
    for (const char* s : {"?", "@", "\\", "`"})
        EXPECT_NE(Lexed(s).find("Unexpected symbol."), std::string::npos) << s;
    // A word may have 511 bytes; one more is refused instead of overrunning the buffer.
    std::string ok(511, 'w'), bad(100000, 'w');
    EXPECT_EQ(Lexed(ok.c_str()), "0:" + ok + " -2");
    std::string src = "a = 1\n  " + bad;
    // The position counts from the start of its own line: after two spaces the word begins at 3.
    EXPECT_NE(Lexed(src.c_str()).find("at position 3: Identifier too long."), std::string::npos);
}

TEST_F(Compiler, NumbersDigitByDigit) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"0.3", 3 * 0.1}, {"$ff", 255}, {"$", 0}, {"$10", 16}, {"12", 12}, {".5", 0.5}, {"1.25", 1.25},
    };
    // Compared exactly: the digits are added up as 3 * 0.1, which is not the double nearest to
    // 0.3.
    for (const Case& c : cases) EXPECT_EQ(Code_NumberValue(c.text), c.value) << c.text;
    EXPECT_EQ(Code_NumberValue("0.3"), 0.30000000000000004);
}

TEST_F(Compiler, ResolutionOfNames) {
    CCode c("a = c_red + obj_ball + greeting + f(x, fps) + C_RED", false);
    TokenList t;
    ResolvedTokenList r;
    ASSERT_TRUE(Code_Lex(&c, &t));
    ASSERT_TRUE(Code_Resolve(&c, &t, &r));
    ASSERT_EQ(r.count, t.count);
    EXPECT_EQ(r.tokens[0].kind, TOK_VARIABLE);
    EXPECT_EQ(r.tokens[0].index, Code_Variable_FindOrAdd("a"));
    EXPECT_EQ(r.tokens[2].kind, TOK_CONSTANT);
    EXPECT_EQ(r.tokens[2].value.val, 255);
    EXPECT_EQ(r.tokens[4].value.val, 3);
    EXPECT_STREQ(r.tokens[6].value.str, "hi");
    EXPECT_EQ(r.tokens[8].kind, TOK_FUNCTION);
    EXPECT_EQ(r.tokens[10].index, Variable_BuiltIn_Find("x"));
    EXPECT_EQ(r.tokens[12].index, Variable_BuiltIn_Find("fps"));
    EXPECT_EQ(r.tokens[15].kind, TOK_VARIABLE);  // names are case-sensitive
    // A token's position is an offset from zero, 46 for C_RED, while the error texts count from
    // one.
    EXPECT_EQ(r.tokens[15].position, 46);
    Code_FreeTokens(&t);
    Code_FreeTokens(&r);

    CCode bad("x = 1\ny = nosuch(2)", false);
    ASSERT_TRUE(Code_Lex(&bad, &t));
    EXPECT_FALSE(Code_Resolve(&bad, &t, &r));
    EXPECT_STREQ(Code_Error_PendingText(),
                 "Error in code at line 2:\n   y = nosuch(2)\n\nat position 5: Unknown function or script: nosuch");
    Code_FreeTokens(&t);
    Code_FreeTokens(&r);
}

// A name used again in one text resolves as it did the first time, each text constant owning
// its block; the next text asks afresh, so a name that became a constant in between is one.
TEST_F(Compiler, RepeatedNamesResolveAlikeAndTheNextTextAsksAfresh) {
    CCode c("a = obj_ball + a + greeting + obj_ball + greeting + a", false);
    TokenList t;
    ResolvedTokenList r;
    ASSERT_TRUE(Code_Lex(&c, &t));
    ASSERT_TRUE(Code_Resolve(&c, &t, &r));
    for (int i : {4, 12}) {
        EXPECT_EQ(r.tokens[i].kind, TOK_VARIABLE);
        EXPECT_EQ(r.tokens[i].index, r.tokens[0].index);
    }
    for (int i : {2, 8}) {
        EXPECT_EQ(r.tokens[i].kind, TOK_CONSTANT);
        EXPECT_EQ(r.tokens[i].value.kind, VALUE_REAL);
        EXPECT_EQ(r.tokens[i].value.val, 3);
    }
    EXPECT_STREQ(r.tokens[6].value.str, "hi");
    EXPECT_STREQ(r.tokens[10].value.str, "hi");
    EXPECT_NE(r.tokens[6].value.str, r.tokens[10].value.str);
    Code_FreeTokens(&t);
    Code_FreeTokens(&r);

    // Static, so the lambda can read it without a capture and the test can switch it between two
    // texts.
    static bool late = false;
    Code_SetIdentifierResolver([](const char* name, ScriptValue* v) {
        if (late && !std::strcmp(name, "later")) {
            v->kind = VALUE_REAL;
            v->val = 7;
            return true;
        }
        return test::Resolver(name, v);
    });
    // Here later is no constant yet, so it stays a variable. Once late is true the resolver gives
    // 7 and the compiler folds 7 + 7 to 14.
    EXPECT_EQ(Compiled("b = later + later"), "{ (=101 b@-6 (210 later@-6 later@-6)) }");
    late = true;
    EXPECT_EQ(Compiled("b = later + later"), "{ (=101 b@-6 14) }");
    // The resolver stays set from one text to the next, so the usual one is put back.
    Code_SetIdentifierResolver(test::Resolver);
}
