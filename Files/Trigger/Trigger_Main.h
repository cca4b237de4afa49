// Triggers: named conditions in the script language with a moment at which they are checked
// and the name of the constant game code refers to them by. The table is keyed by index; the
// game file's trigger chunk fills it and shut-down empties it. Nothing checks a trigger.
#pragma once
#include <cstdint>

#include "Files/DataFile/FileView.h"

class CCode;
class CStream;

class CTrigger {
public:
    explicit CTrigger(int32_t index);
    virtual ~CTrigger();
    CTrigger(const CTrigger&) = delete;
    CTrigger& operator=(const CTrigger&) = delete;

    // Version 800: name, condition, moment, constant name. The code and texts are dropped and
    // the moment set to 1 first; any other version reads nothing more and answers false.
    bool ReadFromStream(CStream* stream);
    // Compiles the condition under the name "Trigger.<name>"; answers whether it compiled.
    bool Compile();

    int32_t Index() const { return index_; }
    int32_t Moment() const { return moment_; }
    void SetMoment(int32_t moment) { moment_ = moment; }
    const char* Name() const { return name_; }
    const char* Condition() const { return condition_; }
    const char* ConstantName() const { return constantName_; }
    const CCode* ConditionCode() const { return code_; }
    // Each keeps a copy of the text (null keeps the old text).
    void SetName(const char* text);
    void SetCondition(const char* text);

private:
    void DropCode();

    char* name_ = nullptr;
    char* condition_ = nullptr;
    CCode* code_ = nullptr;
    char* constantName_ = nullptr;
    int32_t moment_ = 1;
    int32_t index_;
};

// Puts a trigger into the table under its index (the table owns it).
void Trigger_Add(CTrigger* trigger);
bool Trigger_Exists(int32_t index);
CTrigger* Trigger_Find(int32_t index);
const char* Trigger_GetName(int32_t index);
int32_t Trigger_Count();
// The index of the first trigger whose constant name is exactly the text; -1 when none.
int32_t Trigger_FindByConstantName(const char* name);
void Trigger_Clear();
