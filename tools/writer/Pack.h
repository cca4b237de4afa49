// The whole pack of a description into a game file and its debug-information file, as the
// tavpack command runs it: the output is checked first (it can be written, and it is none of
// the files the description reads), the game is built, read back with the player's own loader
// and only then written, whole or not at all, beside its debug file.
#pragma once
#include <string>
#include <vector>

namespace tavw {

// Packs the description at path in into the game file out. False with *error, "FILE:LINE:
// what is wrong" or "FILE: what is wrong", when the description is refused or a file cannot be
// read or written; the old game file then stays as it was. What the pack went on from but
// tells the user ("FILE:LINE: ...") is added to *warnings when given.
bool Pack_Description(const std::string& in, const std::string& out, std::string* error,
                      std::vector<std::string>* warnings = nullptr);

}  // namespace tavw
