// The code units that events, rooms and stored instances hold: made from source text or from
// an entry of the game file's code chunk, compiled under a name, and run for self and other.
// Everything these modules do with a CCode goes through here.
#pragma once
#include <cstdint>

class CCode;
class CInstance;

CCode* ObjectCode_FromSource(const char* source);
CCode* ObjectCode_FromIndex(int32_t entry);
void ObjectCode_Delete(CCode* code);
// False after the compiler recorded its message (ObjectCode_ErrorText).
bool ObjectCode_Compile(CCode* code, const char* name);
const char* ObjectCode_ErrorText();
// Runs a program for self and other, reporting a failure as a non-fatal run-time error.
bool ObjectCode_Run(CInstance* self, CInstance* other, CCode* code);
void ObjectCode_ReportRuntime(const char* message, bool fatal);
void ObjectCode_Report(const char* text, bool fatal);
// Deletes what game code took away (an object, an event, a time line) once no code runs: it
// may hold the code that is running.
void ObjectCode_Retire(void (*destroy)(void*), void* what);
template <typename T>
void ObjectCode_Retire(T* p) {
    if (p) ObjectCode_Retire([](void* q) { delete static_cast<T*>(q); }, p);
}
