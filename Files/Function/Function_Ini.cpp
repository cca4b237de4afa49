// The INI built-ins over one open IniFile in the save area, and the registry built-ins over a
// list of names and values that lives for one run only.
#include <strings.h>

#include <string>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/IniFile.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_File.h"
#include "Files/Run/Run_Steps.h"

namespace {

// The one open file, or null. It is owned here, created by F_IniOpen and deleted by
// Ini_CloseOpenFile.
IniFile* g_ini = nullptr;

struct RegistryNode {
    std::string name;  // as first written; found again whatever its case
    std::string value;
    // A null text is stored as an empty value, since a std::string cannot be built from null.
    void SetValue(const char* text) { value = text ? text : ""; }
};
// Names are appended; lookups take the first match, as a list walked from its head does.
std::vector<RegistryNode> g_registry;

const char* Text(const ScriptValue& v) { return ScriptValue_Text(&v); }

// Both ini_write_real and registry_write_real store their numbers through this, so the two keep
// the same text form.
std::string FixedText(double d) {
    // The largest double has 309 digits before the point; 400 bytes hold them with sign and
    // decimals.
    char text[400];
    File_FormatFixed(text, sizeof text, d, 0, 6);
    return text;
}

// Reports the error when no file is open and answers null. Callers then return at once, leaving
// their result as it was passed in.
IniFile* OpenIni(const char* what) {
    if (!g_ini) Code_Error_ReportRuntime(what, false);
    return g_ini;
}
constexpr const char* kUndefinedRead = "Trying to read from undefined INI file";
constexpr const char* kUndefinedChange = "Trying to change undefined INI file";

void F_IniOpen(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    // Closing first flushes and frees the earlier file; otherwise its pointer would be lost when
    // g_ini is overwritten.
    Ini_CloseOpenFile();
    g_ini = new IniFile(Text(args[0]), false);
}

void F_IniClose(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { Ini_CloseOpenFile(); }

void F_IniReadString(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    IniFile* ini = OpenIni(kUndefinedRead);
    if (!ini) return;
    if (IniKey* key = ini->FindKey(Text(args[0]), Text(args[1]))) File_SetResultText(result, key->value);
    else File_SetResultText(result, ScriptValue_IsString(&args[2]) ? Text(args[2]) : "");
}

void F_IniReadReal(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    IniFile* ini = OpenIni(kUndefinedRead);
    if (!ini) return;
    // The stored text is converted on each read, a null value as empty text. The default matters
    // only when the key is missing: a real is returned as it is, a string goes through the same
    // conversion.
    if (IniKey* key = ini->FindKey(Text(args[0]), Text(args[1]))) ScriptValue_SetReal(result, Real_FromText(key->value ? key->value : ""));
    else if (!ScriptValue_IsString(&args[2])) ScriptValue_SetReal(result, args[2].val);
    else ScriptValue_SetReal(result, Real_FromText(Text(args[2])));
}

void F_IniWriteString(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args) {
    IniFile* ini = OpenIni(kUndefinedRead);
    if (!ini) return;
    // Nothing is converted silently: a real passed as the value is reported and the file stays
    // unchanged.
    if (argc != 3 || !ScriptValue_IsString(&args[0]) || !ScriptValue_IsString(&args[1]) || !ScriptValue_IsString(&args[2])) {
        Code_Error_ReportRuntime("Wrong argument types for ini_write_string", false);
        return;
    }
    ini->WriteString(Text(args[0]), Text(args[1]), Text(args[2]));
}

void F_IniWriteReal(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args) {
    IniFile* ini = OpenIni(kUndefinedRead);
    if (!ini) return;
    // The mirror of ini_write_string: here a string value is refused, so ini_write_real("s", "k",
    // "5") writes nothing.
    if (argc != 3 || !ScriptValue_IsString(&args[0]) || !ScriptValue_IsString(&args[1]) || ScriptValue_IsString(&args[2])) {
        Code_Error_ReportRuntime("Wrong argument types for ini_write_real", false);
        return;
    }
    ini->WriteString(Text(args[0]), Text(args[1]), FixedText(args[2].val).c_str());
}

void F_IniKeyExists(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    IniFile* ini = OpenIni(kUndefinedRead);
    // Answers 1 or 0 only while a file is open; without one, no result is set after the error
    // report.
    if (ini) ScriptValue_SetReal(result, ini->FindKey(Text(args[0]), Text(args[1])) ? 1.0 : 0.0);
}

void F_IniSectionExists(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    IniFile* ini = OpenIni(kUndefinedRead);
    if (ini) ScriptValue_SetReal(result, ini->FindSection(Text(args[0])) ? 1.0 : 0.0);
}

void F_IniKeyDelete(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    if (IniFile* ini = OpenIni(kUndefinedChange)) ini->DeleteKey(Text(args[0]), Text(args[1]));
}

void F_IniSectionDelete(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    if (IniFile* ini = OpenIni(kUndefinedChange)) ini->DeleteSection(Text(args[0]));
}

// ---- registry

RegistryNode* Registry_Find(const char* name) {
    // Letter case is ignored, so "Lives" and "LIVES" meet in one node.
    for (RegistryNode& n : g_registry)
        if (strcasecmp(n.name.c_str(), name) == 0) return &n;
    return nullptr;
}

bool Registry_Contains(const char* name) { return Registry_Find(name) != nullptr; }

// The pointer holds only until the next append, because a growing vector moves its nodes.
// RegistryWrite uses it at once and keeps nothing.
RegistryNode* Registry_Append(const char* name) {
    g_registry.push_back(RegistryNode{name, std::string()});
    return &g_registry.back();
}

void RegistryWrite(const char* name, const char* value) {
    // An existing node keeps the spelling of its first write: "Lives" = "3" followed by "LIVES" =
    // "5" leaves one node, "Lives", with "5".
    RegistryNode* n = Registry_Find(name);
    if (!n) n = Registry_Append(name);
    n->SetValue(value);
}

void F_RegistryWriteString(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    RegistryWrite(Text(args[0]), Text(args[1]));
}

void F_RegistryWriteReal(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    // The temporary string from FixedText lives until the whole call ends, so its c_str() stays
    // valid while RegistryWrite copies it.
    RegistryWrite(Text(args[0]), FixedText(args[1].val).c_str());
}

void F_RegistryReadString(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    const RegistryNode* n = Registry_Find(Text(args[0]));
    // A missing name and a stored empty text both answer ""; registry_exists tells them apart.
    File_SetResultText(result, n ? n->value.c_str() : "");
}

void F_RegistryReadReal(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    const RegistryNode* n = Registry_Find(Text(args[0]));
    // Values are kept as text whichever function wrote them, so the number is converted on each
    // read; a missing name gives 0.
    ScriptValue_SetReal(result, n ? Real_FromText(n->value.c_str()) : 0.0);
}

void F_RegistryExists(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    ScriptValue_SetReal(result, Registry_Contains(Text(args[0])) ? 1.0 : 0.0);
}

// The keys of other programs are never reached: these read nothing and write nothing.
void F_RegistryNothing(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) {}
// Separate from F_RegistryNothing because a string read has to hand back a text, here always an
// empty one.
void F_RegistryReadStringExt(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) { File_SetResultText(result, ""); }

}  // namespace

void Ini_CloseOpenFile() {
    if (!g_ini) return;
    // The flush needs the object and so comes before the delete. Setting g_ini to null makes a
    // second close do nothing and lets OpenIni report later use.
    g_ini->Flush();
    delete g_ini;
    g_ini = nullptr;
}

void Registry_FreeAll() {
    // Clearing alone keeps the vector's capacity; the shrink asks for that memory back as well.
    g_registry.clear();
    g_registry.shrink_to_fit();
}

void Ini_AddFunctions() {
    Code_Function_Add("registry_write_string", F_RegistryWriteString, 2);
    Code_Function_Add("registry_write_real", F_RegistryWriteReal, 2);
    Code_Function_Add("registry_read_string", F_RegistryReadString, 1);
    Code_Function_Add("registry_read_real", F_RegistryReadReal, 1);
    Code_Function_Add("registry_exists", F_RegistryExists, 1);
    // The _ext names and registry_set_root are registered with their argument counts although the
    // handlers ignore the arguments. Those bound to F_RegistryNothing also leave the result
    // untouched.
    Code_Function_Add("registry_write_string_ext", F_RegistryNothing, 3);
    Code_Function_Add("registry_write_real_ext", F_RegistryNothing, 3);
    Code_Function_Add("registry_read_string_ext", F_RegistryReadStringExt, 2);
    Code_Function_Add("registry_read_real_ext", F_RegistryNothing, 2);
    Code_Function_Add("registry_exists_ext", F_RegistryNothing, 2);
    Code_Function_Add("registry_set_root", F_RegistryNothing, 1);
    Code_Function_Add("ini_open", F_IniOpen, 1);
    Code_Function_Add("ini_close", F_IniClose, 0);
    Code_Function_Add("ini_read_string", F_IniReadString, 3);
    Code_Function_Add("ini_read_real", F_IniReadReal, 3);
    Code_Function_Add("ini_write_string", F_IniWriteString, 3);
    Code_Function_Add("ini_write_real", F_IniWriteReal, 3);
    Code_Function_Add("ini_key_exists", F_IniKeyExists, 2);
    Code_Function_Add("ini_section_exists", F_IniSectionExists, 1);
    Code_Function_Add("ini_key_delete", F_IniKeyDelete, 2);
    Code_Function_Add("ini_section_delete", F_IniSectionDelete, 1);
}
