#include "Files/Code/Code_Run.h"

#include <string>
#include <utility>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Lex.h"
#include "Files/Code/Code_PostPass.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

const char kRunTooDeep[] = "Code or script calls nested too deeply.";

namespace {
int32_t g_depth = 0;

constexpr int32_t kScopeSelf = -1, kScopeOther = -2, kScopeAll = -3, kScopeNoone = -4, kScopeGlobal = -5,
                  kScopeUnspecified = -6, kScopeLocal = -7;

int32_t Fail(CodeExecContext* ctx, const CodeNode* node, const char* message) {
    Code_Error_Compile(ctx->code, node ? node->position : 0, message);
    return RUN_ERROR;
}

// Counts one active routine; the count is shared by nested runs.
struct DepthGuard {
    bool ok;
    DepthGuard() : ok(g_depth < kMaxRunDepth) {
        if (ok) ++g_depth;
    }
    ~DepthGuard() {
        if (ok) --g_depth;
    }
};

void ReleaseString(ScriptValue* v) {
    MEM_FREE(v->str);
    v->str = nullptr;
}
// Temporaries are released whatever their kind says.
void FreeValue(ScriptValue* v) { ReleaseString(v); }

// A constant's copy: a non-empty string is duplicated, an empty one leaves no block.
void CopyConstant(ScriptValue* out, const ScriptValue* c) {
    if (c->kind == VALUE_STRING && c->str && *c->str) {
        ScriptValue_SetString(out, c->str);
    } else {
        ReleaseString(out);
    }
    out->kind = c->kind;
    out->val = c->val;
}

bool StringsEqual(const char* a, const char* b) {
    const char* x = a ? a : "";
    const char* y = b ? b : "";
    while (*x && *x == *y) {
        ++x;
        ++y;
    }
    return *x == *y;
}

bool ValuesMatch(const ScriptValue* a, const ScriptValue* b) {
    if (a->kind != b->kind) return false;
    if (a->kind == VALUE_STRING) return StringsEqual(a->str, b->str);
    return a->val == b->val;
}

// Where a variable node points: scope, id and combined array index.
struct Target {
    int32_t scope;
    int32_t id;
    int32_t index;
};

int32_t EvaluateIndex(CodeExecContext* ctx, CodeNode* node, int32_t* out) {
    ScriptValue v{};
    int32_t rc = Code_Evaluate(ctx, node, &v);
    if (rc == RUN_OK && v.kind == VALUE_STRING) rc = Fail(ctx, node, "Wrong type of array index");
    if (rc == RUN_OK) {
        int32_t i = Real_ToInt(v.val);
        if (i < 0)
            rc = Fail(ctx, node, "Negative array index");
        else if (i > 31999)
            rc = Fail(ctx, node, "Array index >= 32000");
        else
            *out = i;
    }
    FreeValue(&v);
    return rc;
}

int32_t ResolveTarget(CodeExecContext* ctx, CodeNode* node, Target* t) {
    t->id = node->value;
    t->index = 0;
    if (node->kind == NODE_SIMPLE_VARIABLE) {
        t->scope = node->scope;
        return RUN_OK;
    }
    if (node->kind != NODE_VARIABLE || node->childCount < 1) return Fail(ctx, node, "Variable name expected.");
    ScriptValue v{};
    int32_t rc = Code_Evaluate(ctx, &node->children[0], &v);
    if (rc == RUN_OK && v.kind == VALUE_STRING) rc = Fail(ctx, &node->children[0], "Wrong type of variable index");
    if (rc == RUN_OK) t->scope = Real_ToInt(v.val);
    FreeValue(&v);
    if (rc != RUN_OK) return rc;
    if (node->childCount >= 2) {
        int32_t first = 0;
        rc = EvaluateIndex(ctx, &node->children[1], &first);
        if (rc != RUN_OK) return rc;
        t->index = first;
        if (node->childCount >= 3) {
            int32_t second = 0;
            rc = EvaluateIndex(ctx, &node->children[2], &second);
            if (rc != RUN_OK) return rc;
            t->index = first * kArrayRowStride + second;
        }
    }
    return RUN_OK;
}

bool ReadTarget(CodeExecContext* ctx, const Target& t, ScriptValue* out) {
    switch (t.scope) {
        case kScopeLocal: return ctx->locals && ctx->locals->GetValue(t.id, t.index, out);
        case kScopeUnspecified:
            if (Variable_Global_IsDeclared(t.id)) return Variable_Global_GetValue(t.id, t.index, out);
            return Variable_GetValue(ctx->self, t.id, t.index, out);
        case kScopeGlobal: return Variable_Global_GetValue(t.id, t.index, out);
        case kScopeNoone: return false;
        case kScopeAll: return Variable_GetValueByTarget(kScopeAll, t.id, t.index, out);
        case kScopeOther: return Variable_GetValue(ctx->other, t.id, t.index, out);
        case kScopeSelf: return Variable_GetValue(ctx->self, t.id, t.index, out);
        default: return Variable_GetValueByTarget(t.scope, t.id, t.index, out);
    }
}

bool WriteTarget(CodeExecContext* ctx, const Target& t, ScriptValue* value) {
    switch (t.scope) {
        case kScopeLocal:
            if (!ctx->locals) ctx->locals = new CVariableList();
            ctx->locals->SetValue(t.id, t.index, value);
            return true;
        case kScopeUnspecified:
            if (Variable_Global_IsDeclared(t.id)) {
                Variable_Global_SetValue(t.id, t.index, value);
                return true;
            }
            return Variable_SetValue(ctx->self, t.id, t.index, value);
        case kScopeGlobal: Variable_Global_SetValue(t.id, t.index, value); return true;
        case kScopeNoone: return false;
        case kScopeAll: return Variable_SetValueByTarget(kScopeAll, t.id, t.index, value);
        case kScopeOther: return Variable_SetValue(ctx->other, t.id, t.index, value);
        case kScopeSelf: return Variable_SetValue(ctx->self, t.id, t.index, value);
        default: return Variable_SetValueByTarget(t.scope, t.id, t.index, value);
    }
}

int32_t UnknownVariable(CodeExecContext* ctx, const CodeNode* node, const Target& t) {
    const char* name = Code_Variable_GetName(t.id);
    std::string msg = std::string("Unknown variable ") + (name ? name : "");
    if (t.index != 0) msg += " or array index out of bounds";
    return Fail(ctx, node, msg.c_str());
}

// A read that failed: with the unset-variable option on it is the real 0, otherwise an error.
int32_t ReadOrFail(CodeExecContext* ctx, const CodeNode* node, const Target& t, ScriptValue* out) {
    if (ReadTarget(ctx, t, out)) return RUN_OK;
    if (Variable_GetUnsetIsError()) {
        ScriptValue_SetReal(out, 0.0);
        return RUN_OK;
    }
    return UnknownVariable(ctx, node, t);
}

int32_t Call(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    ScriptValue args[kMaxArguments] = {};
    // The parser allows no more than 16 arguments; a tree with more passes the first 16.
    int32_t argc = node->childCount < kMaxArguments ? node->childCount : kMaxArguments;
    int32_t rc = RUN_OK;
    for (int32_t i = 0; i < argc && rc == RUN_OK; ++i) rc = Code_Evaluate(ctx, &node->children[i], &args[i]);
    if (rc == RUN_OK) {
        int32_t index = node->value;
        if (index >= 0 && index < kScriptIndexBase) {
            ScriptValue_SetReal(result, 0.0);
            BuiltinFunction* f = Code_Function_Get(index);
            if (f) {
                f->calls = Int_WrapAdd(f->calls, 1);
                if (f->routine) f->routine(result, ctx->self, ctx->other, argc, args);
            }
        } else if (index >= kScriptIndexBase && index < kExtensionIndexBase) {
            if (!Script_Execute(index - kScriptIndexBase, ctx->self, ctx->other, argc, result, args)) rc = RUN_ERROR;
        } else if (index >= kExtensionIndexBase) {
            ScriptArgList list{kMaxArguments, args};
            if (!Extension_Call(index - kExtensionIndexBase, ctx->self, ctx->other, argc, &list, result))
                rc = RUN_ERROR;
        }
    }
    for (ScriptValue& a : args) FreeValue(&a);
    return rc;
}

int32_t Assign(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 2) return Fail(ctx, node, "Statement expected.");
    Target t{};
    int32_t rc = ResolveTarget(ctx, &node->children[0], &t);
    if (rc != RUN_OK) return rc;
    ScriptValue value{};
    rc = Code_Evaluate(ctx, &node->children[1], &value);
    if (rc != RUN_OK) {
        FreeValue(&value);
        return rc;
    }
    if (node->value == TOK_ASSIGN) {
        ScriptValue_Copy(result, &value);
    } else {
        int32_t op;
        switch (node->value) {
            case TOK_ASSIGN_PLUS: op = TOK_PLUS; break;
            case TOK_ASSIGN_MINUS: op = TOK_MINUS; break;
            case TOK_ASSIGN_TIMES: op = TOK_TIMES; break;
            case TOK_ASSIGN_DIVIDE: op = TOK_DIVIDE; break;
            case TOK_ASSIGN_OR: op = TOK_BIT_OR; break;
            case TOK_ASSIGN_AND: op = TOK_BIT_AND; break;
            case TOK_ASSIGN_XOR: op = TOK_BIT_XOR; break;
            default: op = -1; break;
        }
        if (op < 0) {
            FreeValue(&value);
            return Fail(ctx, node, "Assignment operator expected.");
        }
        if (!ReadTarget(ctx, t, result)) {
            FreeValue(&value);
            if (Variable_GetUnsetIsError()) {
                // The option reads a missing variable as 0, and the statement stores nothing.
                ScriptValue_SetReal(result, 0.0);
                return RUN_OK;
            }
            return UnknownVariable(ctx, &node->children[0], t);
        }
        bool ok = Code_ApplyBinary(ctx->code, node->position, op, result, &value);
        if (!ok) {
            FreeValue(&value);
            return RUN_ERROR;
        }
    }
    FreeValue(&value);
    if (!WriteTarget(ctx, t, result)) return Fail(ctx, node, "Cannot assign to the variable");
    return RUN_OK;
}

