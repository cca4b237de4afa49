#include "Files/Object/Object_Code.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/ScriptValue.h"

CCode* ObjectCode_FromSource(const char* source) { return new CCode(source ? source : "", false); }
CCode* ObjectCode_FromIndex(int32_t entry) { return CCode::FromIndex(entry, false); }
void ObjectCode_Delete(CCode* code) { delete code; }
bool ObjectCode_Compile(CCode* code, const char* name) { return code && code->Compile(name); }
const char* ObjectCode_ErrorText() { return Code_Error_PendingText(); }

bool ObjectCode_Run(CInstance* self, CInstance* other, CCode* code) {
    if (!code) return false;
    ScriptValue result{};
    bool ok = Code_ExecuteOrReport(self, other, code, &result);
    ScriptValue_Free(&result);
    return ok;
}

void ObjectCode_ReportRuntime(const char* message, bool fatal) { Code_Error_ReportRuntime(message, fatal); }
void ObjectCode_Report(const char* text, bool fatal) { Code_Error_Report(text, fatal); }
