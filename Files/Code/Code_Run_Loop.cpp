// The tree executor's loops (while, do, for with its counted form, repeat) and with.
#include <vector>

#include "Files/Code/Code_Run_Assign.h"
#include "Files/Code/Code_Run_Statement.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"

namespace treerun {
namespace {
// Loop bodies: 0 and continue go on, break ends the loop with 0, anything else ends it.
enum class LoopStep { kGoOn, kStop, kReturn };
LoopStep AfterBody(int32_t rc) {
    if (rc == RUN_OK || rc == RUN_CONTINUE) return LoopStep::kGoOn;
    if (rc == RUN_BREAK) return LoopStep::kStop;
    return LoopStep::kReturn;
}

// A loop's or a with's body: a block goes straight to its routine, with the checks
// Code_RunStatement makes for it; any other statement as a block runs it.
inline int32_t Body(CodeExecContext* ctx, CodeNode* body, ScriptValue* result) {
    if (body->kind != NODE_BLOCK) return Statement(ctx, body, result);
    if (g_CodeAbandon) return RUN_ERROR;
    // An empty block only needs the room to be active.
    if (!body->childCount) return RoomForLeaf() ? RUN_OK : Fail(ctx, body, kRunTooDeep);
    DepthGuard depth;
    if (!depth.ok) return Fail(ctx, body, kRunTooDeep);
    return Block(ctx, body, result);
}
}  // namespace

int32_t While(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 2) return Fail(ctx, node, "Statement expected.");
    for (;;) {
        SettleBeforeUsing(ctx, result);
        int32_t rc = Condition(ctx, &node->children[0], result);
        if (rc != RUN_OK) return rc;
        if (result->kind == VALUE_STRING) return Fail(ctx, &node->children[0], "bool expression expected");
        if (static_cast<float>(result->val) < 0.5f) return RUN_OK;
        ReleaseString(result);
        rc = Body(ctx, &node->children[1], result);
        LoopStep s = AfterBody(rc);
        if (s == LoopStep::kStop) return RUN_OK;
        if (s == LoopStep::kReturn) return rc;
    }
}

int32_t Do(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 2) return Fail(ctx, node, "Statement expected.");
    for (;;) {
        int32_t rc = Body(ctx, &node->children[0], result);
        LoopStep s = AfterBody(rc);
        if (s == LoopStep::kStop) return RUN_OK;
        if (s == LoopStep::kReturn) return rc;
        SettleBeforeUsing(ctx, result);
        rc = Condition(ctx, &node->children[1], result);
        if (rc != RUN_OK) return rc;
        if (result->kind == VALUE_STRING) return Fail(ctx, &node->children[1], "bool expression expected");
        if (static_cast<float>(result->val) >= 0.5f) return RUN_OK;
    }
}

