/*
 * Builds a code tree from a list of resolved tokens. Statements are read by recursive descent and
 * binary operators by precedence climbing, both writing into a node the caller supplies, with
 * children taken from a CodeArena. The two entry points share Parse, which clears the pending
 * error, runs a Parser over the tokens and then bounds the height of the tree; without an arena it
 * parses into a scratch one and copies the result out. The parsing methods share one cursor and
 * one depth count. A failure reports a compile error and returns false, which the callers pass up.
 */
#include "Files/Code/Code_Parse.h"

#include <cstring>
#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Platform/MemoryManager.h"

namespace {
// Also reported when AddChild gives no node, so the two failures look alike to the script's
// author.
const char kTooDeep[] = "Code is nested too deeply.";

// Each parsing method starts with the cursor on the first token of its construct and, on success,
// leaves it on the first token behind it. After a false return the node may be half filled and
// must not be used.
class Parser {
public:
    // The parser only points into the token list, so the list must outlive it. For an empty list
    // both pointers rest on kNoTokens, and Next can then never move.
    Parser(CCode* code, const ResolvedTokenList* tokens, CodeArena* arena)
        : code_(code), arena_(arena), cur_(tokens->count > 0 ? tokens->tokens : &kNoTokens),
          last_(tokens->count > 0 ? tokens->tokens + tokens->count - 1 : &kNoTokens) {}

    bool Program(CodeNode* root);
    bool Expression(CodeNode* out) { return Level(out, 1); }
    bool AtEnd() const { return Kind() == TOK_END; }

private:
    // The cursor stays on the last token (the end token) once there.
    const ResolvedToken& Cur() const { return *cur_; }
    int32_t Kind() const { return cur_->kind; }
    int32_t Pos() const { return cur_->position; }
    void Next() {
        if (cur_ < last_) ++cur_;
    }
    // With no tokens at all the parser sees the end at position 0.
    static constexpr ResolvedToken kNoTokens{TOK_END, 0, {}, 0};
    // Returns false so that a caller can report and leave in a single return.
    bool Fail(int32_t position, const char* message) {
        Code_Error_Compile(code_, position, message);
        return false;
    }
    // Every cycle of the recursion passes through Primary or Statement, and both call this first,
    // so the count bounds the native stack. A failed call leaves the count raised, which does no
    // harm because the whole parse ends with it.
    bool Enter() {
        if (++depth_ > kMaxParseDepth) return Fail(Pos(), kTooDeep);
        return true;
    }
    // Gives the level back on every way out of the method. It is created only after Enter has
    // succeeded.
    struct Scope {
        Parser* p;
        ~Scope() { --p->depth_; }
    };

    bool Level(CodeNode* out, int level);
    bool Access(CodeNode* out);
    bool Primary(CodeNode* out);
    bool Call(CodeNode* out);
    bool VariableRef(CodeNode* out);
    bool Statement(CodeNode* out, bool skipSemicolons = true);
    bool StatementList(CodeNode* out, const char* endMessage);
    bool Assignment(CodeNode* out);

    bool NestAsFirstChild(CodeNode* out, int32_t kind, int32_t value, int32_t start);
    CodeNode* AddChild(CodeNode* node, int32_t position) { return arena_->AddChild(node, position); }

