// The extension chunk ("EXTN"): packages of files whose functions game code calls by name.
//
// Description:
//   [extension NAME]        key = value lines:
//     folder = TEXT           the package's folder (default: the name)
//     file = NAME kind=K init=F final=F   a file (kind 1 library, 2 script, 3 empty, 4 plain);
//                             the functions that follow belong to it
//     function = NAME id=N external=E call=C result=real|text args=real,text,...
//                             call 12 is the C convention, anything else stdcall (default 12)
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writer/GameWriter.h"

namespace tavw {

struct ExtensionFunctionInfo {
    std::string name;
    int32_t id = 0;
    int32_t callType = 12;
    int32_t resultType = 2;  // 1 text, 2 real
    std::string externalName;
    std::vector<int32_t> argTypes;  // 1 text, 2 real
    std::optional<int32_t> argCountWord;  // hostile fixtures: a count in place of the real one
};

struct ExtensionFileInfo {
    std::string fileName;
    std::string finalFunction, initFunction;
    int32_t kind = 1;
    std::vector<ExtensionFunctionInfo> functions;
};

struct ExtensionPackageInfo {
    bool present = true;  // false: an empty slot (offset 0)
    std::string folder, name;
    std::vector<ExtensionFileInfo> files;
};

class ExtensionSection : public ChunkSection {
public:
    std::string Tag() const override { return "EXTN"; }
    bool Write(GameWriter& w, ChunkBuilder& chunk, std::string* error) override;
    std::vector<ExtensionPackageInfo> packages;
};

// Every package function's name with its id and argument count, in package order (what the
// player's look-up finds first comes first): the script compiler calls them as extension
// functions.
struct ExtensionName {
    std::string name;
    int32_t id;
    int32_t argc;
};
std::vector<ExtensionName> Extension_Names(const GameWriter& w);

void RegisterExtensionSections(class DescriptionParser& p);

}  // namespace tavw
