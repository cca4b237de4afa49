/*
 * Writes the options, script and time-line chunks, builds the separate debug file, and reads the
 * description sections that fill the three chunks. The handlers store plain descriptions in the
 * writer's sections, and each section's Write turns them into records later. Script and moment
 * source is also handed to Description_AddSource with a callback that fills in the code entry's
 * number, which is why descriptions carry both a source text and a codeEntry. Those callbacks find
 * their target by index, so slots must not be removed or reordered after a handler has run. The
 * debug file has a GameWriter of its own and takes its entries from the game writer's code
 * entries.
 */
#include "writer/GameChunksWriter.h"

#include <algorithm>
#include <array>
#include <map>
#include <sstream>

#include "writer/Description.h"
#include "writer/ObjectRoomWriter.h"
#include "writer/TextureChunks.h"

namespace tavw {

bool OptionsSection::Write(GameWriter& w, ChunkBuilder& c, std::string*) {
    const OptionsDesc& o = options;
    // The array index is the word's position in the chunk, so words[9] is the tenth word written.
    // Positions not assigned below go out as 0.
    std::array<uint32_t, 36> words{};
    words[0] = o.fullScreen;
    words[2] = o.useAudio;
    words[4] = o.showCursor;
    words[8] = static_cast<uint32_t>(o.windowColour);
    words[9] = o.setDisplayMode;
    words[10] = static_cast<uint32_t>(o.colourDepth);
    words[11] = static_cast<uint32_t>(o.resolution);
    words[12] = static_cast<uint32_t>(o.frequency);
    words[15] = o.allowSwitch;
    words[22] = o.freezeWhenInactive;
    words[23] = o.showLoadingBar;
    words[30] = o.showErrors;
    words[32] = o.errorsFatal;
    words[33] = o.unsetIsError;
    words[34] = o.createEventFirst;
    // Only the count word is overridden; the loop at the end still writes each pair in constants.
    // Without an override the two agree.
    words[35] = o.constantCountOverride.value_or(static_cast<uint32_t>(o.constants.size()));
    for (size_t i = 0; i < words.size(); ++i) {
        // Word 26 refers to another chunk's entry through a label, so it cannot be kept as a
        // number in the array. With loadingImage at -1 it is written as the plain 0 from the
        // array.
        if (i == 26 && o.loadingImage >= 0)
            c.Offset(w.Section<TexturePageItemsSection>().EntryLabel(w, o.loadingImage));
        else
            c.U32(words[i]);
    }
    // The pairs follow the count in word 35 directly, as two string offsets each and with no list
    // of record offsets.
    for (auto& [name, value] : o.constants) {
        c.StringOffset(w.String(name));
        c.StringOffset(w.String(value));
    }
    return true;
}

// Returns the new script's index, which stays valid as long as slots are only appended.
int32_t ScriptSection::Add(ScriptDesc s) {
    scripts.emplace_back(std::move(s));
    return static_cast<int32_t>(scripts.size()) - 1;
}

bool ScriptSection::Write(GameWriter& w, ChunkBuilder& c, std::string*) {
    const bool bytecode = WriterHasBytecode(w);
    std::vector<bool> present;
    // An empty slot still takes part in the list, so the scripts after it keep their indexes.
    for (auto& s : scripts) present.push_back(s.has_value());
    std::vector<Label> records = WriterGappedList(w, c, present);
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (!scripts[i]) continue;
        c.Place(records[i]);
        c.StringOffset(w.String(scripts[i]->name));
        // The same word holds either a code entry number or a string offset, depending on whether
        // the file has bytecode, so codeEntry must be filled in before a bytecode file is written.
        if (bytecode) c.I32(scripts[i]->codeEntry);
        else c.StringOffset(w.String(scripts[i]->source));
    }
    return true;
}

int32_t TimeLineSection::Add(TimeLineDesc l) {
    lines.emplace_back(std::move(l));
    return static_cast<int32_t>(lines.size()) - 1;
}

