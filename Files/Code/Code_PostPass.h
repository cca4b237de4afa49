// The post-pass over a finished tree (locals, simple variables, constant folding) and the
// operator routines that folding and the tree executor share.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Tree.h"
#include "Files/Code/ScriptValue.h"

class CCode;

// A code unit may declare at most this many locals; more is a compile error.
constexpr int32_t kMaxLocalNames = 10000;
// A string made by + or * (folded, or at run time on either executor) may not be longer
// than this many bytes.
constexpr int64_t kMaxRepeatedString = 16 * 1024 * 1024;

// root's tree lives in arena (see Code_ParseProgram).
bool Code_PostPass(CCode* code, CodeNode* root, CodeArena* arena);
// The result replaces the operand / the left operand; false after reporting an error.
bool Code_ApplyUnary(CCode* code, int32_t position, int32_t op, ScriptValue* operand);
bool Code_ApplyBinary(CCode* code, int32_t position, int32_t op, ScriptValue* left, ScriptValue* right);