// Loop bodies: 0 and continue go on, break ends the loop with 0, anything else ends it.
enum class LoopStep { kGoOn, kStop, kReturn };
LoopStep AfterBody(int32_t rc) {
    if (rc == RUN_OK || rc == RUN_CONTINUE) return LoopStep::kGoOn;
    if (rc == RUN_BREAK) return LoopStep::kStop;
    return LoopStep::kReturn;
}

int32_t If(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 2) return Fail(ctx, node, "Statement expected.");
    int32_t rc = Code_Evaluate(ctx, &node->children[0], result);
    if (rc != RUN_OK) return rc;
    if (result->kind == VALUE_STRING) return Fail(ctx, &node->children[0], "Expression expected");
    if (result->val > 0.5) return Code_RunStatement(ctx, &node->children[1], result);
    if (node->childCount >= 3) return Code_RunStatement(ctx, &node->children[2], result);
    return RUN_OK;
}

int32_t While(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 2) return Fail(ctx, node, "Statement expected.");
    for (;;) {
        int32_t rc = Code_Evaluate(ctx, &node->children[0], result);
        if (rc != RUN_OK) return rc;
        if (result->kind == VALUE_STRING) return Fail(ctx, &node->children[0], "bool expression expected");
        if (static_cast<float>(result->val) < 0.5f) return RUN_OK;
        ReleaseString(result);
        rc = Code_RunStatement(ctx, &node->children[1], result);
        LoopStep s = AfterBody(rc);
        if (s == LoopStep::kStop) return RUN_OK;
        if (s == LoopStep::kReturn) return rc;
    }
}