// Each time line is written in two passes: first its table of steps and offsets, then the action
// lists those offsets point to. Moments at steps 0 and 30 give the count 2, then 0 with an offset
// to A, 30 with an offset to B, then list A and list B.
bool TimeLineSection::Write(GameWriter& w, ChunkBuilder& c, std::string*) {
    std::vector<bool> present;
    for (auto& l : lines) present.push_back(l.has_value());
    std::vector<Label> records = WriterGappedList(w, c, present);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i]) continue;
        const TimeLineDesc& l = *lines[i];
        c.Place(records[i]);
        c.StringOffset(w.String(l.name));
        c.I32(static_cast<int32_t>(l.moments.size()));
        std::vector<Label> events;
        for (const MomentDesc& m : l.moments) {
            c.I32(m.step);
            // The label goes into the table before its place is known; the second pass places it
            // at the same index k.
            events.push_back(w.NewLabel());
            c.Offset(events.back());
        }
        for (size_t k = 0; k < l.moments.size(); ++k) {
            c.Place(events[k]);
            WriterActionList(w, c, l.moments[k].codeEntry, l.moments[k].source);
        }
    }
    return true;
}

namespace {
// One list of the debug file: a record for each entry that has one, at the entry's index.
class DebugListSection : public ChunkSection {
public:
    using Has = bool (*)(const DebugEntryDesc&);
    using Record = void (*)(GameWriter&, ChunkBuilder&, const DebugEntryDesc&);
    // Keeps a pointer to the caller's entries, not a copy, so the vector must outlive the writer's
    // Build. Has and Record are plain function pointers, so the lambdas passed in cannot capture
    // anything.
    DebugListSection(std::string tag, const std::vector<DebugEntryDesc>* entries, Has has, Record record)
        : tag_(std::move(tag)), entries_(entries), has_(has), record_(record) {}
    std::string Tag() const override { return tag_; }
    bool Write(GameWriter& w, ChunkBuilder& c, std::string*) override {
        std::vector<bool> present;
        for (const DebugEntryDesc& e : *entries_) present.push_back(has_(e));
        std::vector<Label> records = WriterGappedList(w, c, present);
        for (size_t i = 0; i < entries_->size(); ++i) {
            // present was filled from has_, so record_ runs only for entries that passed it. The
            // SCPT record relies on this when it dereferences source.
            if (!present[i]) continue;
            c.Place(records[i]);
            record_(w, c, (*entries_)[i]);
        }
        return true;
    }

private:
    std::string tag_;
    const std::vector<DebugEntryDesc>* entries_;
    Has has_;
    Record record_;
};

bool HasLine(const DebugEntryDesc& e) { return e.source && e.firstLine > 1; }
}  // namespace

// Each list is the same DebugListSection with its own test and record writer, so an entry may be
// in one list and missing from another while keeping its index in both.
bool WriteDebugFile(const std::vector<DebugEntryDesc>& entries, std::vector<uint8_t>* out, std::string* error) {
    GameWriter w;
    w.SetGeneralEnabled(false);
    w.AddSection(std::make_unique<DebugListSection>(
        "DBGI", &entries, [](const DebugEntryDesc& e) { return !e.pairs.empty(); },
        [](GameWriter&, ChunkBuilder& c, const DebugEntryDesc& e) {
            // The pair count comes first, then two words per pair. An entry without pairs gets no
            // record rather than a count of 0.
            c.U32(static_cast<uint32_t>(e.pairs.size()));
            for (auto& [off, pos] : e.pairs) {
                c.I32(off);
                c.I32(pos);
            }
        }));
    w.AddSection(std::make_unique<DebugListSection>(
        "SCPT", &entries, [](const DebugEntryDesc& e) { return e.source.has_value(); },
        [](GameWriter& gw, ChunkBuilder& c, const DebugEntryDesc& e) { c.StringOffset(gw.String(*e.source)); }));
    // The lines before each text that does not start at line 1; only a file with one has the list.
    if (std::any_of(entries.begin(), entries.end(), HasLine))
        w.AddSection(std::make_unique<DebugListSection>(
            "DBGL", &entries, HasLine,
            [](GameWriter&, ChunkBuilder& c, const DebugEntryDesc& e) { c.I32(e.firstLine - 1); }));
    w.SetChunkOrder({"STRG", "DBGI", "SCPT", "DBGL"});
    return w.Build(out, error);
}