namespace {
// The usual counted loop, `for (...; i OP k; i += k2)` (or -=) on one simple local with real
// constants: its test and step are done on the local's node, which must hold a number, with
// the results the general road would give. The loop's routines must have room for the test's
// and the step's nodes.
struct Counted {
    CodeNode* var;   // the test's local
    CodeNode* step;  // the step's local
    int32_t op;
    double limit;
    double by;       // added at each step
};
bool CountedLoop(CodeNode* node, Counted* c) {
    CodeNode* test = &node->children[1];
    CodeNode* step = &node->children[2];
    if (test->kind != NODE_BINARY || test->childCount != 2 || step->kind != NODE_ASSIGN || step->childCount != 2)
        return false;
    CodeNode* v = &test->children[0];
    CodeNode* k = &test->children[1];
    CodeNode* sv = &step->children[0];
    CodeNode* sk = &step->children[1];
    if (v->kind != NODE_SIMPLE_VARIABLE || v->scope != kScopeLocal || k->kind != NODE_CONSTANT ||
        k->constant.kind != VALUE_REAL || sv->kind != NODE_SIMPLE_VARIABLE || sv->scope != kScopeLocal ||
        sk->kind != NODE_CONSTANT || sk->constant.kind != VALUE_REAL)
        return false;
    if (step->value != TOK_ASSIGN_PLUS && step->value != TOK_ASSIGN_MINUS) return false;
    *c = Counted{v, sv, test->value, k->constant.val, step->value == TOK_ASSIGN_PLUS ? sk->constant.val : -sk->constant.val};
    return Room() >= 2;
}

// The step of a counted loop's local: k2 added (or subtracted, as its negative).
TREE_INLINE double CountedStep(const Counted& c, double v) { return Code_RealArithmetic(TOK_PLUS, v, c.by); }

// Whether a counted loop goes on with its local holding v (1 or 0), the general test's answer
// with the commonest comparisons spelled out; -1 when the general road must answer.
inline int32_t CountedGoesOn(const Counted& c, double v) {
    if (c.op == TOK_LESS) return Code_RealCompare(TOK_LESS, v, c.limit);
    if (c.op == TOK_LESS_EQUAL) return Code_RealCompare(TOK_LESS_EQUAL, v, c.limit);
    if (c.op == TOK_GREATER) return Code_RealCompare(TOK_GREATER, v, c.limit);
    double test;
    if (!Code_RealBinary(c.op, v, c.limit, &test)) return -1;
    return !(static_cast<float>(test) < 0.5f);
}

// The local of a counted loop with an empty body, stepped in a register while its test goes
// on, each step rounded as the general road rounds it; the loop makes the last test again.
inline void Spin(const Counted& c, double* local) {
    double v = *local;
    while (CountedGoesOn(c, v) > 0) v = CountedStep(c, v);
    *local = v;
}

// A counted loop run on its locals' nodes while the tested one holds a number. True when the
// loop has ended (*rc is what ends it); false when the general loop must take the next test.
TREE_INLINE bool CountedIterations(CodeExecContext* ctx, CodeNode* node, const Counted& c, VariableNode* tested,
                                   VariableNode* stepped, ScriptValue* scratch, ScriptValue* result, int32_t* rc) {
    CodeNode* body = &node->children[3];
    // An empty block runs nothing that could stop the run or change its room: when its first
    // run would go on, so would every other (else Body reports what it must).
    const bool empty = body->kind == NODE_BLOCK && !body->childCount && !g_CodeAbandon && RoomForLeaf();
    // Nothing reads the local between the steps of an empty body.
    if (empty && tested == stepped && IsNumber(&tested->value)) Spin(c, &tested->value.val);
    // One statement, alone or in a block (whose checks are then made here), runs straight.
    const bool inBlock = body->kind == NODE_BLOCK;
    CodeNode* one = !inBlock ? body : body->childCount == 1 ? &body->children[0] : nullptr;
    // That statement a number assignment into a local: its node found once, and the room its
    // value is worked out with below the block and the statement.
    VariableNode* into = nullptr;
    const int32_t room = Room() - (inBlock ? 2 : 1);
    if (one && one->kind == NODE_ASSIGN && one->childCount >= 2) {
        const CodeNode* target = &one->children[0];
        const int32_t value = one->children[1].kind;
        if (target->kind == NODE_SIMPLE_VARIABLE && target->scope == kScopeLocal && value != NODE_FUNCTION &&
            (one->value == TOK_ASSIGN || CompoundOperator(one->value) >= 0))
            into = LocalNode(ctx, &one->children[0]);
    }
    while (IsNumber(&tested->value)) {
        const int32_t goOn = CountedGoesOn(c, tested->value.val);
        if (goOn < 0) return false;
        Variable_IndexError = 0;
        if (!goOn) {
            *rc = RUN_OK;
            return true;
        }
        int32_t r = RUN_OK;
        if (into && LoneNumberIntoLocal(ctx, one, into, room, result)) {
            r = RUN_OK;
        } else if (!one) {
            if (!empty) r = Body(ctx, body, result);
        } else if (inBlock && g_CodeAbandon) {
            r = RUN_ERROR;
        } else if (inBlock && !RoomForLeaf()) {
            r = Fail(ctx, body, kRunTooDeep);
        } else {
            // The block's own depth and its release of the slot.
            if (inBlock) {
                ++g_depth;
                Forgive(ctx, result);
                ReleaseString(result);
            }
            r = one->kind == NODE_ASSIGN ? AssignStatement(ctx, one, result) : Statement(ctx, one, result);
            if (inBlock) --g_depth;
        }
        if (r != RUN_OK && r != RUN_CONTINUE) {
            *rc = r == RUN_BREAK ? RUN_OK : r;
            return true;
        }
        if (IsNumber(&stepped->value)) {
            Variable_IndexError = 0;
            stepped->value.val = CountedStep(c, stepped->value.val);
        } else if ((*rc = Statement(ctx, &node->children[2], scratch)) != RUN_OK) {
            return true;
        }
    }
    return false;
}
}  // namespace