int32_t Do(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 2) return Fail(ctx, node, "Statement expected.");
    for (;;) {
        int32_t rc = Code_RunStatement(ctx, &node->children[0], result);
        LoopStep s = AfterBody(rc);
        if (s == LoopStep::kStop) return RUN_OK;
        if (s == LoopStep::kReturn) return rc;
        rc = Code_Evaluate(ctx, &node->children[1], result);
        if (rc != RUN_OK) return rc;
        if (result->kind == VALUE_STRING) return Fail(ctx, &node->children[1], "bool expression expected");
        if (static_cast<float>(result->val) >= 0.5f) return RUN_OK;
    }
}

int32_t For(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 4) return Fail(ctx, node, "Statement expected.");
    ScriptValue scratch{};
    int32_t rc = Code_RunStatement(ctx, &node->children[0], &scratch);
    while (rc == RUN_OK) {
        rc = Code_Evaluate(ctx, &node->children[1], &scratch);
        if (rc != RUN_OK) break;
        if (scratch.kind == VALUE_STRING) {
            rc = Fail(ctx, &node->children[1], "Expression expected");
            break;
        }
        if (static_cast<float>(scratch.val) < 0.5f) break;
        int32_t body = Code_RunStatement(ctx, &node->children[3], result);
        LoopStep s = AfterBody(body);
        if (s == LoopStep::kStop) break;
        if (s == LoopStep::kReturn) {
            rc = body;
            break;
        }
        rc = Code_RunStatement(ctx, &node->children[2], &scratch);
    }
    FreeValue(&scratch);
    return rc;
}