std::vector<DebugEntryDesc> DebugEntriesOf(GameWriter& w) {
    // Sized for all code entries up front so that index i stays code entry i; those without source
    // keep an empty default entry.
    std::vector<DebugEntryDesc> entries(static_cast<size_t>(w.CodeCount()));
    bool any = false;
    for (int32_t i = 0; i < w.CodeCount(); ++i) {
        const CodeInfo& c = w.Code(i);
        if (!c.source) continue;
        entries[static_cast<size_t>(i)] = {c.debugPairs, c.source, c.firstLine};
        any = true;
    }
    // A vector of nothing but empty entries is turned into an empty one, so callers can test
    // empty() to learn whether there is any source.
    if (!any) entries.clear();
    return entries;
}

std::string DebugFilePath(const std::string& gamePath) {
    size_t dot = gamePath.find_last_of('.');
    size_t slash = gamePath.find_last_of('/');
    // A dot before the last slash belongs to a folder: "out.d/game" gives an empty path, while
    // "out.d/game.bin" gives "out.d/game.zndebug".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return gamePath.substr(0, dot) + ".zndebug";
}

// ---- Description sections ------------------------------------------------------------------

namespace {
// The code of an event, script or moment: "@NAME" names a code entry, anything else is
// source text. False when no code entry has that name.
bool CodeValue(GameWriter& w, const std::string& value, int32_t* entry, std::string* source) {
    // *entry must be negative on entry, since a failed search leaves it untouched and the result
    // is judged by its sign. If several code entries share the name, the last one wins.
    if (!value.empty() && value[0] == '@') {
        std::string name = value.substr(1);
        for (int32_t i = 0; i < w.CodeCount(); ++i)
            if (w.Code(i).name == name) *entry = i;
        return *entry >= 0;
    }
    return Description_Text(value, source);
}

}  // namespace

