// Hand-assembled code given the running player's numbers for its names, as the game-file
// loader gives them: what the VM's in-process tests and benchmarks share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/Bytecode.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Variable.h"
#include "writer/Assembler.h"

namespace linkasm {

// The words of a with variable ids, function indices (a script's, named in scripts, at its
// position past kScriptIndexBase) and string-table indices; false with *error naming a
// function that is neither.
inline bool Linked(const tavw::Asm& a, const std::vector<std::string>& scripts, std::vector<uint32_t>* words,
                   std::string* error) {
    *words = a.Words();
    for (const auto& v : a.Variables()) {
        uint32_t& ref = (*words)[v.offset / 4 + 1];
        ref = (ref & ~Bc::kVarIdMask) | static_cast<uint32_t>(Code_Variable_GetId(v.name.c_str()));
    }
    for (const auto& f : a.Functions()) {
        int32_t index = -1;
        for (size_t i = 0; i < scripts.size() && index < 0; ++i)
            if (scripts[i] == f.name) index = kScriptIndexBase + static_cast<int32_t>(i);
        if (index < 0 && !Code_Function_Find(f.name.c_str(), &index)) {
            *error = "no function " + f.name;
            return false;
        }
        (*words)[f.offset / 4 + 1] = static_cast<uint32_t>(index);
    }
    for (const auto& s : a.Strings()) (*words)[s.offset / 4 + 1] = static_cast<uint32_t>(Code_String_Intern(s.text.c_str()));
    return true;
}

}  // namespace linkasm
