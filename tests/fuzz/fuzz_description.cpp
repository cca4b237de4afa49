// The description parser and the whole pack behind it, as tavpack runs it: a description and
// the files it reads go in, and the pack refuses it or writes the game and its debug file.
// Never a crash or a hang, and nothing written but the two outputs: after every input the
// private folder holds exactly the inputs and what the pack may write.
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "writer/Pack.h"

namespace fs = std::filesystem;

namespace {

// A file name of the input that stays inside the input folder.
bool SafeName(const std::string& name) {
    if (name.empty() || name.size() > 40 || name[0] == '.') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

std::set<std::string> Listing(const std::string& root) {
    std::set<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        found.insert(fs::relative(it->path(), root).string());
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = fuzz::Folder() + "/pack", in = root + "/in", out = root + "/out";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(in);
    fs::create_directories(out);
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string mark = fuzz::kDescriptionFileMark;
    size_t at = input.find(mark);
    std::set<std::string> expected = {"in", "out", "in/game.txt"};
    fuzz::WriteFile("pack/in/game.txt", data, at == std::string::npos ? size : at);
    while (at != std::string::npos) {
        const size_t nameAt = at + mark.size(), nameEnd = input.find('\n', nameAt);
        if (nameEnd == std::string::npos) break;
        const size_t next = input.find(mark, nameEnd);
        const std::string name = input.substr(nameAt, nameEnd - nameAt);
        const size_t end = next == std::string::npos ? size : next;
        if (SafeName(name) && name != "game.txt") {
            fuzz::WriteFile("pack/in/" + name, data + nameEnd + 1, end - nameEnd - 1);
            expected.insert("in/" + name);
        }
        at = next;
    }
    std::string error;
    const bool packed = tavw::Pack_Description(in + "/game.txt", out + "/game.win", &error);
    std::set<std::string> found = Listing(root);
    // The pack writes the game and, when the game has code from source, its debug file.
    if (packed) {
        if (!found.count("out/game.win")) __builtin_trap();
        found.erase("out/game.win");
        found.erase("out/game.zndebug");
    } else if (error.empty()) {
        __builtin_trap();  // a refusal says why
    }
    if (found != expected) __builtin_trap();
    return 0;
}
