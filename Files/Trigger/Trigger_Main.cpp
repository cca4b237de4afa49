/*
 * Keeps the triggers in a hash table by index, reads each one from a stream and compiles its
 * condition into a code unit. The table owns what Trigger_Add gives it, and g_count follows its
 * insertions and clearing. A trigger owns its texts and its code, and the code refers to the
 * condition text, so the code is dropped before the texts are replaced or freed.
 */
#include "Files/Trigger/Trigger_Main.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/DataFile/DataFile_Main.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

namespace {

Hash<CTrigger>& Table() {
    static Hash<CTrigger> table(64, true);
    return table;
}
int32_t g_count = 0;

}  // namespace

CTrigger::CTrigger(int32_t index) : index_(index) {}

CTrigger::~CTrigger() {
    DropCode();
    MEM_FREE(name_);
    MEM_FREE(condition_);
    MEM_FREE(constantName_);
}

void CTrigger::DropCode() {
    delete code_;
    code_ = nullptr;
}

// A null text keeps the old one; a text that fits reuses its block.
void CTrigger::SetName(const char* text) {
    if (text) String_Assign(&name_, text);
}
void CTrigger::SetCondition(const char* text) {
    if (text) String_Assign(&condition_, text);
}

bool CTrigger::ReadFromStream(CStream* s) {
    DropCode();
    String_Assign(&name_, nullptr);
    String_Assign(&condition_, nullptr);
    String_Assign(&constantName_, nullptr);
    moment_ = 1;
    if (!s || s->ReadInt() != 800) return false;
    char* text = nullptr;
    if (!s->ReadString(&text)) return false;
    // ReadString hands over a new block, and the old text was released above. Storing each text
    // before the next read lets the destructor free it if a later read fails.
    name_ = text;
    if (!s->ReadString(&text)) return false;
    condition_ = text;
    moment_ = s->ReadInt();
    if (!s->ReadString(&text)) return false;
    constantName_ = text;
    // A moment past the end reads as zero; a record cut short is still a bad record.
    return s->GetPosition() <= s->GetSize();
}

bool CTrigger::Compile() {
    DropCode();
    // The unit reads the condition in place; the trigger keeps it alive as long as the code.
    code_ = new CCode(condition_ ? condition_ : "", false);
    char name[256];
    // Cut to 255 characters, which leaves 247 for the trigger's name after the prefix.
    std::snprintf(name, sizeof name, "Trigger.%s", name_ ? name_ : "");
    return code_->Compile(name);
}

void Trigger_Add(CTrigger* trigger) {
    if (!trigger) return;
    // A trigger the table does not take is deleted here, so the caller must not use its pointer
    // after this call.
    if (Table().Insert(trigger->Index(), trigger)) ++g_count;
    else delete trigger;
}

CTrigger* Trigger_Find(int32_t index) { return Table().Find(index); }
bool Trigger_Exists(int32_t index) { return Trigger_Find(index) != nullptr; }
const char* Trigger_GetName(int32_t index) {
    CTrigger* t = Trigger_Find(index);
    return t ? t->Name() : nullptr;
}
int32_t Trigger_Count() { return g_count; }

// Triggers without a constant name are passed over. With duplicates, the one the table's iterator
// reaches first wins.
int32_t Trigger_FindByConstantName(const char* name) {
    if (!name) return -1;
    Hash<CTrigger>::Iterator it(&Table());
    for (CTrigger* t = it.First(); t; t = it.Next())
        if (t->ConstantName() && std::strcmp(t->ConstantName(), name) == 0) return t->Index();
    return -1;
}

void Trigger_Clear() {
    Table().Clear(kDeleteObject);
    g_count = 0;
}