    CCode* code_;
    CodeArena* arena_;
    const ResolvedToken* cur_;
    const ResolvedToken* last_;
    int32_t depth_ = 0;
};

// The precedence level of a binary operator token: 1 (loosest) to 6 (tightest), 0 for none.
struct LevelTable {
    // Indexed by token kind, up to the highest operator kind. Kinds not named in the constructor
    // stay 0 and so end an expression.
    uint8_t level[TOK_SHIFT_RIGHT + 1] = {};
    constexpr LevelTable() {
        // These three share a level and group from the left: a or b and c is read as (a or b) and
        // c.
        for (int32_t k : {TOK_AND, TOK_OR, TOK_XOR}) level[k] = 1;
        // Inside an expression a single = compares. Assignment takes its own operator before it
        // parses the value, so a = b = c assigns to a the result of comparing b with c.
        for (int32_t k : {TOK_ASSIGN, TOK_EQUAL, TOK_LESS, TOK_LESS_EQUAL, TOK_NOT_EQUAL, TOK_GREATER_EQUAL, TOK_GREATER})
            level[k] = 2;
        for (int32_t k : {TOK_BIT_OR, TOK_BIT_AND, TOK_BIT_XOR}) level[k] = 3;
        for (int32_t k : {TOK_SHIFT_LEFT, TOK_SHIFT_RIGHT}) level[k] = 4;
        for (int32_t k : {TOK_PLUS, TOK_MINUS}) level[k] = 5;
        for (int32_t k : {TOK_TIMES, TOK_DIVIDE, TOK_DIV, TOK_MOD}) level[k] = 6;
    }
};
constexpr LevelTable kLevels{};
// The range check is needed because TOK_BAD and TOK_END are negative and would index before the
// table.
inline int LevelOf(int32_t k) { return (k >= 0 && k <= TOK_SHIFT_RIGHT) ? kLevels.level[k] : 0; }

bool IsAssignOperator(int32_t k) {
    return k == TOK_ASSIGN || k == TOK_ASSIGN_PLUS || k == TOK_ASSIGN_MINUS || k == TOK_ASSIGN_TIMES ||
           k == TOK_ASSIGN_DIVIDE || k == TOK_ASSIGN_OR || k == TOK_ASSIGN_AND || k == TOK_ASSIGN_XOR;
}

// The tree lives in the arena: a node is emptied by forgetting what it held.
void ResetNode(CodeNode* node, int32_t position) {
    // Child pointers are dropped without being freed, so this suits only nodes whose children
    // belong to an arena.
    std::memset(node, 0, sizeof *node);
    node->kind = NODE_EMPTY;
    node->position = position;
}

// A shallow move: the children change owner and the source is emptied, so no two nodes share them.
// Without the check for equal pointers, a move onto itself would erase the node.
void MoveNode(CodeNode* dst, CodeNode* src) {
    if (dst == src) return;
    *dst = *src;
    ResetNode(src, 0);
}

// What out holds becomes the first child of out, which becomes a node of the kind and value
// given; false when memory ran out.
bool Parser::NestAsFirstChild(CodeNode* out, int32_t kind, int32_t value, int32_t start) {
    // The old content waits in a local because out must be empty before it can take a new first
    // child. The address of out stays the same, which matters because the callers go on filling
    // it.
    CodeNode first;
    MoveNode(&first, out);
    ResetNode(out, start);
    out->kind = kind;
    out->value = value;
    CodeNode* f = AddChild(out, start);
    if (!f) return false;
    MoveNode(f, &first);
    return true;
}
// Levels 1 (loosest) to 6 (tightest) over an operand of Access, by precedence climbing: all
// levels of one operand start at its first token, so after the operand come the operators of
// the levels from level up, tighter before looser (a tighter one after a looser one belongs
// to that one's right operand, parsed one level tighter). The tree is the one a descent
// level by level builds, and a run of one level's operators counts its links the same way.
bool Parser::Level(CodeNode* out, int level) {
    const int32_t start = Pos();
    if (!Access(out)) return false;
    int runLevel = 0;
    int32_t links = 0;
    // For 1 + 2 * 3 the + (level 5) parses its right operand at level 6, which takes 2 * 3 whole.
    // For 2 * 3 + 1 the product is already in out when the + arrives and becomes its left operand.
    for (int lev; (lev = LevelOf(Kind())) >= level && lev > 0;) {
        if (lev != runLevel) {
            runLevel = lev;
            links = 0;
        }
        const int32_t op = Kind();
        Next();
        CodeNode* r = nullptr;
        // Each nested binary node makes the tree one level taller. Past kChainFlatAfter operators
        // in one run, what is built so far becomes the first child of a chain node, and each
        // further operator adds a sibling link holding the operator and its right operand, so the
        // height stops growing.
        if (++links > kChainFlatAfter) {
            if (out->kind != NODE_CHAIN && !NestAsFirstChild(out, NODE_CHAIN, 0, start)) return Fail(Pos(), kTooDeep);
            CodeNode* link = AddChild(out, start);
            if (!link) return Fail(Pos(), kTooDeep);
            link->kind = NODE_CHAIN_LINK;
            link->value = op;
            r = AddChild(link, Pos());
        } else {
            // Wrapping what is already there groups from the left: a - b - c first becomes (a -
            // b), then that node is the first child of the second minus.
            if (!NestAsFirstChild(out, NODE_BINARY, op, start)) return Fail(Pos(), kTooDeep);
            r = AddChild(out, Pos());
        }
        if (!r) return Fail(Pos(), kTooDeep);
        // The right operand starts one level tighter, so an operator of the same level is left to
        // this loop. Nothing is tighter than level 6, so there a bare operand is read.
        if (lev == 6 ? !Access(r) : !Level(r, lev + 1)) return false;
    }
    return true;
}

// Reads an operand and any dots behind it. In a.b.c, a becomes the instance of b, and that node
// becomes the instance of c, so the last name ends up on top.
bool Parser::Access(CodeNode* out) {
    if (!Primary(out)) return false;
    while (Kind() == TOK_DOT) {
        Next();
        if (Kind() != TOK_VARIABLE) return Fail(Pos(), "Variable name expected.");
        CodeNode instance;
        MoveNode(&instance, out);
        if (!VariableRef(out)) return false;
        // Replaces the default instance that VariableRef always puts in child 0.
        MoveNode(&out->children[0], &instance);
    }
    return true;
}

// Parses a call with the cursor on the function name; each argument becomes one child, in source
// order.
bool Parser::Call(CodeNode* out) {
    ResetNode(out, Pos());
    out->kind = NODE_FUNCTION;
    out->value = Cur().index;
    Next();  // the name
    Next();  // '(' (the resolution pass guarantees it)
    // Kept for the argument count error, which is reported at the closing parenthesis after the
    // cursor has moved past it.
    int32_t closePos = Pos();
    if (Kind() == TOK_CLOSE) {
        Next();
    } else {
        for (;;) {
            CodeNode* arg = AddChild(out, Pos());
            if (!arg) return Fail(Pos(), kTooDeep);
            if (!Expression(arg)) return false;
            if (Kind() == TOK_COMMA) {
                Next();
                // A comma right before the parenthesis adds no argument: f(1,) has one.
                if (Kind() == TOK_CLOSE) {
                    closePos = Pos();
                    Next();
                    break;
                }
                continue;
            }
            if (Kind() == TOK_CLOSE) {
                closePos = Pos();
                Next();
                break;
            }
            if (Kind() == TOK_END) return Fail(Pos(), "Symbol ) expected.");
            return Fail(Pos(), "Symbol , or ) expected.");
        }
    }
    // A negative count from the function table accepts any number of arguments up to 16; otherwise
    // the number must match exactly.
    int32_t argc = Code_Function_GetArgCount(out->value);
    if (out->childCount > 16 || (argc >= 0 && argc != out->childCount))
        return Fail(closePos, "Wrong number of arguments to function or script.");
    return true;
}

// Child 0 is the instance, and the index expressions follow from child 1. Access relies on this
// layout when it puts in the instance read before a dot.
bool Parser::VariableRef(CodeNode* out) {
    int32_t pos = Pos();
    ResetNode(out, pos);
    out->kind = NODE_VARIABLE;
    out->value = Cur().index;
    CodeNode* inst = AddChild(out, pos);
    if (!inst) return Fail(pos, kTooDeep);
    inst->kind = NODE_CONSTANT;
    inst->constant.kind = VALUE_REAL;
    inst->constant.val = -6;
    Next();
    if (Kind() != TOK_OPEN_INDEX) return true;
    Next();
    // Empty brackets add no index, so a[] gives the same node as a.
    if (Kind() == TOK_CLOSE_INDEX) {
        Next();
        return true;
    }
    for (;;) {
        CodeNode* index = AddChild(out, Pos());
        if (!index) return Fail(Pos(), kTooDeep);
        if (!Expression(index)) return false;
        if (Kind() == TOK_COMMA) {
            Next();
            if (Kind() == TOK_CLOSE_INDEX) {
                Next();
                break;
            }
            continue;
        }
        if (Kind() == TOK_CLOSE_INDEX) {
            Next();
            break;
        }
        if (Kind() == TOK_END) return Fail(Pos(), "Symbol ] expected.");
        return Fail(Pos(), "Symbol , or ] expected.");
    }
    // Three children are the instance and two indices, so a[1, 2] passes and a[1, 2, 3] fails,
    // once its whole list has been read.
    if (out->childCount > 3) return Fail(Pos(), "Only 1- and 2-dimensional arrays are supported.");
    return true;
}

bool Parser::Primary(CodeNode* out) {
    if (!Enter()) return false;
    Scope scope{this};
    const int32_t kind = Kind();
    // A call and a variable reset the node themselves, at this same token.
    if (kind == TOK_FUNCTION) return Call(out);
    if (kind == TOK_VARIABLE) return VariableRef(out);
    ResetNode(out, Pos());
    switch (kind) {
        case TOK_CONSTANT:
            out->kind = NODE_CONSTANT;
            out->constant.kind = Cur().value.kind;
            out->constant.val = Cur().value.val;
            // The text is copied into the arena so that the tree does not depend on the token
            // list, whose texts are freed separately.
            out->constant.str = Cur().value.str ? arena_->StrDup(Cur().value.str) : nullptr;
            out->constant.textInfo = 0;
            Next();
            return true;
        case TOK_OPEN:
            Next();
            // Parentheses leave no node of their own: the inner expression is parsed straight into
            // out.
            if (!Expression(out)) return false;
            if (Kind() != TOK_CLOSE) return Fail(Pos(), "Symbol ) expected.");
            Next();
            return true;
        case TOK_NOT:
        case TOK_PLUS:
        case TOK_MINUS:
        case TOK_BIT_NOT: {
            out->kind = NODE_UNARY;
            out->value = Kind();
            Next();
            CodeNode* operand = AddChild(out, Pos());
            if (!operand) return Fail(Pos(), kTooDeep);
            // The operand is read by Access, so a unary operator binds tighter than any binary one
            // but looser than a dot: -a * b is (-a) * b, and -a.b negates a.b.
            return Access(operand);
        }
        default: return Fail(Pos(), "Unexpected symbol in expression.");
    }
}

// Appends statements to out, behind any children it already has, and consumes the closing brace.
// The test for the end token is what stops the loop when that brace is absent, since the cursor
// never passes the end.
bool Parser::StatementList(CodeNode* out, const char* endMessage) {
    while (Kind() != TOK_END_BLOCK) {
        if (Kind() == TOK_END) return Fail(Pos(), endMessage);
        CodeNode* s = AddChild(out, Pos());
        if (!s) return Fail(Pos(), kTooDeep);
        if (!Statement(s)) return false;
    }
    Next();
    return true;
}

bool Parser::Assignment(CodeNode* out) {
    int32_t start = Pos();
    ResetNode(out, start);
    out->kind = NODE_ASSIGN;
    CodeNode* target = AddChild(out, start);
    if (!target) return Fail(start, kTooDeep);
    // The target is read by Access rather than Expression, which would take the = as a comparison
    // and swallow the value.
    if (!Access(target)) return false;
    if (target->kind != NODE_VARIABLE) return Fail(target->position, "Variable name expected.");
    if (!IsAssignOperator(Kind())) return Fail(Pos(), "Assignment operator expected.");
    // The node keeps the operator's token kind, which tells a plain assignment from a compound
    // one.
    out->value = Kind();
    Next();
    CodeNode* value = AddChild(out, Pos());
    if (!value) return Fail(Pos(), kTooDeep);
    return Expression(value);
}

bool Parser::Statement(CodeNode* out, bool skipSemicolons) {
    if (!Enter()) return false;
    Scope scope{this};
    ResetNode(out, Pos());
    int32_t kind = Kind();
    bool ok = true;
    // Adds a child at the current token and parses into it with the given routine.
    auto child = [&](auto parse) -> bool {
        CodeNode* c = AddChild(out, Pos());
        if (!c) return Fail(Pos(), kTooDeep);
        return parse(c);
    };
    auto expr = [&](CodeNode* c) { return Expression(c); };
    auto stmt = [&](CodeNode* c) { return Statement(c); };
    // The node is reset after the keyword is skipped, so its position is that of the token
    // following the keyword.
    auto afterKeyword = [&](int32_t nodeKind) {
        Next();
        ResetNode(out, Pos());
        out->kind = nodeKind;
    };
    switch (kind) {
        // A call used as a statement ends at its closing parenthesis; a dot or an operator behind
        // it is not taken in.
        case TOK_FUNCTION: ok = Call(out); break;
        case TOK_BEGIN:
            afterKeyword(NODE_BLOCK);
            ok = StatementList(out, "Symbol  } expected.");
            break;
        case TOK_IF:
            afterKeyword(NODE_IF);
            ok = child(expr);
            if (ok && Kind() == TOK_THEN) Next();
            ok = ok && child(stmt);
            // The branch has already consumed the semicolons behind it, so an else after a
            // semicolon is still found. In nested ifs the innermost one sees the else first and
            // takes it.
            if (ok && Kind() == TOK_ELSE) {
                Next();
                ok = child(stmt);
            }
            break;
        case TOK_WHILE:
            afterKeyword(NODE_WHILE);
            ok = child(expr);
            if (ok && Kind() == TOK_DO) Next();
            ok = ok && child(stmt);
            break;
        // The body is child 0 and the condition child 1, the reverse of while.
        case TOK_DO:
            afterKeyword(NODE_DO);
            ok = child(stmt);
            if (ok && Kind() != TOK_UNTIL) ok = Fail(Pos(), "Keyword until expected.");
            if (ok) {
                Next();
                ok = child(expr);
            }
            break;
        case TOK_FOR:
            afterKeyword(NODE_FOR);
            if (Kind() != TOK_OPEN) {
                ok = Fail(Pos(), "Symbol ( expected.");
                break;
            }
            Next();
            // The children are, in order, initialiser, condition, step and body. The initialiser
            // is a statement and takes its own semicolon, while the condition is an expression and
            // leaves its one to the test after it.
            ok = child(stmt);
            if (ok && Kind() == TOK_SEMICOLON) Next();
            ok = ok && child(expr);
            if (ok && Kind() == TOK_SEMICOLON) Next();
            ok = ok && child(stmt);
            if (ok && Kind() != TOK_CLOSE) ok = Fail(Pos(), "Symbol ) expected.");
            if (ok) {
                Next();
                ok = child(stmt);
            }
            break;
        case TOK_REPEAT:
            afterKeyword(NODE_REPEAT);
            ok = child(expr) && child(stmt);
            break;
        case TOK_EXIT:
        case TOK_BREAK:
        case TOK_CONTINUE:
            // These token kinds serve directly as node kinds, and the node keeps the keyword's own
            // position.
            out->kind = kind;
            Next();
            break;
        case TOK_WITH:
            afterKeyword(NODE_WITH);
            ok = child(expr);
            if (ok && Kind() == TOK_DO) Next();
            ok = ok && child(stmt);
            break;
        case TOK_RETURN:
            afterKeyword(NODE_RETURN);
            ok = child(expr);
            break;
        case TOK_SWITCH:
            afterKeyword(NODE_SWITCH);
            ok = child(expr);
            if (ok && Kind() != TOK_BEGIN) ok = Fail(Pos(), "Symbol {  expected.");
            if (ok) {
                Next();
                // The switched value is child 0. Labels and statements follow as siblings in
                // source order.
                ok = StatementList(out, "Symbol  } expected.");
            }
            break;
        // A label is a statement of its own that holds just its value; the code it introduces
        // follows it as siblings, not as children.
        case TOK_CASE:
            afterKeyword(NODE_CASE);
            ok = child(expr);
            if (ok && Kind() != TOK_COLON) ok = Fail(Pos(), "Symbol : expected.");
            if (ok) Next();
            break;
        case TOK_DEFAULT:
            afterKeyword(NODE_DEFAULT);
            if (Kind() != TOK_COLON) ok = Fail(Pos(), "Symbol : expected.");
            if (ok) Next();
            break;
        case TOK_VAR:
        case TOK_GLOBALVAR:
            afterKeyword(kind);
            while (Kind() == TOK_VARIABLE) {
                // Variable ids below 100000 belong to built-in variables and cannot be declared.
                if (Cur().index < 100000) {
                    ok = Fail(Pos(), "Cannot redeclare a builtin variable.");
                    break;
                }
                CodeNode* name = AddChild(out, Pos());
                if (!name) {
                    ok = Fail(Pos(), kTooDeep);
                    break;
                }
                // The node carries the variable id in value and is not a variable reference, so it
                // has no instance child.
                name->kind = NODE_CONSTANT;
                name->value = Cur().index;
                Next();
                // Commas are optional; the list ends at the first token that is not a variable.
                if (Kind() == TOK_COMMA) Next();
            }
            break;
        case TOK_SEMICOLON:
            out->kind = NODE_EMPTY;
            Next();
            break;
        case TOK_END: ok = Fail(Pos(), "Unexpected end of code reached."); break;
        default: ok = Assignment(out); break;
    }
    if (!ok) return false;
    if (skipSemicolons)
        while (Kind() == TOK_SEMICOLON) Next();
    return true;
}

// The root takes one of three forms: an empty program, the outer braces' own block, or a block
// wrapped around a bare list of statements.
bool Parser::Program(CodeNode* root) {
    ResetNode(root, Pos());
    if (Kind() == TOK_END) {
        root->kind = NODE_PROGRAM_EMPTY;
        return true;
    }
    if (Kind() == TOK_BEGIN) {
        // Semicolons behind the closing brace are not skipped here, so anything but the end token
        // after it is an error.
        if (!Statement(root, false)) return false;
        if (Kind() != TOK_END) return Fail(Pos(), "Program ends before end of the code.");
        return true;
    }
    root->kind = NODE_BLOCK;
    while (Kind() != TOK_END) {
        CodeNode* s = AddChild(root, Pos());
        if (!s) return Fail(Pos(), kTooDeep);
        if (!Statement(s)) return false;
    }
    return true;
}

bool CheckHeight(CCode* code, const CodeNode* root) {
    int32_t deepest = 0;
    if (CodeNode_Height(root, kMaxTreeHeight, &deepest) > kMaxTreeHeight) {
        Code_Error_Compile(code, deepest, kTooDeep);
        return false;
    }
    return true;
}
}  // namespace