int32_t For(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 4) return Fail(ctx, node, "Statement expected.");
    ScriptValue scratch{};
    int32_t rc = Statement(ctx, &node->children[0], &scratch);
    Counted counted{};
    const bool isCounted = rc == RUN_OK && CountedLoop(node, &counted);
    // A local's node, once there, stays for the whole run.
    VariableNode* tested = isCounted ? LocalNode(ctx, counted.var) : nullptr;
    VariableNode* stepped = isCounted ? LocalNode(ctx, counted.step) : nullptr;
    // The counted loop on its own road while both locals are there; whatever else leaves it at
    // the test for the general loop below.
    if (tested && stepped && CountedIterations(ctx, node, counted, tested, stepped, &scratch, result, &rc)) {
        FreeValue(&scratch);
        return rc;
    }
    while (rc == RUN_OK) {
        if (isCounted && !tested) tested = LocalNode(ctx, counted.var);
        int32_t goOn = tested && IsNumber(&tested->value) ? CountedGoesOn(counted, tested->value.val) : -1;
        if (goOn >= 0) {
            Variable_IndexError = 0;
        } else {
            // The scratch value is read by nothing but this test.
            double test;
            if (!Num(ctx, &node->children[1], Room(), &test)) {
                rc = EvalInto(ctx, &node->children[1], &scratch);
                if (rc != RUN_OK) break;
                if (scratch.kind == VALUE_STRING) {
                    rc = Fail(ctx, &node->children[1], "Expression expected");
                    break;
                }
                test = scratch.val;
            }
            goOn = !(static_cast<float>(test) < 0.5f);
        }
        if (!goOn) break;
        int32_t body = Body(ctx, &node->children[3], result);
        LoopStep s = AfterBody(body);
        if (s == LoopStep::kStop) break;
        if (s == LoopStep::kReturn) {
            rc = body;
            break;
        }
        if (isCounted && !stepped) stepped = LocalNode(ctx, counted.step);
        if (stepped && IsNumber(&stepped->value)) {
            Variable_IndexError = 0;
            stepped->value.val = CountedStep(counted, stepped->value.val);
        } else {
            rc = Statement(ctx, &node->children[2], &scratch);
        }
    }
    FreeValue(&scratch);
    return rc;
}

int32_t Repeat(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 2) return Fail(ctx, node, "Statement expected.");
    int32_t rc = EvalInto(ctx, &node->children[0], result);
    if (rc != RUN_OK) return rc;
    if (result->kind == VALUE_STRING) return Fail(ctx, &node->children[0], "Repeat count must be a number");
    int32_t n = Real_ToInt(result->val);
    for (int32_t i = 0; i < n; ++i) {
        rc = Body(ctx, &node->children[1], result);
        LoopStep s = AfterBody(rc);
        if (s == LoopStep::kStop) return RUN_OK;
        if (s == LoopStep::kReturn) return rc;
    }
    return RUN_OK;
}

namespace {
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
    int32_t rc = Body(ctx, body, result);
    ctx->self = oldSelf;
    ctx->other = oldOther;
    return rc;
}

// The instances of the walks under way, one walk's after another's: a walk adds its own at
// the end and takes them away when it ends, so that walking allocates nothing once warm.
std::vector<Visit> g_visits;

// Runs the body for the visits from `from` on, which it takes away at the end.
int32_t WalkSnapshot(CodeExecContext* ctx, CodeNode* body, ScriptValue* result, size_t from) {
    CInstance* oldSelf = ctx->self;
    const size_t end = g_visits.size();
    int32_t rc = RUN_OK;
    for (size_t k = from; k < end; ++k) {
        // A walk in the body may move the visits: this one is copied out first.
        const Visit v = g_visits[k];
        if (!StillLive(v)) continue;
        const int32_t r = RunBodyFor(ctx, body, result, v.instance, oldSelf);
        LoopStep s = AfterBody(r);
        if (s == LoopStep::kStop) break;
        if (s == LoopStep::kReturn) {
            rc = r;
            break;
        }
    }
    g_visits.resize(from);
    return rc;
}
}  // namespace

int32_t With(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 2) return Fail(ctx, node, "Statement expected.");
    int32_t rc = EvalInto(ctx, &node->children[0], result);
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
            const size_t from = g_visits.size();
            if (CRoom* room = Room_Current())
                for (CInstance* i = room->active.head; i; i = i->next)
                    if (!i->marked_for_destruction) g_visits.push_back({i, i->id});
            return WalkSnapshot(ctx, body, result, from);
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
    const size_t from = g_visits.size();
    for (auto* n = obj->family_instances.head; n && n->value; n = n->next)
        if (!n->value->marked_for_destruction) g_visits.push_back({n->value, n->value->id});
    return WalkSnapshot(ctx, body, result, from);
}
}  // namespace treerun
