// The code tree that the parser builds and the post-pass, the tree executor and the bytecode
// generator read.
#pragma once
#include <cstdint>

#include "Files/Code/ScriptValue.h"

// Node kinds (operator and statement codes are the token kinds of the lexer).
enum : int32_t {
    NODE_PROGRAM_EMPTY = -2,
    NODE_EMPTY = -1,
    NODE_CONSTANT = 5,
    NODE_FUNCTION = 6,
    NODE_VARIABLE = 7,
    NODE_SIMPLE_VARIABLE = 8,
    NODE_IF = 13,
    NODE_WHILE = 16,
    NODE_DO = 17,
    NODE_FOR = 18,
    NODE_REPEAT = 20,
    NODE_EXIT = 21,
    NODE_BREAK = 22,
    NODE_CONTINUE = 23,
    NODE_WITH = 24,
    NODE_RETURN = 25,
    NODE_SWITCH = 26,
    NODE_CASE = 27,
    NODE_DEFAULT = 28,
    NODE_VAR = 29,
    NODE_GLOBALVAR = 30,
    NODE_CASE_CONSTANT = 31,
    NODE_ASSIGN = 101,
    NODE_BLOCK = 1000,
    NODE_UNARY = 1010,
    NODE_BINARY = 1011,
    // A long chain of one precedence level (a + b - c + ...), kept flat so that its length
    // is no nesting: children[0] is the start (itself a binary tree of the chain's first
    // links), every further child a NODE_CHAIN_LINK whose value is the operator and whose one
    // child the operand, applied from left to right.
    NODE_CHAIN = 1012,
    NODE_CHAIN_LINK = 1013,
};

struct NumProgram;

struct CodeNode {
    int32_t kind;
    int32_t value;     // operator code, function index or variable id
    int32_t scope;     // instance code of a simple variable
    int32_t position;  // byte offset in the source
    ScriptValue constant;
    CodeNode* children;  // childCount records, one after the other (owned)
    int32_t childCount;
    // The tree executor's note of the shape of the node's operands, made the first time it runs
    // the node (the children of a finished tree never change); zero in a new node: not looked at.
    int32_t form;
    // The tree executor's memo of what the node last resolved to (a variable's node, the
    // script a call names), valid while memoStamp is the stamp or key it was found under
    // (the running locals', a list's, the script table's epoch); zero in a new node.
    uint64_t memoStamp;
    void* memo;
    // The flat form of the number expression this node is the root of (made once the tree is
    // finished, in its arena), or null.
    const NumProgram* numbers;
};

// Frees every constant string and children array below and in node; the record itself is
// freed only when freeRoot is set (it must then come from CodeNode_New). Deep trees are
// freed without deep native recursion.
void CodeNode_Free(CodeNode* node, bool freeRoot = false);
CodeNode* CodeNode_New();
// dst (holding nothing) becomes a deep copy of src.
void CodeNode_Copy(CodeNode* dst, const CodeNode* src);
// Frees the children and the constant's string; kind -1, no children, the given position.
void CodeNode_Reset(CodeNode* node, int32_t position);
// The records a children array of count children holds (at least count). Arrays made
// outside CodeNode_AddChild and CodeNode_Copy must have this size too, so that a later
// CodeNode_AddChild knows the room.
int32_t ChildCapacity(int32_t count);
// Appends a reset child and answers it (null when memory ran out). Pointers to earlier
// children stay valid only until the next append.
CodeNode* CodeNode_AddChild(CodeNode* node, int32_t position);

// The memory of one compiled tree: children arrays and constant texts are carved from a few
// large blocks and released together, so that building a tree costs a handful of allocations
// instead of one or two per node. Nodes in an arena are never freed one by one: dropping a
// subtree just forgets it. A children array holds the power of two at or above its count
// (two at least).
class CodeArena {
public:
    CodeArena() = default;
    ~CodeArena() { Release(); }
    CodeArena(const CodeArena&) = delete;
    CodeArena& operator=(const CodeArena&) = delete;

    // The first block is sized for a source of this many bytes.
    void Reserve(int64_t sourceLength);
    void* Alloc(int64_t bytes);
    char* StrDup(const char* text);
    // Appends a reset child to node (whose children live here) and answers it; null when
    // memory ran out. Pointers to earlier children stay valid only until the next append.
    CodeNode* AddChild(CodeNode* node, int32_t position) {
        const int32_t count = node->childCount;
        // Arrays hold a power of two of records, two at least (most nodes have one or two
        // children): full when the count is such a power.
        if ((!node->children || (count >= 2 && (count & (count - 1)) == 0)) && !GrowChildren(node)) return nullptr;
        CodeNode* c = &node->children[node->childCount++];
        *c = CodeNode{};
        c->kind = NODE_EMPTY;
        c->position = position;
        return c;
    }
    void Release();

private:
    struct Block {
        Block* next;
        int64_t size;  // usable bytes after the header
    };
    static Block* spare_;
    Block* head_ = nullptr;  // the block being carved
    char* top_ = nullptr;
    char* end_ = nullptr;
    bool Grow(int64_t bytes);
    bool GrowChildren(CodeNode* node);
};
