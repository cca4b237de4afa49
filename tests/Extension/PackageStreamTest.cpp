// Packages read from a package stream: the records with their trimming and defaults, the
// script file cut into functions, the files written into the run's temporary folder, and
// streams whose names or counts must be refused.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Extension/ExtFixture.h"
#include "Files/Extension/Extension_Class.h"
#include "Files/Support/Support_Stream.h"

namespace {

struct FnRec {
    std::string name, external;
    int32_t argc = 1;
    int32_t resultType = 1;
};
struct FileRec {
    std::string name;
    int32_t kind;
    std::string contents;
    std::vector<FnRec> functions;
};

// Writes a stream the way the package tool stores one.
void Write(CStream* s, const std::string& name, const std::string& folder, const std::vector<FileRec>& files,
           int32_t version = 700) {
    s->WriteInt(version);
    s->WriteString(name.c_str());
    s->WriteString(folder.c_str());
    s->WriteInt(static_cast<int32_t>(files.size()));
    for (const FileRec& f : files) {
        s->WriteInt(700);
        s->WriteString(f.name.c_str());
        s->WriteInt(f.kind);
        s->WriteString("init");
        s->WriteString("");
        s->WriteInt(static_cast<int32_t>(f.functions.size()));
        for (const FnRec& fn : f.functions) {
            s->WriteInt(700);
            s->WriteString(fn.name.c_str());
            s->WriteString(fn.external.c_str());
            s->WriteInt(12);
            s->WriteInt(3);
            s->WriteInt(fn.argc);
            for (int i = 0; i < 17; ++i) s->WriteInt(1);
            s->WriteInt(fn.resultType);
        }
        s->WriteInt(1);  // one constant
        s->WriteInt(700);
        s->WriteString("c_one");
        s->WriteString("1");
    }
    // The contents block: a seed and its scrambled data, which the player does not read.
    s->WriteInt(9);
    s->WriteInt(1234);
    const char junk[5] = {1, 2, 3, 4, 5};
    s->Write(junk, 5);
    for (const FileRec& f : files) {
        if (f.kind == EXT_FILE_EMPTY) continue;
        CStream bytes;
        bytes.Write(f.contents.data(), static_cast<int64_t>(f.contents.size()));
        bytes.SetPosition(0);
        s->WriteCompressed(&bytes);
    }
    s->SetPosition(0);
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream b;
    b << in.rdbuf();
    return b.str();
}

class PackageStream : public ext::Folders {};

TEST_F(PackageStream, RecordsFilesAndScriptFunctionsRoundTrip) {
    CStream s;
    Write(&s, "Pkg", "pkgdir",
          {{"lib.so", EXT_FILE_DLL, std::string("\x7f" "ELF\0rest", 8), {{"  call_me\t", "", 2, 1}}},
           {"code.gml", EXT_FILE_SCRIPT,
            "#define twice\r\nvar a;\n\r\nreturn argument0 * 2\r\n#define  wide \r\nreturn 7\r\nlost without an end",
            {{"twice", " twice ", 1, 1}, {"wide", "wide", 6, 1}, {"other", "missing", 1, 5}}},
           {"nothing", EXT_FILE_EMPTY, "", {}},
           {"readme.txt", EXT_FILE_PLAIN, "read me", {}}});
    CExtensionPackage p;
    ASSERT_TRUE(p.ReadFromStream(&s));
    EXPECT_EQ(p.name, "Pkg");
    ASSERT_EQ(p.files.size(), 4u);
    const CExtensionFunction& lib = *p.files[0]->functions[0];
    EXPECT_EQ(lib.name, "call_me");
    EXPECT_EQ(lib.externalName, "Pkg");  // an empty external name is the package's name
    EXPECT_EQ(lib.id, 3);
    EXPECT_EQ(lib.GetArgType(0), EXT_TYPE_TEXT);
    EXPECT_EQ(lib.GetArgType(16), EXT_TYPE_REAL);
    EXPECT_EQ(p.files[0]->initFunction, "init");
    ASSERT_NE(p.files[0]->FindConstantByName("c_one"), nullptr);
    const CExtensionFile& code = *p.files[1];
    // Line feeds are dropped: only carriage returns end lines.
    EXPECT_EQ(code.functions[0]->code, "var a;\nreturn argument0 * 2");
    EXPECT_EQ(code.functions[1]->code, "return 7");
    // More than four arguments: every type and the result are real.
    EXPECT_EQ(code.functions[1]->GetArgType(0), EXT_TYPE_REAL);
    EXPECT_EQ(code.functions[1]->resultType, EXT_TYPE_REAL);
    EXPECT_EQ(code.functions[2]->code, "");
    EXPECT_EQ(code.functions[2]->resultType, EXT_TYPE_REAL);  // 5 is no result type
    const std::string folder = temp + "/pkgdir/";
    EXPECT_EQ(Slurp(folder + "lib.so"), std::string("\x7f" "ELF\0rest", 8));
    EXPECT_EQ(Slurp(folder + "readme.txt"), "read me");
    EXPECT_FALSE(std::filesystem::exists(folder + "code.gml"));
    EXPECT_FALSE(std::filesystem::exists(folder + "nothing"));
}

TEST_F(PackageStream, NamesOutsideTheFolderAndBadRecordsAreRefused) {
    struct Case {
        const char* what;
        std::string folder;
        std::string file;
        int32_t version;
    } cases[] = {
        {"a file that climbs out", "pkg", "../x", 700},
        {"a file in a subfolder", "pkg", "sub/x", 700},
        {"a folder that climbs out", "..", "x", 700},
        {"a folder with a separator", "a/../../b", "x", 700},
        {"another version", "pkg", "x", 699},
    };
    for (const Case& c : cases) {
        CStream s;
        Write(&s, "Pkg", c.folder, {{c.file, EXT_FILE_PLAIN, "data", {}}}, c.version);
        CExtensionPackage p;
        EXPECT_FALSE(p.ReadFromStream(&s)) << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(temp + "/x"));
    EXPECT_FALSE(std::filesystem::exists(root + "/x"));
    // A file count far beyond what the stream holds is refused before anything is made.
    CStream s;
    s.WriteInt(700);
    s.WriteString("Pkg");
    s.WriteString("pkg");
    s.WriteInt(0x7FFFFFF0);
    s.SetPosition(0);
    CExtensionPackage p;
    EXPECT_FALSE(p.ReadFromStream(&s));
    EXPECT_TRUE(p.files.empty());
}

}  // namespace
