// The first two phases of the run-time compiler: source text to tokens, and tokens to
// resolved tokens that know what each name stands for.
#pragma once
#include <cstdint>

#include "Files/Code/ScriptValue.h"

class CCode;

// Token kinds; the operator and statement kinds are also the codes of the code tree and of
// the bytecode generator.
enum : int32_t {
    TOK_BAD = -1,
    TOK_END = -2,
    TOK_IDENT = 0,
    TOK_NUMBER = 1,
    TOK_STRING = 2,
    TOK_CONSTANT = 5,
    TOK_FUNCTION = 6,
    TOK_VARIABLE = 7,
    TOK_BEGIN = 11,
    TOK_END_BLOCK = 12,
    TOK_IF = 13,
    TOK_THEN = 14,
    TOK_ELSE = 15,
    TOK_WHILE = 16,
    TOK_DO = 17,
    TOK_FOR = 18,
    TOK_UNTIL = 19,
    TOK_REPEAT = 20,
    TOK_EXIT = 21,
    TOK_BREAK = 22,
    TOK_CONTINUE = 23,
    TOK_WITH = 24,
    TOK_RETURN = 25,
    TOK_SWITCH = 26,
    TOK_CASE = 27,
    TOK_DEFAULT = 28,
    TOK_VAR = 29,
    TOK_GLOBALVAR = 30,
    TOK_ASSIGN = 101,
    TOK_ASSIGN_PLUS = 102,
    TOK_ASSIGN_MINUS = 103,
    TOK_ASSIGN_TIMES = 104,
    TOK_ASSIGN_DIVIDE = 105,
    TOK_OPEN = 106,
    TOK_CLOSE = 107,
    TOK_SEMICOLON = 108,
    TOK_COMMA = 109,
    TOK_OPEN_INDEX = 110,
    TOK_CLOSE_INDEX = 111,
    TOK_DOT = 112,
    TOK_COLON = 113,
    TOK_ASSIGN_OR = 114,
    TOK_ASSIGN_AND = 115,
    TOK_ASSIGN_XOR = 116,
    TOK_AND = 201,
    TOK_OR = 202,
    TOK_NOT = 203,
    TOK_LESS = 204,
    TOK_LESS_EQUAL = 205,
    TOK_EQUAL = 206,
    TOK_NOT_EQUAL = 207,
    TOK_GREATER_EQUAL = 208,
    TOK_GREATER = 209,
    TOK_PLUS = 210,
    TOK_MINUS = 211,
    TOK_TIMES = 212,
    TOK_DIVIDE = 213,
    TOK_DIV = 214,
    TOK_MOD = 215,
    TOK_XOR = 216,
    TOK_BIT_OR = 217,
    TOK_BIT_AND = 218,
    TOK_BIT_XOR = 219,
    TOK_BIT_NOT = 220,
    TOK_SHIFT_LEFT = 221,
    TOK_SHIFT_RIGHT = 222,
};

// Words are collected in a buffer of this size; a longer word is a compile error.
constexpr int kMaxWordLength = 511;

struct Token {
    int32_t kind;
    int32_t length;  // of the text
    char* text;  // owned by the list; only names, numbers and strings have one
    int32_t position;
    int64_t textOffset;  // where the text lies in the list's text block while lexing
};

// The texts of all tokens live in one block of the list, so that lexing costs one
// allocation per growth rather than one per token.
struct TokenList {
    int32_t count = 0;
    int32_t capacity = 0;
    Token* tokens = nullptr;
    char* texts = nullptr;
    int64_t textsUsed = 0;
    int64_t textsCapacity = 0;
    bool textsMoved = false;  // the block moved while lexing, leaving earlier texts behind
};

struct ResolvedToken {
    int32_t kind;
    int32_t index;  // function index (kind 6) or variable id (kind 7)
    ScriptValue value;
    int32_t position;
};

struct ResolvedTokenList {
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t texts = 0;  // tokens holding a text block
    ResolvedToken* tokens = nullptr;
};

// Both reuse the blocks the list already holds.
bool Code_Lex(CCode* code, TokenList* out);
bool Code_Resolve(CCode* code, const TokenList* tokens, ResolvedTokenList* out);
// Frees the tokens' texts and empties the list, keeping its block for the next resolution.
void Code_ClearTokens(ResolvedTokenList* list);
void Code_FreeTokens(TokenList* list);
void Code_FreeTokens(ResolvedTokenList* list);
// The real of a number token's text, digit by digit in double precision.
double Code_NumberValue(const char* text);

// Identifier resolution of bare names (resources and constants). The constants module sets
// the resolver; without one every bare name is a variable.
using IdentifierResolver = bool (*)(const char* name, ScriptValue* value);
void Code_SetIdentifierResolver(IdentifierResolver resolver);