int32_t Repeat(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 2) return Fail(ctx, node, "Statement expected.");
    int32_t rc = Code_Evaluate(ctx, &node->children[0], result);
    if (rc != RUN_OK) return rc;
    if (result->kind == VALUE_STRING) return Fail(ctx, &node->children[0], "Repeat count must be a number");
    int32_t n = Real_ToInt(result->val);
    for (int32_t i = 0; i < n; ++i) {
        rc = Code_RunStatement(ctx, &node->children[1], result);
        LoopStep s = AfterBody(rc);
        if (s == LoopStep::kStop) return RUN_OK;
        if (s == LoopStep::kReturn) return rc;
    }
    return RUN_OK;
}

// ---- with ---------------------------------------------------------------------------------
// The instances a walk visits are taken before the first run of the body. The body may
// destroy, deactivate or create instances (and removal may free them), so each one is looked
// up again in the instance-id table before it runs: only an instance still listed there under
// its id, neither marked for destruction nor deactivated, is visited. Instances created by the
// body are not visited.
struct Visit {
    CInstance* instance;
    int32_t id;
};

bool StillLive(const Visit& v) {
    Hash<CInstance>* table = InstanceTable();
    for (auto* n = table->FindNode(v.id); n; n = n->next) {
        if (n->key != v.id || n->value != v.instance) continue;
        return !v.instance->marked_for_destruction && !v.instance->deactivated;
    }
    return false;
}

int32_t RunBodyFor(CodeExecContext* ctx, CodeNode* body, ScriptValue* result, CInstance* self, CInstance* other) {
    CInstance* oldSelf = ctx->self;
    CInstance* oldOther = ctx->other;
    ctx->self = self;
    ctx->other = other;
    int32_t rc = Code_RunStatement(ctx, body, result);
    ctx->self = oldSelf;
    ctx->other = oldOther;
    return rc;
}

int32_t WalkSnapshot(CodeExecContext* ctx, CodeNode* body, ScriptValue* result, const std::vector<Visit>& visits) {
    CInstance* oldSelf = ctx->self;
    for (const Visit& v : visits) {
        if (!StillLive(v)) continue;
        int32_t rc = RunBodyFor(ctx, body, result, v.instance, oldSelf);
        LoopStep s = AfterBody(rc);
        if (s == LoopStep::kStop) return RUN_OK;
        if (s == LoopStep::kReturn) return rc;
    }
    return RUN_OK;
}