void RegisterGameSections(DescriptionParser& p) {
    p.Register("options", [](GameWriter& w, const DescriptionSection& s, std::string* error) {
        OptionsDesc& o = w.Section<OptionsSection>().options;
        for (const DescriptionLine& l : s.lines) {
            std::string key, value;
            // The comma operator sets *error first and then makes false the returned value; the
            // other handlers here use the same form.
            if (!Description_KeyValue(l.text, &key, &value)) return *error = Description_LineError(l, "key = value expected"), false;
            int64_t v = 0;
            // Constants are handled before the number check because their value is text. "lives 3"
            // splits at the first space or tab into the name "lives" and the text "3".
            if (key == "constant") {
                size_t eq = value.find_first_of(" \t");
                std::string name = value.substr(0, eq), text;
                if (name.empty() || eq == std::string::npos)
                    return *error = Description_LineError(l, "constant needs NAME VALUE"), false;
                if (!Description_Text(value.substr(eq + 1), &text) || text.empty())
                    return *error = Description_LineError(l, "constant value: a bare text or one whole \"quoted\" text"), false;
                o.constants.emplace_back(name, text);
                continue;
            }
            // The remaining options are all flags given as numbers, and anything other than 0
            // turns one on.
            if (!Description_Int(value, &v)) return *error = Description_LineError(l, "number expected"), false;
            if (key == "create_event_first") o.createEventFirst = v != 0;
            else if (key == "errors_fatal") o.errorsFatal = v != 0;
            else if (key == "show_errors") o.showErrors = v != 0;
            else if (key == "unset_is_error") o.unsetIsError = v != 0;
            else if (key == "use_audio") o.useAudio = v != 0;
            else return *error = Description_LineError(l, "unknown option " + key), false;
        }
        return true;
    });
    p.Register("script", [](GameWriter& w, const DescriptionSection& s, std::string* error) {
        ScriptDesc d;
        d.name = s.argument;
        std::string body;
        for (const DescriptionLine& l : s.lines) body += l.text + "\n";
        // A body starting with '@' names an existing code entry. The substr drops the newline
        // added after the last line, so the reference must be the section's only line: a second
        // line would become part of the name searched for.
        if (!body.empty() && body[0] == '@') {
            if (!CodeValue(w, body.substr(0, body.size() - 1), &d.codeEntry, &d.source))
                return *error = Description_LineError(s.lines[0], "no code entry " + s.lines[0].text.substr(1) +
                                                                      " (code sections go first)"),
                       false;
        } else {
            d.source = body;
            // Taken before Add below, so it is the index this script is about to get. The callback
            // looks the script up by that index, because a pointer could dangle when the vector
            // grows, and it may run only once Add has filled the slot.
            const size_t index = w.Section<ScriptSection>().scripts.size();
            Description_AddSource(s, Description_SourceText(s), Description_SourceLine(s), "script " + d.name, d.name,
                                  [index](GameWriter& gw, int32_t entry) {
                                      gw.Section<ScriptSection>().scripts[index]->codeEntry = entry;
                                  },
                                  s.line);
        }
        w.Section<ScriptSection>().Add(d);
        return true;
    });
    p.Register("timeline", [](GameWriter& w, const DescriptionSection& s, std::string* error) {
        TimeLineDesc d;
        d.name = s.argument;
        // The index this time line will get from Add at the end; the moments' callbacks need it
        // before the time line is stored.
        const size_t index = w.Section<TimeLineSection>().lines.size();
        int previousLine = 0;
        for (const DescriptionLine& l : s.lines) {
            std::string key, value;
            int64_t step = 0;
            if (!Description_KeyValue(l.text, &key, &value) || key.rfind("moment ", 0) != 0)
                return *error = Description_LineError(l, "moment STEP = CODE expected"), false;
            // Drops the seven characters of "moment " and expects exactly one word after them;
            // otherwise stepText is empty and the line is refused.
            const std::vector<std::string> stepWords = Description_Words(key.substr(7));
            const std::string stepText = stepWords.size() == 1 ? stepWords[0] : std::string();
            const size_t sign = !stepText.empty() && stepText[0] == '-' ? 1 : 0;
            // Tells a number that is too large from a word that is no number. A step of twenty
            // nines cannot be read into 64 bits but is all digits, so it gets the out-of-range
            // message, while "ten" gets the message about the form. A lone "-" does not count as
            // digits.
            const bool digits = stepText.size() > sign && stepText.find_first_not_of("0123456789", sign) == std::string::npos;
            const bool read = Description_Int(stepText, &step);
            if (!read && !digits) return *error = Description_LineError(l, "moment STEP = CODE expected"), false;
            // A time line's position starts at 0 and only rises: a step below it never comes.
            if (!read || step < 0 || step > INT32_MAX)
                return *error = Description_LineError(l, "moment " + stepText + ": the step is out of range (0 to " +
                                                             std::to_string(INT32_MAX) + ")"),
                       false;
            // The player refuses a time line whose steps do not rise from moment to moment.
            if (!d.moments.empty() && step <= d.moments.back().step) {
                // Comparing with the last moment is enough, as the moments before it have passed
                // the same test. After moment 10, another 10 is reported as given twice and a 5 as
                // out of order.
                const std::string before = std::to_string(d.moments.back().step);
                return *error = Description_LineError(
                           l, step == d.moments.back().step
                                  ? "moment " + before + " is given twice (the first is at line " +
                                        std::to_string(previousLine) + "): each step has one moment"
                                  : "moment " + std::to_string(step) + " comes after moment " + before + " (line " +
                                        std::to_string(previousLine) + "): a time line's moments go in rising steps"),
                       false;
            }
            previousLine = l.number;
            MomentDesc m;
            // The range check above has already refused steps over INT32_MAX, so this cast loses
            // nothing.
            m.step = static_cast<int32_t>(step);
            if (!value.empty() && value[0] == '@') {
                if (!CodeValue(w, value, &m.codeEntry, &m.source))
                    return *error = Description_LineError(l, "no code entry " + value.substr(1) + " (code sections go first)"),
                           false;
            } else {
                if (!Description_SourceValue(l, "moment " + std::to_string(step), value, &m.source, error)) return false;
                // The position this moment gets from the push_back below. Together with index it
                // lets the callback find the moment after d has been copied into the section.
                const size_t moment = d.moments.size();
                Description_AddSource(s, m.source, l.number, "time line " + d.name + " moment " + std::to_string(step),
                                      d.name + "_moment_" + std::to_string(step),
                                      [index, moment](GameWriter& gw, int32_t entry) {
                                          gw.Section<TimeLineSection>().lines[index]->moments[moment].codeEntry = entry;
                                      });
            }
            d.moments.push_back(m);
        }
        // Reached only when each line was accepted, so a refused section adds no time line.
        w.Section<TimeLineSection>().Add(d);
        return true;
    });
}

}  // namespace tavw
