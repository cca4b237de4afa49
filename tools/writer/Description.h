// The readable description of a game that tavpack turns into a game file. It is a list of
// sections, each opened by a header line "[kind argument]"; the lines up to the next header
// belong to it and are handed to the handler registered for the kind. Lines that start with
// '#' (after blanks) are comments; blank lines are skipped.
//
//   [general]               key = value lines: name, display_name, config_name, tag, debug,
//                           version, game_id, last_instance_id, last_tile_id, width, height,
//                           window_flags, room_order (room names or numbers separated by blanks)
//   [strings]               one text per line ("quoted" or bare), in string-chunk order
//   [code NAME]             assembler lines (see Assembler.h): "push.e 5", "pop.v.i self.x", ...
//   [script-code NAME]      script source compiled by the player's compiler (ScriptCode.h); it
//                           may call the [script] sections, or the scripts named in script-chunk
//                           order by "[script-code NAME scripts=a,b]"
//   [variables] / [functions]  names with a record even when no code uses them
//   [options]               key = value: create_event_first, errors_fatal, show_errors,
//                           unset_is_error, use_audio (0 or 1); constant = NAME VALUE
//   [script NAME]           the script's source text, or "@NAME" naming a [code] entry
//   [timeline NAME]         moment STEP = CODE lines in rising steps; CODE is "@NAME" for a
//                           [code] entry (games with bytecode) or source text ("quoted" or bare)
//
// In a game with compiled code ([code] or [script-code] sections) every piece of source text
// becomes a code entry of its own (see DescriptionSource); without, the file carries the text.
//   [extension NAME]        a package of the extension chunk: see ExtensionChunk.h
//   [object NAME], [room NAME] and the resource sections ([page], [entries], [sprite],
//   [background], [font], [font_codes]): see ObjectRoomDescription.cpp and
//   ResourceDescription.cpp; [sound NAME]: see SoundChunks.h.
//
// Wherever a line names a resource (a sprite, an object, a room, ...) it may give the name of
// the resource's section or its index; tools/writer/README.md describes every line.
//
// New chunk kinds add their sections with DescriptionParser::Register (see
// RegisterStandardSections for the pattern).
#pragma once
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "writer/GameWriter.h"
#include "writer/PackFiles.h"
#include "writer/ResourceNames.h"

