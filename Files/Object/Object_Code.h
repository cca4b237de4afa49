// The code units that events, rooms and stored instances hold: made from source text or from
// an entry of the game file's code chunk, compiled under a name, and run for self and other.
// Everything these modules do with a CCode goes through here.
#pragma once
#include <cstdint>

class CCode;
class CEvent;
class CInstance;
class CObject;
class CTimeLine;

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
// Deletes what game code took away (an object, an event, a time line) at once when no code
// runs, else once the outermost run has returned: it may hold the code that is running (an
// object deleting itself in its own event).
void ObjectCode_Retire(CObject* object);
void ObjectCode_Retire(CEvent* event);
void ObjectCode_Retire(CTimeLine* line);
// Called by the outermost run as it returns; destroying may retire more.
void ObjectCode_FreeRetired();