int32_t With(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 2) return Fail(ctx, node, "Statement expected.");
    int32_t rc = Code_Evaluate(ctx, &node->children[0], result);
    if (rc != RUN_OK) return rc;
    if (result->kind == VALUE_STRING) return Fail(ctx, &node->children[0], "Object id expected");
    int32_t v = Real_ToInt(result->val);
    CodeNode* body = &node->children[1];
    auto once = [&](CInstance* self, CInstance* other) {
        int32_t r = RunBodyFor(ctx, body, result, self, other);
        return r == RUN_CONTINUE ? RUN_OK : r;
    };
    switch (v) {
        case kScopeLocal: return Fail(ctx, node, "Cannot use local in with statement.");
        case kScopeGlobal: return Fail(ctx, node, "Cannot use global in with statement.");
        case kScopeNoone: return RUN_OK;
        case kScopeOther: return once(ctx->other, ctx->self);
        case kScopeSelf:
        case kScopeUnspecified: return once(ctx->self, ctx->self);
        case kScopeAll: {
            std::vector<Visit> visits;
            if (CRoom* room = Room_Current())
                for (CInstance* i = room->active.head; i; i = i->next)
                    if (!i->marked_for_destruction) visits.push_back({i, i->id});
            return WalkSnapshot(ctx, body, result, visits);
        }
        default: break;
    }
    if (v >= 100000) {
        CInstance* inst = Instance_Find(v);
        if (!inst || inst->marked_for_destruction) return RUN_OK;
        return once(inst, ctx->self);
    }
    CObject* obj = v >= 0 ? Object_Lookup(v) : nullptr;
    if (!obj) return RUN_OK;
    std::vector<Visit> visits;
    for (auto* n = obj->family_instances.head; n && n->value; n = n->next)
        if (!n->value->marked_for_destruction) visits.push_back({n->value, n->value->id});
    return WalkSnapshot(ctx, body, result, visits);
}

// ---- switch -------------------------------------------------------------------------------
bool IsLabel(int32_t kind) { return kind == NODE_CASE || kind == NODE_CASE_CONSTANT || kind == NODE_DEFAULT; }

int32_t Switch(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 1) return Fail(ctx, node, "Statement expected.");
    ScriptValue key{};
    int32_t rc = Code_Evaluate(ctx, &node->children[0], &key);
    int32_t start = -1;
    for (int32_t i = 1; rc == RUN_OK && i < node->childCount && start < 0; ++i) {
        CodeNode* c = &node->children[i];
        if (c->kind == NODE_DEFAULT) {
            start = i + 1;
        } else if (c->kind == NODE_CASE_CONSTANT && c->childCount >= 1) {
            if (ValuesMatch(&key, &c->children[0].constant)) start = i + 1;
        } else if (c->kind == NODE_CASE && c->childCount >= 1) {
            ScriptValue label{};
            rc = Code_Evaluate(ctx, &c->children[0], &label);
            if (rc == RUN_OK && ValuesMatch(&key, &label)) start = i + 1;
            FreeValue(&label);
        }
    }
    FreeValue(&key);
    if (rc != RUN_OK || start < 0) return rc;
    for (int32_t i = start; i < node->childCount; ++i) {
        CodeNode* c = &node->children[i];
        if (IsLabel(c->kind)) continue;
        rc = Code_RunStatement(ctx, c, result);
        if (rc == RUN_BREAK) return RUN_OK;
        if (rc != RUN_OK) return rc;
    }
    return RUN_OK;
}

int32_t Block(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    for (int32_t i = 0; i < node->childCount; ++i) {
        ReleaseString(result);
        int32_t rc = Code_RunStatement(ctx, &node->children[i], result);
        if (rc != RUN_OK) return rc;
    }
    return RUN_OK;
}
}  // namespace

int32_t Code_RunProgram(CodeExecContext* ctx, CodeNode* root, ScriptValue* result) {
    if (!root || root->kind == NODE_PROGRAM_EMPTY) return RUN_OK;
    if (root->kind != NODE_BLOCK) return Fail(ctx, root, "This is not a program.");
    return Code_RunStatement(ctx, root, result);
}

