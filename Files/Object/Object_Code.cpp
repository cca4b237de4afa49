#include "Files/Object/Object_Code.h"

#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/VM.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/TimeLine/TimeLine_Main.h"

CCode* ObjectCode_FromSource(const char* source) { return new CCode(source ? source : "", false); }
CCode* ObjectCode_FromIndex(int32_t entry) { return CCode::FromIndex(entry, false); }
void ObjectCode_Delete(CCode* code) { delete code; }
bool ObjectCode_Compile(CCode* code, const char* name) { return code && code->Compile(name); }
const char* ObjectCode_ErrorText() { return Code_Error_PendingText(); }

namespace {
// Event code run from inside event code (an instance_create whose create event creates again)
// nests on the machine stack, each level with the instance and dispatch frames around it. The
// bytecode VM stops such nesting at its bound; the tree executor stops at the same bound here,
// with an error of the game rather than a stack overflow.
int32_t g_treeEventNesting = 0;
}  // namespace

bool ObjectCode_Run(CInstance* self, CInstance* other, CCode* code) {
    if (!code) return false;
    const bool tree = !Code_IsBytecodeMode();
    if (tree && g_treeEventNesting >= kVMMaxNesting) {
        Code_Error_ReportRuntime("Execution Error - Code nested too deeply", false);
        return false;
    }
    if (tree) ++g_treeEventNesting;
    ScriptValue result{};
    bool ok = Code_ExecuteOrReport(self, other, code, &result);
    ScriptValue_Free(&result);
    if (tree) --g_treeEventNesting;
    return ok;
}

void ObjectCode_ReportRuntime(const char* message, bool fatal) { Code_Error_ReportRuntime(message, fatal); }
void ObjectCode_Report(const char* text, bool fatal) { Code_Error_Report(text, fatal); }

namespace {
// One of the three is set.
struct Retired {
    CObject* object;
    CEvent* event;
    CTimeLine* line;
};
std::vector<Retired>& RetiredList() {
    static auto* list = new std::vector<Retired>();  // reachable to the end: a run may never return
    return *list;
}

void Destroy(const Retired& r) {
    delete r.object;
    delete r.event;
    delete r.line;
}

void Retire(const Retired& r) {
    if (Code_RunDepth() == 0) Destroy(r);
    else RetiredList().push_back(r);
}
}  // namespace

void ObjectCode_Retire(CObject* object) { if (object) Retire({object, nullptr, nullptr}); }
void ObjectCode_Retire(CEvent* event) { if (event) Retire({nullptr, event, nullptr}); }
void ObjectCode_Retire(CTimeLine* line) { if (line) Retire({nullptr, nullptr, line}); }

void ObjectCode_FreeRetired() {
    std::vector<Retired>& list = RetiredList();
    while (!list.empty()) {
        std::vector<Retired> now;
        now.swap(list);
        for (const Retired& r : now) Destroy(r);
    }
}