// Walks the tree with a work list instead of recursion, so a tall tree cannot exhaust the native
// stack. The root counts as 1. The first node found beyond the limit ends the walk: with a limit
// of 3, a node at depth 4 makes the result 4 and its position goes to deepest.
int32_t CodeNode_Height(const CodeNode* root, int32_t limit, int32_t* deepest) {
    // Kept between calls (nothing here calls back in), so measuring a tree allocates nothing.
    static auto* kept = new std::vector<std::pair<const CodeNode*, int32_t>>();
    // All calls share this one list, so two of them must not overlap.
    std::vector<std::pair<const CodeNode*, int32_t>>& work = *kept;
    work.clear();
    work.emplace_back(root, 1);
    int32_t height = 0;
    while (!work.empty()) {
        // The entry is copied, since pop_back destroys the original.
        auto [n, d] = work.back();
        work.pop_back();
        if (d > height) height = d;
        if (d > limit) {
            if (deepest) *deepest = n->position;
            return limit + 1;
        }
        for (int32_t i = 0; i < n->childCount; ++i) work.emplace_back(&n->children[i], d + 1);
    }
    return height;
}

namespace {
bool Parse(CCode* code, const ResolvedTokenList* tokens, CodeNode* root, CodeArena* arena, bool program) {
    Code_Error_ClearPending();
    if (!arena) {
        // A tree of its own blocks for a caller that keeps it: parsed in a scratch arena, then
        // copied out.
        CodeArena scratch;
        CodeNode tree;
        ResetNode(&tree, 0);
        // Done before parsing, so a failed parse leaves the caller with an empty root rather than
        // its former tree.
        CodeNode_Reset(root, 0);
        // Now that an arena is given, the inner call takes the direct path and this recursion goes
        // one level deep.
        if (!Parse(code, tokens, &tree, &scratch, program)) return false;
        // The copy must be made before scratch goes out of scope and takes the nodes of tree with
        // it.
        CodeNode_Copy(root, &tree);
        return true;
    }
    Parser p(code, tokens, arena);
    // An expression without tokens evaluates to the real 0. An empty program is left to Program,
    // which marks it with a kind of its own.
    if (!program && p.AtEnd()) {
        ResetNode(root, 0);
        root->kind = NODE_CONSTANT;
        root->constant.kind = VALUE_REAL;
        root->constant.val = 0;
        return true;
    }
    // The second test also fails a parse whose methods returned true while an error was recorded
    // on the way.
    if (!(program ? p.Program(root) : p.Expression(root)) || Code_Error_Pending()) return false;
    // Every node on a path from the root, past the root, the leaf and the flat chains between
    // links, stands on a token of its own, so a short text cannot build a tall tree.
    if (2 * static_cast<int64_t>(tokens->count) + 4 <= kMaxTreeHeight) return true;
    return CheckHeight(code, root);
}
}  // namespace

// With an arena the tree lives as long as the arena does; with a null one the root gets blocks of
// its own.
bool Code_ParseProgram(CCode* code, const ResolvedTokenList* tokens, CodeNode* root, CodeArena* arena) {
    return Parse(code, tokens, root, arena, true);
}

bool Code_ParseExpression(CCode* code, const ResolvedTokenList* tokens, CodeNode* root, CodeArena* arena) {
    return Parse(code, tokens, root, arena, false);
}