namespace tavw {

struct DescriptionLine {
    int number = 0;
    std::string text;  // without the line end; comments and blank lines are not listed
};

// Source text that the parser compiles once every section is read (so that every script,
// resource, constant and extension function it may name is known). In a game without compiled
// code the player compiles the text when the game starts, and its errors should stop the packing
// instead; in a game with compiled code the text becomes a code entry of its own, named name,
// with its source and debug pairs, and use hands its index to the field that runs it.
struct DescriptionSource {
    std::string text;
    int firstLine = 1;   // the description line text's first line stands at
    int header = 0;      // a section's text: the header's line (see Description_AddSource)
    std::string what;    // "object obj_a event 3 0", ...
    std::string name;   // the code entry's name: "obj_a_event_3_0", ...
    std::function<void(GameWriter&, int32_t entry)> use;
};

// A line that names a texture-page item. Items are numbered across every [entries] section and
// every sprite strip, so the check waits until all sections are read.
struct DescriptionItemUse {
    int line = 0;
    int32_t item = 0;
    std::string what;  // "sprite s frame", ...
};

// A key of a section kind: what its value takes, as a refusal says it ("a flag (a number: 0 off,
// anything else on)", "X Y OBJECT ID [ENTRY | \"source\"]"), and whether it is a list by nature,
// given on many lines (point, event, instance, ...); any other key takes one line per section.
struct DescriptionKey {
    std::string name;
    std::string takes;
    bool list = false;
};
// What the fields every kind has take.
inline constexpr const char* kTakesFlag = "a flag (a number: 0 off, anything else on)";
inline constexpr const char* kTakesReal = "a real number";

struct DescriptionSection {
    std::string kind;
    std::string argument;  // the rest of the header after the kind, trimmed
    int line = 0;          // line of the header
    std::string file;      // the description's path (for messages and relative file names)
    std::vector<DescriptionLine> lines;
    // Set by the parser: every resource the description names, and the list of source
    // texts to compile once all sections are read (null when a handler runs on its own).
    const ResourceNames* names = nullptr;
    std::vector<DescriptionSource>* sources = nullptr;
    std::vector<DescriptionItemUse>* itemUses = nullptr;
    // The line of every key given so far in this section, and in the earlier sections of the
    // same kind and argument (two [general] sections fill one general chunk); null when a
    // handler runs on its own. Keys that are lists by nature (see DescriptionKey) repeat.
    std::unordered_map<std::string, int>* keyLines = nullptr;
    const std::vector<DescriptionKey>* keys = nullptr;
    // Lines the packing goes on from, told to the user ("line N: ..."); null on its own.
    std::vector<std::string>* warnings = nullptr;
    std::vector<InputFile>* inputs = nullptr;  // every file the description has read
};

// A handler reports a problem as "line N: message" in *error, or just a message.
using SectionHandler = std::function<bool(GameWriter& w, const DescriptionSection& s, std::string* error)>;
// A check that needs every section read (a parent chain through later objects, ...); it reports
// as a handler does.
using DescriptionCheck = std::function<bool(GameWriter& w, std::string* error)>;

class DescriptionParser {
public:
    DescriptionParser();
    // keys: what each key of the kind takes and which keys repeat (Description_KeyValueLine,
    // Description_BadValue).
    void Register(const std::string& kind, SectionHandler handler, std::vector<DescriptionKey> keys = {});
    // Runs once every section is read, before the source is compiled.
    void RegisterCheck(DescriptionCheck check);
    // Reads the description text into w. The error names "file:line: ...".
    bool Parse(const std::string& text, const std::string& fileName, GameWriter& w, std::string* error);
    bool ParseFile(const std::string& path, GameWriter& w, std::string* error);
    // The keys registered for a section kind (empty for an unknown kind).
    const std::vector<DescriptionKey>& Keys(const std::string& kind) const;
    // What the last Parse packed but told the user about, as "file:line: ...".
    const std::vector<std::string>& Warnings() const { return warnings_; }
    // The files read by the last ParseFile (the description first) and Parse.
    const std::vector<InputFile>& Inputs() const { return inputs_; }

private:
    struct Kind {
        SectionHandler handler;
        std::vector<DescriptionKey> keys;
    };
    std::map<std::string, Kind> handlers_;
    std::vector<DescriptionCheck> checks_;
    std::vector<std::string> warnings_;
    std::vector<InputFile> inputs_;
};

void RegisterStandardSections(DescriptionParser& p);

// Helpers for handlers: "key = value" splitting and value reading.
bool Description_KeyValue(const std::string& line, std::string* key, std::string* value);
// The same for a section line; when it is not "key = value", *error says so with its number.
bool Description_KeyValueLine(const DescriptionLine& l, std::string* key, std::string* value, std::string* error);
// The same, and a key given a second time in the section (see DescriptionSection::keyLines) is
// refused with both lines: the player would read only the last of the two.
bool Description_KeyValueLine(const DescriptionSection& s, const DescriptionLine& l, std::string* key,
                              std::string* value, std::string* error);
// Records that key (or a part of a line, "background 3") is given at line l; a second time in
// the section is refused with both lines.
bool Description_GivenOnce(const DescriptionSection& s, const DescriptionLine& l, const std::string& key,
                           std::string* error);
// The refusal of a value: "line N: KEY needs TAKES", and ": DETAIL" (what is wrong with the
// value) when given. Every key says what it takes this way.
std::string Description_Needs(const DescriptionLine& l, const std::string& key, const std::string& takes,
                              const std::string& detail = std::string());
// The same with what the section kind's key table says the key takes.
std::string Description_BadValue(const DescriptionSection& s, const DescriptionLine& l, const std::string& key,
                                 const std::string& detail = std::string());
// Why a word is not a whole number: "W is a name", "W is not a whole number".
std::string Description_NotANumber(const std::string& word);
// A text value (bare or quoted) that the player reads whole: UTF-8; otherwise *error says why.
bool Description_TextValue(const DescriptionLine& l, const std::string& key, const std::string& value,
                           std::string* out, std::string* error);
// Tells the user about line l of a section that packs all the same.
void Description_Warn(const DescriptionSection& s, const DescriptionLine& l, const std::string& message);
// A value written in double quotes (with \" \\ \n \t and no other escape) or bare (trimmed).
bool Description_Text(const std::string& value, std::string* out);
// Whether text is well-formed UTF-8 (what the player reads its texts as).
bool Description_IsUtf8(const std::string& text);
// A whole number from lo to hi; otherwise *error says "KEY needs a number from LO to HI" with
// the line.
bool Description_Number(const DescriptionLine& l, const std::string& key, const std::string& value, int64_t lo,
                        int64_t hi, int64_t* out, std::string* error);
// Records that line l names texture-page item (checked once every section is read).
void Description_UseItem(const DescriptionSection& s, const DescriptionLine& l, int32_t item, std::string what);
bool Description_Int(const std::string& value, int64_t* out);
// A whole 32-bit value: -2^31 .. 2^32-1, the upper half read as unsigned bits.
bool Description_Int32(const std::string& text, int32_t* out);
bool Description_Float(const std::string& text, float* out);
// The blank-separated words of a value; a trailing "quoted text" stays one word.
std::vector<std::string> Description_Words(const std::string& value);
// "line N: message", the form a handler reports a problem in.
std::string Description_LineError(const DescriptionLine& l, const std::string& message);
// A word that names a resource of kind: its name or its index. A negative number stands for
// none where none is allowed (optional). A name or index that names no resource of the
// description is refused with *error naming the line.
bool Description_Resource(const DescriptionSection& s, const DescriptionLine& l, ResourceKind kind,
                          const std::string& word, bool optional, int32_t* out, std::string* error);
// Reads a file a line names (relative to the description's folder unless absolute); one that
// cannot be read is refused with the line and the reason.
bool Description_ReadFile(const DescriptionSection& s, const DescriptionLine& l, const std::string& name,
                          std::vector<uint8_t>* out, std::string* error);
// Queues source text for the compile (see DescriptionSource). Its first line stands at
// description line line, so the compiler's and the player's line numbers are the
// description's. A one-line value's error is reported at its line. A section's text (every
// line of it a description line) gives header, the section's header line: its error is
// reported at the line at fault, or at the header when the message names no line.
void Description_AddSource(const DescriptionSection& s, const std::string& text, int line, std::string what,
                           std::string name, std::function<void(GameWriter&, int32_t)> use, int header = 0);
// A source value of a line (bare or "quoted"). A quoted text that does not end on its line is
// refused saying that the value is one line and that [script-code] holds longer code.
bool Description_SourceValue(const DescriptionLine& l, const std::string& key, const std::string& value,
                             std::string* out, std::string* error);
// The lines of a section as one text whose first line is the line after the header
// (Description_SourceLine) and whose lines are the description's from there on (comment and
// blank lines become empty lines), so that the compiler's line numbers are the description's.
int Description_SourceLine(const DescriptionSection& s);
std::string Description_SourceText(const DescriptionSection& s);

}  // namespace tavw