int32_t Code_RunStatement(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    DepthGuard depth;
    if (!depth.ok) return Fail(ctx, node, kRunTooDeep);
    switch (node->kind) {
        case NODE_FUNCTION: return Call(ctx, node, result);
        case NODE_BLOCK: return Block(ctx, node, result);
        case NODE_IF: return If(ctx, node, result);
        case NODE_WHILE: return While(ctx, node, result);
        case NODE_DO: return Do(ctx, node, result);
        case NODE_FOR: return For(ctx, node, result);
        case NODE_REPEAT: return Repeat(ctx, node, result);
        case NODE_EXIT: return RUN_EXIT;
        case NODE_BREAK: return RUN_BREAK;
        case NODE_CONTINUE: return RUN_CONTINUE;
        case NODE_RETURN:
            if (node->childCount < 1) return Fail(ctx, node, "Statement expected.");
            return Code_Evaluate(ctx, &node->children[0], result) == RUN_OK ? RUN_EXIT : RUN_ERROR;
        case NODE_WITH: return With(ctx, node, result);
        case NODE_SWITCH: return Switch(ctx, node, result);
        case NODE_CASE:
        case NODE_CASE_CONSTANT: return Fail(ctx, node, "Case statement only allowed inside switch statement.");
        case NODE_DEFAULT: return Fail(ctx, node, "Default statement only allowed inside switch statement.");
        case NODE_VAR: return RUN_OK;
        case NODE_GLOBALVAR:
            for (int32_t i = 0; i < node->childCount; ++i) Variable_Global_Declare(node->children[i].value);
            return RUN_OK;
        case NODE_ASSIGN: return Assign(ctx, node, result);
        // A lone ';' is a statement that does nothing.
        case NODE_EMPTY: return RUN_OK;
        default: return Fail(ctx, node, "Statement expected.");
    }
}

int32_t Code_Evaluate(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    DepthGuard depth;
    if (!depth.ok) return Fail(ctx, node, kRunTooDeep);
    switch (node->kind) {
        case NODE_CONSTANT: CopyConstant(result, &node->constant); return RUN_OK;
        case NODE_FUNCTION: return Call(ctx, node, result);
        case NODE_VARIABLE:
        case NODE_SIMPLE_VARIABLE: {
            Target t{};
            int32_t rc = ResolveTarget(ctx, node, &t);
            if (rc != RUN_OK) return rc;
            return ReadOrFail(ctx, node, t, result);
        }
        case NODE_UNARY: {
            if (node->childCount < 1) break;
            int32_t rc = Code_Evaluate(ctx, &node->children[0], result);
            if (rc != RUN_OK) return rc;
            return Code_ApplyUnary(ctx->code, node->position, node->value, result) ? RUN_OK : RUN_ERROR;
        }
        case NODE_BINARY: {
            if (node->childCount < 2) break;
            int32_t rc = Code_Evaluate(ctx, &node->children[0], result);
            if (rc != RUN_OK) return rc;
            ScriptValue right{};
            rc = Code_Evaluate(ctx, &node->children[1], &right);
            if (rc == RUN_OK && !Code_ApplyBinary(ctx->code, node->position, node->value, result, &right)) rc = RUN_ERROR;
            FreeValue(&right);
            return rc;
        }
        case NODE_CHAIN: {
            if (node->childCount < 1) break;
            int32_t rc = Code_Evaluate(ctx, &node->children[0], result);
            for (int32_t k = 1; k < node->childCount && rc == RUN_OK; ++k) {
                const CodeNode& link = node->children[k];
                if (link.childCount < 1) return Fail(ctx, node, "(Sub-)expression expected.");
                ScriptValue right{};
                rc = Code_Evaluate(ctx, &link.children[0], &right);
                if (rc == RUN_OK && !Code_ApplyBinary(ctx->code, node->position, link.value, result, &right)) rc = RUN_ERROR;
                FreeValue(&right);
            }
            return rc;
        }
        default: break;
    }
    return Fail(ctx, node, "(Sub-)expression expected.");
}

