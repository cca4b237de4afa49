/*
 * Reads [extension] sections into packages and writes them as nested lists of packages, files,
 * functions and argument types. The handler gathers one package from one section's lines and adds
 * it to the writer's ExtensionSection only after the last line has passed, so a bad line leaves
 * the stored packages as they were. Write later lays out those same packages, and Extension_Names
 * flattens them into a list of callable functions. RegisterExtensionSections ties the handler to
 * the parser and has to run before a description with such a section is parsed.
 */
#include "writer/ExtensionChunk.h"

#include <sstream>

#include "writer/Description.h"
#include "writer/ResourceChunks.h"

namespace tavw {

bool ExtensionSection::Write(GameWriter& w, ChunkBuilder& c, std::string*) {
    // The local packages holds labels and hides the member of the same name, so the data is
    // reached through this->packages. Both share the index i, and a package that is not present
    // has its label left unplaced here.
    std::vector<Label> packages = ResourceList(c, this->packages);
    for (size_t i = 0; i < this->packages.size(); ++i) {
        const ExtensionPackageInfo& p = this->packages[i];
        if (!p.present) continue;
        c.Place(packages[i]);
        c.StringOffset(w.String(p.folder));
        c.StringOffset(w.String(p.name));
        // One label per file, each placed just before that file's record. A file's functions are
        // written inside the loop, so they land before the next file's record.
        std::vector<Label> files = c.List(p.files.size());
        for (size_t f = 0; f < p.files.size(); ++f) {
            const ExtensionFileInfo& file = p.files[f];
            c.Place(files[f]);
            c.StringOffset(w.String(file.fileName));
            c.StringOffset(w.String(file.finalFunction));
            c.StringOffset(w.String(file.initFunction));
            c.I32(file.kind);
            std::vector<Label> functions = c.List(file.functions.size());
            for (size_t k = 0; k < file.functions.size(); ++k) {
                const ExtensionFunctionInfo& fn = file.functions[k];
                c.Place(functions[k]);
                c.StringOffset(w.String(fn.name));
                c.I32(fn.id);
                c.I32(fn.callType);
                c.I32(fn.resultType);
                c.StringOffset(w.String(fn.externalName));
                // The count word can be overridden, but the types after it are still written in
                // full: with two argTypes and argCountWord 5, the word is 5 and two types follow.
                c.I32(fn.argCountWord ? *fn.argCountWord : static_cast<int32_t>(fn.argTypes.size()));
                for (int32_t t : fn.argTypes) c.I32(t);
            }
        }
    }
    return true;
}

std::vector<ExtensionName> Extension_Names(const GameWriter& w) {
    std::vector<ExtensionName> out;
    // Without an extension section the result is empty. The argument count comes from argTypes,
    // not from argCountWord.
    if (const ExtensionSection* s = w.FindSection<ExtensionSection>())
        for (const ExtensionPackageInfo& p : s->packages)
            for (const ExtensionFileInfo& f : p.files)
                for (const ExtensionFunctionInfo& fn : f.functions)
                    out.push_back({fn.name, fn.id, static_cast<int32_t>(fn.argTypes.size())});
    return out;
}

namespace {

// Leaves *out alone when the word is neither type, so callers must look at the result.
bool TypeWord(const std::string& word, int32_t* out) {
    if (word == "real") *out = 2;
    else if (word == "text") *out = 1;
    else return false;
    return true;
}

// "NAME key=value ..." of a file or function line.
bool Items(const std::string& value, std::string* name, std::vector<std::pair<std::string, std::string>>* items) {
    // Words are split at white space, so neither the name nor a value can hold a space. An empty
    // value has no name and fails.
    std::istringstream in(value);
    if (!(in >> *name)) return false;
    std::string item;
    while (in >> item) {
        // The first '=' splits the item, so "init=a=b" gives the key "init" and the value "a=b".
        size_t eq = item.find('=');
        if (eq == std::string::npos) return false;
        items->emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
    return true;
}

bool ExtensionSectionHandler(GameWriter& w, const DescriptionSection& s, std::string* error) {
    ExtensionPackageInfo p;
    p.name = s.argument;
    // The section's name serves as the folder until a folder line replaces it.
    p.folder = s.argument;
    for (const DescriptionLine& l : s.lines) {
        std::string key, value, name;
        if (!Description_KeyValueLine(s, l, &key, &value, error)) return false;
        std::vector<std::pair<std::string, std::string>> items;
        // The conditions below assign ok as they test. When Items fails, or a function comes
        // before any file, the branch is skipped, the unknown-key branch does not match either,
        // and control reaches the !ok check at the end.
        bool ok = true;
        if (key == "folder") {
            ok = Description_Text(value, &p.folder);
        } else if (key == "file" && (ok = Items(value, &name, &items))) {
            ExtensionFileInfo f;
            f.fileName = name;
            for (auto& [k, v] : items) {
                int64_t n = 0;
                // A kind that is no number falls through to the last else, so it is refused just
                // like an unknown key.
                if (k == "kind" && Description_Int(v, &n)) f.kind = static_cast<int32_t>(n);
                else if (k == "init") f.initFunction = v;
                else if (k == "final") f.finalFunction = v;
                else ok = false;
            }
            p.files.push_back(f);
        } else if (key == "function" && (ok = Items(value, &name, &items)) && (ok = !p.files.empty())) {
            ExtensionFunctionInfo fn;
            fn.name = name;
            // The external name equals the game's name unless external= gives another.
            fn.externalName = name;
            for (auto& [k, v] : items) {
                int64_t n = 0;
                if (k == "id" && Description_Int(v, &n)) fn.id = static_cast<int32_t>(n);
                else if (k == "call" && Description_Int(v, &n)) fn.callType = static_cast<int32_t>(n);
                else if (k == "external") fn.externalName = v;
                else if (k == "result") ok = ok && TypeWord(v, &fn.resultType);
                else if (k == "args") {
                    std::istringstream list(v);
                    std::string t;
                    // "real,text" becomes {2, 1}. A bad word ends the loop after pushing a 0,
                    // which does no harm because the line is then refused. An empty args= adds
                    // nothing.
                    while (ok && std::getline(list, t, ',')) {
                        int32_t type = 0;
                        ok = TypeWord(t, &type);
                        fn.argTypes.push_back(type);
                    }
                } else {
                    ok = false;
                }
            }
            // A function belongs to the file line most recently read, so the order of lines
            // matters.
            p.files.back().functions.push_back(fn);
        } else if (key != "file" && key != "function") {
            *error = Description_LineError(l, "unknown key " + key);
            return false;
        }
        if (!ok) {
            *error = Description_BadValue(s, l, key);
            return false;
        }
    }
    w.Section<ExtensionSection>().packages.push_back(p);
    return true;
}

}  // namespace

void RegisterExtensionSections(DescriptionParser& p) {
    // The keys listed here are the ones the handler tests for, so the two have to change together.
    p.Register("extension", ExtensionSectionHandler,
               {{"folder", "a text"},
                {"file", "NAME kind=K init=F final=F", true},
                {"function", "NAME id=N external=E call=C result=real|text args=real,text,... (after a file line)", true}});
}

}  // namespace tavw
