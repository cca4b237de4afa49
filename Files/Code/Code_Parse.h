// The recursive-descent parser over resolved tokens.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Lex.h"
#include "Files/Code/Code_Tree.h"

class CCode;

// Nesting bounds: parsing deeper than kMaxParseDepth (blocks, statements, parentheses,
// calls, indices, unary operators) or building a tree higher than kMaxTreeHeight (long
// operator chains included) is the compile error "Code is nested too deeply.", so that no
// later walk of the tree can exhaust the native stack.
constexpr int32_t kMaxParseDepth = 512;
constexpr int32_t kMaxTreeHeight = 1024;
// Past this many operators one chain of a precedence level continues flat (NODE_CHAIN), so
// a chain of any length compiles; shorter chains stay binary trees.
constexpr int32_t kChainFlatAfter = 64;

// With an arena the tree's arrays and texts are carved from it (root's own record is the
// caller's); without one the tree is the caller's to free with CodeNode_Free.
bool Code_ParseProgram(CCode* code, const ResolvedTokenList* tokens, CodeNode* root, CodeArena* arena = nullptr);
bool Code_ParseExpression(CCode* code, const ResolvedTokenList* tokens, CodeNode* root, CodeArena* arena = nullptr);
// The height of a tree (a lone node is 1), computed without recursion; when it exceeds
// limit the answer stops at limit + 1 and *deepest receives a node position at that depth.
int32_t CodeNode_Height(const CodeNode* root, int32_t limit, int32_t* deepest);
