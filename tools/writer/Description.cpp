/*
 * Reads the text description of a game and fills a GameWriter from it. Parse cuts the text into
 * sections, collects the names of all resources, and then lets the handler registered for each
 * kind turn its lines into records. The sections share lists through pointers: names, source to
 * compile, texture items used, keys already given and warnings. What depends on the whole
 * description, such as compiling the source, waits until the last handler has run. The smaller
 * functions read single values and put "line N:" in front of their errors, which Parse turns into
 * the file name and line.
 */
#include "writer/Description.h"
#include "writer/ExtensionChunk.h"
#include "writer/SoundChunks.h"
#include "writer/GameChunksWriter.h"
#include "writer/ObjectRoomWriter.h"
#include "writer/ResourceChunks.h"
#include "writer/TextureChunks.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "writer/LoadBack.h"
#include "writer/ScriptCode.h"

namespace tavw {

namespace {

// The line a compile error of source is reported at: a one-line value's own line (its text's
// further lines are no description lines); in a section's text (header > 0), whose lines are
// the description's, the line at fault, or the header when the message names none.
int Description_ErrorLine(int header, int firstLine, int32_t errorLine) {
    if (header <= 0) return firstLine;
    return errorLine > 0 ? errorLine : header;
}

std::string Trim(const std::string& s) {
    // Carriage returns count as blanks because Parse splits at newlines only, so files with CRLF
    // line ends read the same.
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}


// Reads one key at a time into the general record and stops at the first bad line. Fields set by
// earlier lines keep their values, so the writer is of no use after a failure.
bool GeneralSection(GameWriter& w, const DescriptionSection& s, std::string* error) {
    GeneralInfo& g = w.General();
    for (const DescriptionLine& l : s.lines) {
        std::string key, value, text;
        int64_t n = 0;
        if (!Description_KeyValueLine(s, l, &key, &value, error)) return false;
        // The bounds passed in are those of the field, which is why the casts after a successful
        // num() lose nothing.
        auto num = [&](int64_t lo, int64_t hi) { return Description_Number(l, key, value, lo, hi, &n, error); };
        auto txt = [&](std::optional<std::string>* field) {
            if (!Description_TextValue(l, key, value, &text, error)) return false;
            *field = text;
            return true;
        };
        bool ok = true;
        if (key == "name") ok = txt(&g.gameName);
        else if (key == "display_name") ok = txt(&g.displayName);
        else if (key == "config_name") ok = txt(&g.configName);
        else if (key == "tag") {
            // The player finds its general chunk by one of these tags only.
            ok = Description_Text(value, &text) && (text == "GEN8" || text == "GEN7" || text == "GENL");
            if (ok) g.tag = text;
            else *error = Description_LineError(l, "tag " + value + ": the general chunk's tag is GEN8, GEN7 or GENL");
        } else if (key == "debug") { if ((ok = num(0, 255))) g.debug = static_cast<uint8_t>(n); }
        else if (key == "version") {
            // The player plays version 8 only: below it the chunk has no window size.
            ok = Description_Int(value, &n) && n == 8;
            if (!ok) *error = Description_LineError(l, "version " + value + ": the player plays format version 8 only");
        }
        else if (key == "game_id") { if ((ok = num(INT32_MIN, INT32_MAX))) g.gameId = static_cast<int32_t>(n); }
        else if (key == "last_instance_id") { if ((ok = num(INT32_MIN, INT32_MAX))) g.lastInstanceId = static_cast<int32_t>(n); }
        else if (key == "last_tile_id") { if ((ok = num(INT32_MIN, INT32_MAX))) g.lastTileId = static_cast<int32_t>(n); }
        else if (key == "width") { if ((ok = num(1, INT32_MAX))) g.width = static_cast<int32_t>(n); }
        else if (key == "height") { if ((ok = num(1, INT32_MAX))) g.height = static_cast<int32_t>(n); }
        else if (key == "window_flags") { if ((ok = num(0, UINT32_MAX))) g.windowFlags = static_cast<uint32_t>(n); }
        else if (key == "room_order") {
            // The line states the complete order, so whatever the list held before is dropped.
            g.roomOrder.clear();
            std::istringstream in(value);
            std::string item;
            // Blanks separate the rooms, each given by name or by index. A room whose section
            // comes further down is already known, since Parse collects the names before any
            // handler runs. A room name with a blank in it has to be given by its index.
            while (ok && in >> item) {
                int32_t room = -1;
                ok = Description_Resource(s, l, kResRoom, item, false, &room, error);
                if (ok) g.roomOrder.push_back(room);
            }
            if (ok && g.roomOrder.empty()) {
                *error = Description_LineError(l, "room_order names no room (the game starts in the first one named)");
                ok = false;
            }
        } else {
            *error = Description_LineError(l, "unknown key " + key);
            ok = false;
        }
        if (!ok) return false;
    }
    return true;
}

bool StringsSection(GameWriter& w, const DescriptionSection& s, std::string* error) {
    for (const DescriptionLine& l : s.lines) {
        std::string text;
        // A text needs quotes when it has blanks at its ends, which are trimmed off otherwise, or
        // when it starts with # or [, which Parse would take for a comment or a header.
        if (!Description_Text(l.text, &text)) {
            *error = Description_LineError(l, "bad text");
            return false;
        }
        w.String(text);
    }
    return true;
}

// Events, scripts and moments name code entries: a second entry of one name would never run.
bool CodeNameTaken(GameWriter& w, const DescriptionSection& s, const std::string& name, std::string* error) {
    // True means the name is taken and the error is set, so callers stop on true, unlike with the
    // other checks here.
    if (w.FindCode(name) < 0) return false;
    *error = "line " + std::to_string(s.line) + ": a second code section named " + name +
             ": each code entry has a name of its own";
    return true;
}

// Assembles the section line by line, so that an error names its own line. Errors that show up
// only once the whole code is there, such as a label never placed, are reported at the header.
bool CodeSectionHandler(GameWriter& w, const DescriptionSection& s, std::string* error) {
    if (s.argument.empty()) {
        *error = "line " + std::to_string(s.line) + ": a code section needs a name";
        return false;
    }
    if (CodeNameTaken(w, s, s.argument, error)) return false;
    Asm a;
    for (const DescriptionLine& l : s.lines) {
        std::string e;
        if (!a.AssembleLine(l.text, &e)) {
            *error = Description_LineError(l, e);
            return false;
        }
    }
    std::string e;
    // Finish rewrites the branch words and empties the queue, so it runs on a copy. The code
    // handed to the writer still has its branches open.
    Asm check = a;
    if (!check.Finish(&e)) {
        *error = "line " + std::to_string(s.line) + ": " + e;
        return false;
    }
    w.AddCode(s.argument, a);
    return true;
}

// [script-code NAME] or [script-code NAME scripts=a,b,c]: the section's lines are script
// source. Without scripts= the scripts are the description's [script] sections. They keep their
// line numbers (blank and comment lines become empty lines), so the compiler's line numbers are
// the description's.
bool ScriptCodeSection(GameWriter& w, const DescriptionSection& s, std::string* error) {
    // Blanks separate the arguments: "main scripts=a,b" gives the name main and the scripts a and
    // b. There must be no blank after a comma, as "scripts=a, b" would leave b as an unknown
    // argument.
    std::istringstream args(s.argument);
    std::string name, item;
    args >> name;
    std::vector<std::string> scripts;
    bool scriptsGiven = false;
    while (args >> item) {
        if (item.rfind("scripts=", 0) != 0) {
            *error = "line " + std::to_string(s.line) + ": unknown argument " + item;
            return false;
        }
        // Kept apart from the list itself, because "scripts=" with nothing behind it means no
        // scripts at all and must not fall back to the description's own.
        scriptsGiven = true;
        std::istringstream list(item.substr(8));
        std::string script;
        while (std::getline(list, script, ','))
            if (!script.empty()) scripts.push_back(script);
    }
    if (name.empty()) {
        *error = "line " + std::to_string(s.line) + ": a script-code section needs a name";
        return false;
    }
    if (CodeNameTaken(w, s, name, error)) return false;
    // Without a list the source may call the description's own [script] sections.
    if (!scriptsGiven && s.names) scripts = s.names->Names(kResScript);
    std::string source = Description_SourceText(s);
    Asm a;
    std::string e;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    // The user constants of an [options] section above are known to the source.
    OptionsSection* options = w.FindSection<OptionsSection>();
    const int firstLine = Description_SourceLine(s);
    int32_t errorLine = 0;
    if (!CompileScript(source, scripts, &a, &e, options ? &options->options.constants : nullptr, Extension_Names(w),
                       s.names, &pairs, firstLine, &errorLine)) {
        *error = "line " + std::to_string(Description_ErrorLine(s.line, firstLine, errorLine)) + ": code " + name + ": " + e;
        return false;
    }
    // The source and its first line go with the entry for error messages. Having a source also
    // selects the entry for the last step of Parse, which settles the global names and passes over
    // entries without one.
    CodeInfo& code = w.Code(w.AddCode(name, a));
    code.source = source;
    code.firstLine = firstLine;
    code.debugPairs = std::move(pairs);
    return true;
}

// Each line is one name, taken whole. Nothing is checked, so this does not fail.
bool NamesSection(GameWriter& w, const DescriptionSection& s, bool vars) {
    for (const DescriptionLine& l : s.lines) {
        std::string name = Trim(l.text);
        if (vars)
            w.DeclareVariable(name);
        else
            w.DeclareFunction(name);
    }
    return true;
}

}  // namespace

bool Description_KeyValue(const std::string& line, std::string* key, std::string* value) {
    // Only the first = divides, so a value may contain more of them: "code = a == b" gives the key
    // code and the value "a == b". An empty value is accepted, an empty key is not.
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    *key = Trim(line.substr(0, eq));
    *value = Trim(line.substr(eq + 1));
    return !key->empty();
}

bool Description_KeyValueLine(const DescriptionLine& l, std::string* key, std::string* value, std::string* error) {
    if (Description_KeyValue(l.text, key, value)) return true;
    *error = Description_LineError(l, "expected key = value");
    return false;
}

// The form for handlers that fill one record: it also refuses a key given twice, unless the
// section's key table marks it as a list.
bool Description_KeyValueLine(const DescriptionSection& s, const DescriptionLine& l, std::string* key,
                              std::string* value, std::string* error) {
    if (!Description_KeyValueLine(l, key, value, error)) return false;
    if (s.keys)
        for (const DescriptionKey& k : *s.keys)
            if (k.name == *key && k.list) return true;
    return Description_GivenOnce(s, l, *key, error);
}

bool Description_GivenOnce(const DescriptionSection& s, const DescriptionLine& l, const std::string& key,
                           std::string* error) {
    if (!s.keyLines) return true;
    // emplace leaves an existing entry alone, so on a repeat at->second is still the line of the
    // first one. The map is shared by sections of equal kind and argument, so a repeat is found
    // across them too.
    const auto [at, first] = s.keyLines->emplace(key, l.number);
    if (first) return true;
    *error = Description_LineError(l, "a second " + key + " (the first is at line " + std::to_string(at->second) +
                                          "): the player would keep only the last one");
    return false;
}

std::string Description_Needs(const DescriptionLine& l, const std::string& key, const std::string& takes,
                              const std::string& detail) {
    return Description_LineError(l, key + " needs " + takes + (detail.empty() ? std::string() : ": " + detail));
}

// Takes the wording of what the key accepts from the key table of the section, so the message
// agrees with the table. A key not in it gets a general message.
std::string Description_BadValue(const DescriptionSection& s, const DescriptionLine& l, const std::string& key,
                                 const std::string& detail) {
    if (s.keys)
        for (const DescriptionKey& k : *s.keys)
            if (k.name == key) return Description_Needs(l, key, k.takes, detail);
    return Description_LineError(l, "bad value for " + key + (detail.empty() ? std::string() : ": " + detail));
}

std::string Description_NotANumber(const std::string& word) {
    // Only the first character decides: abc is called a name, 12x is not. The cast is needed
    // because isalpha is undefined for negative char values, which bytes above 127 can be.
    const bool name = !word.empty() && (std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_');
    return word + (name ? " is a name, not a number" : " is not a whole number");
}

// Two separate tests, so that a broken quote and a wrong encoding each get their own message. The
// encoding is checked after the escapes are resolved.
bool Description_TextValue(const DescriptionLine& l, const std::string& key, const std::string& value,
                           std::string* out, std::string* error) {
    if (!Description_Text(value, out)) {
        *error = Description_Needs(l, key, "a text, bare or in double quotes",
                                   "a quoted text ends with its \" and knows the escapes \\\" \\\\ \\n \\t only");
        return false;
    }
    if (!Description_IsUtf8(*out)) {
        *error = Description_Needs(l, key, "UTF-8 text", "it holds bytes that are not UTF-8");
        return false;
    }
    return true;
}

void Description_Warn(const DescriptionSection& s, const DescriptionLine& l, const std::string& message) {
    // A warning does not stop the section. Without a list to collect it, it is dropped.
    if (s.warnings) s.warnings->push_back(Description_LineError(l, message));
}

// A value that does not start with a quote is returned trimmed and otherwise unchanged,
// backslashes included; an empty one is a valid empty text. On failure the output may hold the
// part read so far.
bool Description_Text(const std::string& raw, std::string* out) {
    std::string v = Trim(raw);
    out->clear();
    if (v.empty() || v[0] != '"') {
        *out = v;
        return true;
    }
    size_t i = 1;
    while (i < v.size()) {
        char c = v[i++];
        // The closing quote must be the last character: "a" followed by b is refused rather than
        // cut short.
        if (c == '"') return i == v.size();
        if (c == '\\') {
            if (i >= v.size()) return false;
            const char e = v[i++];
            if (e != 'n' && e != 't' && e != '"' && e != '\\') return false;
            *out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
            *out += c;
        }
    }
    return false;
}

// Walks the text one character at a time: the first byte tells how many follow, and those are then
// checked before moving on.
bool Description_IsUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The result 0 stands for a byte that cannot start a character: a stray continuation byte
        // (0x80 to 0xBF), 0xC0 or 0xC1, which could only begin an overlong form, or anything above
        // 0xF4.
        const size_t more = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
        // The last byte needed is at i + more, so that index must lie inside the text. A lone 0xC3
        // at the end gives 0 + 1 >= 1 and is refused. The reads below depend on this test.
        if (more == 0 || i + more >= n) return false;
        for (size_t k = 1; k <= more; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        // No character in more bytes than it needs, no surrogate, nothing above U+10FFFF.
        if ((c == 0xE0 && p[i + 1] < 0xA0) || (c == 0xED && p[i + 1] >= 0xA0) || (c == 0xF0 && p[i + 1] < 0x90) ||
            (c == 0xF4 && p[i + 1] >= 0x90))
            return false;
        i += more + 1;
    }
    return true;
}

bool Description_Number(const DescriptionLine& l, const std::string& key, const std::string& value, int64_t lo,
                        int64_t hi, int64_t* out, std::string* error) {
    const bool number = Description_Int(value, out);
    if (number && *out >= lo && *out <= hi) return true;
    *error = Description_Needs(l, key, "a number from " + std::to_string(lo) + " to " + std::to_string(hi),
                               number ? std::string() : Description_NotANumber(Trim(value)));
    return false;
}

void Description_UseItem(const DescriptionSection& s, const DescriptionLine& l, int32_t item, std::string what) {
    // The index is only noted here. Parse compares it with the number of items after all sections
    // are read, so the section with the items may come later.
    if (s.itemUses) s.itemUses->push_back({l.number, item, std::move(what)});
}

bool Description_Int(const std::string& value, int64_t* out) {
    std::string v = Trim(value);
    if (v.empty()) return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts hexadecimal with 0x and reads a leading 0 as octal, so 010 is 8. errno must
    // be cleared first because success does not reset it.
    long long n = std::strtoll(v.c_str(), &end, 0);
    if (errno || *end) return false;
    *out = n;
    return true;
}

// Accepts the signed and the unsigned range of 32 bits and keeps the bits: 4294967295 becomes -1,
// the same as -1 itself.
bool Description_Int32(const std::string& text, int32_t* out) {
    int64_t n = 0;
    if (!Description_Int(text, &n) || n < INT32_MIN || n > UINT32_MAX) return false;
    *out = static_cast<int32_t>(static_cast<uint32_t>(n));
    return true;
}

bool Description_Float(const std::string& text, float* out) {
    // strtod reads nothing from an empty text yet leaves end at its terminating zero, which would
    // pass the test below. The text is not trimmed here, so a blank behind the number refuses it.
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    if (errno != 0 || !end || *end != 0) return false;
    *out = static_cast<float>(d);
    return true;
}

// Blanks separate the words up to the first quote; from there on the rest is a single word with
// its quotes kept, ready for Description_Text. So 3 5 "a b" gives 3, 5 and "a b".
std::vector<std::string> Description_Words(const std::string& value) {
    std::vector<std::string> out;
    size_t q = value.find('"');
    std::istringstream in(q == std::string::npos ? value : value.substr(0, q));
    std::string w;
    while (in >> w) out.push_back(w);
    if (q != std::string::npos) out.push_back(value.substr(q));
    return out;
}

// Parse recognises this exact "line N: " beginning and replaces it with the file name and number,
// so the two have to change together.
std::string Description_LineError(const DescriptionLine& l, const std::string& message) {
    return "line " + std::to_string(l.number) + ": " + message;
}

const char* ResourceKindName(ResourceKind kind) {
    // Indexed by the kind, so the order must follow the ResourceKind enumeration.
    static const char* const kNames[kResKindCount] = {"object", "sprite", "sound",  "background", "path",
                                                      "font",   "time line", "script", "room"};
    return kind >= 0 && kind < kResKindCount ? kNames[kind] : "resource";
}

// A word that reads as a number is taken as an index, so a resource named 7 can only be reached
// through its index. Other words are looked up by name, which fails when the section has no name
// table.
bool Description_Resource(const DescriptionSection& s, const DescriptionLine& l, ResourceKind kind,
                          const std::string& word, bool optional, int32_t* out, std::string* error) {
    const std::string what = ResourceKindName(kind);
    int64_t n = 0;
    if (Description_Int(word, &n)) {
        // Negative indices pass only where the resource is optional, and are returned unchanged.
        // Others must belong to a resource of the description, if there is a table to check
        // against.
        if (n < INT32_MIN || n > INT32_MAX || (n < 0 && !optional) ||
            (n >= 0 && s.names && !s.names->Exists(kind, static_cast<int32_t>(n)))) {
            *error = Description_LineError(l, "there is no " + what + " " + word);
            return false;
        }
        *out = static_cast<int32_t>(n);
        return true;
    }
    int32_t index = s.names ? s.names->Find(kind, word) : -1;
    if (index < 0) {
        *error = Description_LineError(l, "there is no " + what + " named " + word);
        return false;
    }
    *out = index;
    return true;
}

bool Description_ReadFile(const DescriptionSection& s, const DescriptionLine& l, const std::string& name,
                          std::vector<uint8_t>* out, std::string* error) {
    // Names are relative to the folder of the description, not to the working directory: for
    // games/a.txt the name img/x.png means games/img/x.png. A name that starts with / is used as
    // it is.
    size_t cut = s.file.find_last_of('/');
    std::string folder = cut == std::string::npos ? std::string() : s.file.substr(0, cut + 1);
    std::string path = name.empty() || name[0] == '/' ? name : folder + name;
    std::string why;
    InputFile identity;
    if (!InputFile_Read(path, out, &why, &identity)) {
        *error = Description_LineError(l, "cannot read " + path + ": " + why);
        return false;
    }
    // Goes to the parser's inputs_, where ParseFile has already put the description itself.
    if (s.inputs) s.inputs->push_back(std::move(identity));
    return true;
}

void Description_AddSource(const DescriptionSection& s, const std::string& text, int line, std::string what,
                           std::string name, std::function<void(GameWriter&, int32_t)> use, int header) {
    if (!s.sources) return;
    // Nothing is compiled yet, because the source may call scripts from sections further down.
    // Parse does it at the end: what begins its error messages, name becomes the name of the code
    // entry, and use receives the index of that entry if one is made.
    s.sources->push_back({text, line, header, std::move(what), std::move(name), std::move(use)});
}

bool Description_SourceValue(const DescriptionLine& l, const std::string& key, const std::string& value,
                             std::string* out, std::string* error) {
    if (Description_Text(value, out)) return true;
    *error = Description_LineError(l, "bad value for " + key + ": the quoted source does not end on its line (the "
                                      "value is one line; longer code goes in a [script-code] section)");
    return false;
}

// The source begins on the line below the header, even if that line is blank or a comment.
int Description_SourceLine(const DescriptionSection& s) { return s.line + 1; }

std::string Description_SourceText(const DescriptionSection& s) {
    std::string source;
    int at = Description_SourceLine(s);
    for (const DescriptionLine& l : s.lines) {
        for (; at < l.number; ++at) source += '\n';
        source += l.text;
    }
    return source;
}

// The sections handled in this file. The last two share one handler, its flag choosing between
// variables and functions.
void RegisterStandardSections(DescriptionParser& p) {
    p.Register("general", GeneralSection);
    p.Register("strings", StringsSection);
    p.Register("code", CodeSectionHandler);
    p.Register("script-code", ScriptCodeSection);
    p.Register("variables", [](GameWriter& w, const DescriptionSection& s, std::string*) { return NamesSection(w, s, true); });
    p.Register("functions", [](GameWriter& w, const DescriptionSection& s, std::string*) { return NamesSection(w, s, false); });
}

// All section kinds are registered here, before any Parse, since a header whose kind has no
// handler is refused.
DescriptionParser::DescriptionParser() {
    RegisterStandardSections(*this);
    RegisterResourceSections(*this);
    RegisterSoundSections(*this);
    RegisterObjectRoomSections(*this);
    RegisterGameSections(*this);
    RegisterExtensionSections(*this);
}

void DescriptionParser::Register(const std::string& kind, SectionHandler handler, std::vector<DescriptionKey> keys) {
    // Registering a kind a second time replaces its handler and its key table.
    handlers_[kind] = {std::move(handler), std::move(keys)};
}

// Checks run in the order registered, after the handlers of all sections, for rules that a single
// section cannot judge.
void DescriptionParser::RegisterCheck(DescriptionCheck check) { checks_.push_back(std::move(check)); }

const std::vector<DescriptionKey>& DescriptionParser::Keys(const std::string& kind) const {
    // An unknown kind returns this static empty list, so the reference stays valid after the call.
    static const std::vector<DescriptionKey> kNone;
    const auto at = handlers_.find(kind);
    return at == handlers_.end() ? kNone : at->second.keys;
}

// Works in fixed steps: split the text, collect resource names, run the handlers, run the checks,
// test rooms and texture items, and compile the source. Each step relies on the ones before it
// being complete. The first error ends the work with false and leaves the writer partly filled.
bool DescriptionParser::Parse(const std::string& text, const std::string& fileName, GameWriter& w, std::string* error) {
    std::vector<DescriptionSection> sections;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    warnings_.clear();
    auto fail = [&](int at, const std::string& m) {
        if (error) *error = fileName + ":" + std::to_string(at) + ": " + m;
        return false;
    };
    // Handlers name lines as "line N: ..."; turn that into "file:N: ...".
    auto named = [&](const std::string& e, int at) {
        if (e.rfind("line ", 0) != 0) return fileName + ":" + std::to_string(at) + ": " + e;
        const size_t colon = e.find(':');
        return fileName + ":" + e.substr(5, colon - 5) + e.substr(colon);
    };
    while (std::getline(in, line)) {
        // Each line counts, blank ones and comments too, so that the numbers agree with an editor.
        ++n;
        // A byte-order mark some editors put in front of UTF-8 text is no part of the first line.
        if (n == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        // Every text of the game (names, captions, strings, source) ends at a NUL in the player,
        // which would read only the part in front of it.
        if (line.find('\0') != std::string::npos)
            return fail(n, "a NUL character: the player's texts end at a NUL, so it would read this one cut short");
        std::string t = Trim(line);
        // This applies inside code sections as well: a line of source that starts with # is
        // dropped, and one that starts with [ is taken as a header.
        if (t.empty() || t[0] == '#') continue;
        if (t[0] == '[') {
            if (t.back() != ']') return fail(n, "a section header ends with ]");
            std::string inner = Trim(t.substr(1, t.size() - 2));
            // The first blank divides kind from argument: [script-code main scripts=a] has the
            // kind script-code and the argument "main scripts=a".
            size_t sp = inner.find_first_of(" \t");
            DescriptionSection s;
            s.kind = inner.substr(0, sp);
            s.argument = sp == std::string::npos ? std::string() : Trim(inner.substr(sp));
            s.line = n;
            s.file = fileName;
            if (!handlers_.count(s.kind)) return fail(n, "unknown section [" + s.kind + "]");
            sections.push_back(std::move(s));
            continue;
        }
        if (sections.empty()) return fail(n, "text before the first section");
        // The trimmed text is stored, so indentation does not reach the handlers.
        sections.back().lines.push_back({n, t});
    }
    if (sections.empty()) {
        if (error) *error = fileName + ": the description has no sections (it is empty or only comments)";
        return false;
    }
    // Every resource section's name and index first, so that any line may name any of them.
    ResourceNames names;
    static const std::map<std::string, ResourceKind> kKinds = {
        {"object", kResObject}, {"sprite", kResSprite}, {"sound", kResSound},        {"background", kResBackground},
        {"path", kResPath},     {"font", kResFont},     {"timeline", kResTimeLine}, {"script", kResScript},
        {"room", kResRoom}};
    for (const DescriptionSection& s : sections) {
        auto kind = kKinds.find(s.kind);
        if (kind == kKinds.end()) continue;
        // A gap is entered under an empty name further down, so it still takes up its slot and the
        // resources after it keep their index. It is also left out of the test for repeated names,
        // since - may occur many times.
        const bool gap = (kind->second == kResObject || kind->second == kResRoom) && s.argument == "-";
        // Only a path leaves an empty slot without a name; every other resource is named.
        if (s.argument.empty() && kind->second != kResPath)
            return fail(s.line, "[" + s.kind + "] needs a name" +
                                    (kind->second == kResObject || kind->second == kResRoom
                                         ? std::string(" (or - for an empty slot)")
                                         : std::string()));
        // A name given twice would be taken for one of the two resources, silently.
        if (!gap && !s.argument.empty() && names.Find(kind->second, s.argument) >= 0) {
            int first = 0;
            for (const DescriptionSection& f : sections)
                if (f.kind == s.kind && f.argument == s.argument) {
                    first = f.line;
                    break;
                }
            return fail(s.line, "a second [" + s.kind + " " + s.argument + "] (the first is at line " +
                                    std::to_string(first) + "): each resource has a name of its own");
        }
        names.Add(kind->second, gap ? std::string() : s.argument);
    }
    std::vector<DescriptionSource> sources;
    std::vector<DescriptionItemUse> itemUses;
    // The globalvar declarations of this game's source alone, from the first section on.
    ScriptDeclarations declarations;
    std::vector<std::string> warnings;
    // Sections of one kind and argument fill one record (two [general] sections, ...).
    std::map<std::pair<std::string, std::string>, std::unordered_map<std::string, int>> keyLines;
    for (DescriptionSection& s : sections) {
        const Kind& kind = handlers_[s.kind];
        // These point at locals of this call, so a handler must not keep them. The key map is a
        // std::map, whose entries stay in place when later sections add theirs.
        s.names = &names;
        s.sources = &sources;
        s.itemUses = &itemUses;
        s.keyLines = &keyLines[{s.kind, s.argument}];
        s.keys = &kind.keys;
        s.warnings = &warnings;
        s.inputs = &inputs_;
        std::string e;
        // Must be taken before the handler runs: LoadBack_NoteSection receives the earlier counts
        // once the section has added its records.
        const RecordCounts before = LoadBack_CountRecords(w);
        if (!kind.handler(w, s, &e)) {
            if (error) *error = named(e, s.line);
            return false;
        }
        LoadBack_NoteSection(w, before, s);
    }
    for (const DescriptionCheck& check : checks_) {
        std::string e;
        if (!check(w, &e)) {
            // A check may name a line or speak of the whole description; only the first form gets
            // a number behind the file name.
            if (error) *error = e.rfind("line ", 0) == 0 ? named(e, 0) : fileName + ": " + e;
            return false;
        }
    }
    // Published once sections and checks have passed, and so also present if a later step still
    // fails.
    for (const std::string& warning : warnings) warnings_.push_back(named(warning, 0));
    // The player starts in the first room of the order and refuses a game with rooms and no
    // order, so the description is refused here, where the missing line can be named.
    const RoomSection* rooms = w.FindSection<RoomSection>();
    // A slot left empty with - has no value in this list, so a description with nothing but gaps
    // counts as having no room.
    const bool anyRoom = rooms && std::any_of(rooms->rooms.begin(), rooms->rooms.end(),
                                              [](const std::optional<RoomDesc>& r) { return r.has_value(); });
    if (!anyRoom) {
        if (error) *error = fileName + ": the description has no [room]: the game needs a room to start in";
        return false;
    }
    // A sprite frame that names no item makes the player call the sprite chunk damaged; a
    // background or font would silently have no picture.
    const TexturePageItemsSection* items = w.FindSection<TexturePageItemsSection>();
    const size_t itemCount = items ? items->items.size() : 0;
    // With 3 items the valid indices are 0 to 2, so a use of 3 is refused. Negative ones are
    // passed over.
    for (const DescriptionItemUse& use : itemUses)
        if (use.item >= 0 && static_cast<size_t>(use.item) >= itemCount)
            return fail(use.line, use.what + " names texture-page item " + std::to_string(use.item) + ", but the description has " +
                                      (itemCount == 0 ? std::string("none") : "items 0 to " + std::to_string(itemCount - 1)));
    if (w.General().roomOrder.empty()) {
        if (error)
            *error = fileName + ": no room_order in [general]: a game with rooms needs room_order = its rooms in play "
                                "order (the game starts in the first)";
        return false;
    }
    // A game without compiled code carries the source, which the player compiles when the game
    // starts: it is compiled now as it will be then. A game with compiled code runs code entries
    // only, so each piece of source becomes an entry of its own, with the source and debug
    // pairs that name its lines in run-time errors and breakpoints.
    const bool compiled = WriterHasBytecode(w);
    const std::vector<std::string> scripts = names.Names(kResScript);
    const OptionsSection* options = w.FindSection<OptionsSection>();
    const std::vector<ExtensionName> extensions = Extension_Names(w);
    std::vector<std::pair<int32_t, int32_t>> pairs;
    // Whether the game has compiled code was settled before this loop, because the loop adds code
    // entries of its own.
    for (DescriptionSource& source : sources) {
        Asm code;
        std::string e;
        int32_t errorLine = 0;
        if (!CompileScript(source.text, scripts, &code, &e, options ? &options->options.constants : nullptr,
                           extensions, &names, compiled ? &pairs : nullptr, source.firstLine, &errorLine))
            return fail(Description_ErrorLine(source.header, source.firstLine, errorLine), source.what + ": " + e);
        // Without compiled code the compilation served as a check only, and its result is dropped.
        if (!compiled) continue;
        if (w.FindCode(source.name) >= 0)
            return fail(Description_ErrorLine(source.header, source.firstLine, 0),
                        source.what + ": its code entry would be named " + source.name +
                            ", which a code section of the description already is");
        const int32_t entry = w.AddCode(source.name, code);
        w.SetRecordLine("CODE", entry, Description_ErrorLine(source.header, source.firstLine, 0));
        // The text can be moved out because compiling, which needed it, is finished.
        w.Code(entry).source = std::move(source.text);
        w.Code(entry).firstLine = source.firstLine;
        w.Code(entry).debugPairs = std::move(pairs);
        // Comes last, so the entry already has its source and debug pairs when the record that
        // wanted it learns its index.
        if (source.use) source.use(w, entry);
    }
    // Every piece is compiled and every declaration known: a name is global wherever it is
    // named plainly, as in the player, which compiles every piece before any of it runs.
    for (int32_t i = 0; i < w.CodeCount(); ++i)
        if (w.Code(i).source) declarations.Settle(&w.Code(i).code);
    return true;
}

bool DescriptionParser::ParseFile(const std::string& path, GameWriter& w, std::string* error) {
    // Cleared here and not in Parse, so that the description is the first entry and the files its
    // sections read follow it.
    inputs_.clear();
    std::vector<uint8_t> bytes;
    std::string why;
    InputFile identity;
    if (!InputFile_Read(path, &bytes, &why, &identity)) {
        if (error) *error = "cannot read " + path + ": " + why;
        return false;
    }
    inputs_.push_back(std::move(identity));
    // Built from the byte range and not from a C string, so a NUL in the file survives and Parse
    // can refuse it by line.
    return Parse(std::string(bytes.begin(), bytes.end()), path, w, error);
}

}  // namespace tavw
