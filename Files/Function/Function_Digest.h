// The digest and base64 built-ins, registered with the platform-service family.
#pragma once
#include "Files/Code/ScriptValue.h"

// Each of these takes exactly one string argument and ignores self and other; r becomes the empty
// string first and is overwritten only once a result is complete, so a call that stops early still
// hands back a string.
void F_Base64Encode(ScriptValue* r, CInstance* self, CInstance* other, int argc, ScriptValue* a);
void F_Base64Decode(ScriptValue* r, CInstance* self, CInstance* other, int argc, ScriptValue* a);
void F_Md5StringUnicode(ScriptValue* r, CInstance* self, CInstance* other, int argc, ScriptValue* a);
void F_Md5StringUtf8(ScriptValue* r, CInstance* self, CInstance* other, int argc, ScriptValue* a);
void F_Md5File(ScriptValue* r, CInstance* self, CInstance* other, int argc, ScriptValue* a);
void F_Sha1StringUnicode(ScriptValue* r, CInstance* self, CInstance* other, int argc, ScriptValue* a);
void F_Sha1StringUtf8(ScriptValue* r, CInstance* self, CInstance* other, int argc, ScriptValue* a);
void F_Sha1File(ScriptValue* r, CInstance* self, CInstance* other, int argc, ScriptValue* a);
