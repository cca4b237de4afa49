// Included files and triggers: their stream forms (made by our writer), the exports with their
// folders, overwrite and free-after-export rules, names that would leave their folder, removal
// that touches only what this run wrote, the tables and their chunks in a game file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/DataFile/DataFile_Main.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Support/Support_Stream.h"
#include "Files/Trigger/Trigger_Main.h"
#include "Platform/MemoryManager.h"
#include "tests/Game/GameSupport.h"
#include "writer/GameWriter.h"
#include "writer/IncludedChunks.h"

namespace fs = std::filesystem;
using tavw::IncludedFileDesc;
using tavw::TriggerDesc;

namespace {

// The folder callbacks are plain functions without captures and return a pointer into this string,
// so it has to live outside the fixture and stay unchanged while they are set.
std::string g_save;

// A file that cannot be opened also gives an empty text, so an empty result does not prove that
// the file exists.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A stream holding the bytes, at position 0.
struct Bytes {
    explicit Bytes(const std::vector<uint8_t>& b) {
        // The write leaves the position at the end, so a reader needs it set back to the start.
        if (!b.empty()) s.Write(b.data(), int64_t(b.size()));
        s.SetPosition(0);
    }
    CStream s{0};
};

IncludedFileDesc File(const std::string& name, const std::string& data, int32_t action) {
    IncludedFileDesc f;
    f.name = name;
    f.data = data;
    f.exportAction = action;
    return f;
}

// A file read from its stream form (the table owns it).
CDataFile* Added(const IncludedFileDesc& d) {
    Bytes b(tavw::IncludedFileRecord(d));
    auto* f = new CDataFile();
    // A failed read is recorded but the file still goes into the table, so it is freed with the
    // others at the end of the test.
    EXPECT_TRUE(f->ReadFromStream(&b.s));
    DataFile_Add(f);
    return f;
}

std::string Contents(const CDataFile* f) {
    const CStream* d = f->Data();
    // The size is passed on because contents may hold zero bytes. No contents and empty contents
    // both give an empty text here.
    return d && d->GetBuffer() ? std::string(reinterpret_cast<const char*>(d->GetBuffer()), size_t(d->GetSize())) : "";
}

class IncludedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path.empty());
        root_ = dir_.path;
        g_save = root_ + "/save";
        fs::create_directories(g_save);
        LoadSave_Folders folders;
        folders.gameDirectory = [] { return g_save.c_str(); };
        folders.saveDirectory = [] { return g_save.c_str(); };
        LoadSave_SetFolders(folders);
        // The temporary directory has to exist before its path is taken and before a file is
        // exported with action 1.
        File_InitTempDirectory();
        temp_ = File_GetTempDirectoryPath();
    }
    void TearDown() override {
        // The tables are shared by the whole process, so they are emptied after every test, while
        // the folders their files were written to are still set.
        DataFile_Clear();
        Trigger_Clear();
        File_RemoveTempDirectory();
        // Puts empty callbacks back, so that no later test gets this fixture's save folder.
        LoadSave_SetFolders(LoadSave_Folders{});
    }
    game::TempDir dir_;
    std::string root_, temp_;
};

TEST_F(IncludedFiles, StreamFormsKeepTheirContentsAndOtherVersionsLeaveDefaults) {
    for (int32_t version : {620, 800}) {
        // The explicit length of 8 keeps the zero byte in the middle; without it the text would
        // end at "line".
        IncludedFileDesc d = File("data.txt", std::string("line\0two", 8), 3);
        d.version = version;
        d.origin = "C:\\made\\data.txt";
        d.folder = "levels";
        // This flag and the two after it are the opposite of the record's defaults checked further
        // down, so a reader that skipped them would be caught.
        d.overwrite = true;
        d.freeAfterExport = false;
        d.removeAtEnd = false;
        Bytes b(tavw::IncludedFileRecord(d));
        CDataFile f;
        ASSERT_TRUE(f.ReadFromStream(&b.s)) << version;
        EXPECT_STREQ(f.Name(), "data.txt");
        EXPECT_STREQ(f.OriginName(), "C:\\made\\data.txt");
        EXPECT_STREQ(f.Folder(), "levels");
        EXPECT_TRUE(f.Stored());
        EXPECT_EQ(f.Size(), 8);
        EXPECT_EQ(Contents(&f), std::string("line\0two", 8)) << version;
        EXPECT_EQ(f.ExportAction(), 3);
        EXPECT_TRUE(f.Overwrite());
        EXPECT_FALSE(f.FreeAfterExport());
        EXPECT_FALSE(f.RemoveAtEnd());
    }
    // Version 700 reads nothing more: the record keeps its defaults.
    IncludedFileDesc d = File("x", "y", 3);
    d.version = 700;
    Bytes b(tavw::IncludedFileRecord(d));
    CDataFile f;
    EXPECT_FALSE(f.ReadFromStream(&b.s));
    EXPECT_EQ(f.Name(), nullptr);
    EXPECT_FALSE(f.Stored());
    EXPECT_EQ(f.ExportAction(), 2);
    EXPECT_FALSE(f.Overwrite());
    EXPECT_TRUE(f.FreeAfterExport());
    EXPECT_TRUE(f.RemoveAtEnd());
    // Cut short anywhere (a contents block longer than what is left, a missing name), it fails
    // without reading past the end.
    const std::vector<uint8_t> whole = tavw::IncludedFileRecord(File("data.txt", "contents", 2));
    // Three places to cut: after 6 bytes, after 30, and 20 bytes before the end. Each attempt gets
    // a new stream and a new record, so nothing is left from the one before.
    for (size_t cut : {size_t(6), size_t(30), whole.size() - 20}) {
        Bytes part(std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        CDataFile g;
        EXPECT_FALSE(g.ReadFromStream(&part.s)) << cut;
    }
}

TEST_F(IncludedFiles, TheTableStreamHoldsEachFileAndStopsAtABadOne) {
    for (int32_t version : {620, 800}) {
        CStream s(0);
        s.WriteInt(version);
        s.WriteInt(2);
        for (const char* name : {"a.txt", "b.txt"}) {
            // The record keeps the description's own version whatever the table's version is; the
            // two numbers are separate.
            const std::vector<uint8_t> rec = tavw::IncludedFileRecord(File(name, name, 1));
            CStream one(0);
            one.Write(rec.data(), int64_t(rec.size()));
            // A table of version 800 holds each record as a compressed block of its own, while 620
            // holds the records directly one after another.
            if (version == 800) s.WriteCompressed(&one);
            else s.Write(rec.data(), int64_t(rec.size()));
        }
        s.SetPosition(0);
        ASSERT_TRUE(DataFile_ReadAllFromStream(&s)) << version;
        // Still two in the second round, so reading a table replaces the files of the one before
        // instead of adding to them.
        EXPECT_EQ(DataFile_Count(), 2);
        EXPECT_EQ(Contents(DataFile_FindByName("b.txt")), "b.txt");
    }
    CStream bad(0);
    bad.WriteInt(800);
    bad.WriteInt(3);
    bad.WriteInt(1000);  // a compressed block longer than the stream
    bad.SetPosition(0);
    EXPECT_FALSE(DataFile_ReadAllFromStream(&bad));
    // The failed read leaves an empty table: the two files read above are gone too, and no partial
    // list stays.
    EXPECT_EQ(DataFile_Count(), 0);
}

TEST_F(IncludedFiles, ExportsGoWhereTheirActionSaysAndHonourOverwriteAndFree) {
    // The action picks the place: 1 is the temporary directory, 2 the working folder, 3 the folder
    // named in the record, and 0 writes nothing. Two files share the name data.txt without
    // clashing, because their places differ.
    CDataFile* temp = Added(File("data.txt", "to temp", 1));
    IncludedFileDesc own = File("data.txt", "to a folder", 3);
    // A full path is accepted here because it lies inside the save area; the next test has "/etc"
    // refused.
    own.folder = g_save + "/levels/one";
    own.freeAfterExport = false;
    CDataFile* folder = Added(own);
    CDataFile* working = Added(File("sub/work.txt", "to work", 2));
    CDataFile* none = Added(File("none.txt", "stays", 0));
    EXPECT_TRUE(DataFile_Prepare());
    EXPECT_EQ(Read(temp_ + "/data.txt"), "to temp");
    EXPECT_EQ(Read(g_save + "/levels/one/data.txt"), "to a folder") << "the folder is made with its parents";
    EXPECT_EQ(Read(g_save + "/sub/work.txt"), "to work") << "the working folder writes into the save area";
    EXPECT_FALSE(fs::exists(g_save + "/none.txt"));
    EXPECT_TRUE(none->Export()) << "action 0 succeeds without writing";
    // Freed after export: nothing left to export.
    EXPECT_FALSE(temp->Stored());
    EXPECT_FALSE(temp->Export());
    EXPECT_FALSE(working->Export());
    // Overwrite off keeps the file there; on, replaces it.
    std::ofstream(g_save + "/levels/one/data.txt") << "changed";
    EXPECT_FALSE(folder->Export());
    EXPECT_EQ(Read(g_save + "/levels/one/data.txt"), "changed");
    folder->SetOverwrite(true);
    EXPECT_TRUE(folder->Export());
    EXPECT_EQ(Read(g_save + "/levels/one/data.txt"), "to a folder");
    // An action the player does not know writes nothing (and still frees the contents).
    IncludedFileDesc odd = File("odd.txt", "x", 7);
    CDataFile* unknown = Added(odd);
    EXPECT_FALSE(unknown->Export());
    EXPECT_FALSE(unknown->Stored());
}

TEST_F(IncludedFiles, NamesAndFoldersThatLeaveTheirPlaceAreRefused) {
    struct Case {
        const char* name;
        int32_t action;
        const char* folder;
    };
    // "a/../../x" goes down one folder and up two, so it ends one above its start, and a backslash
    // counts as a separator too. The last three rows try the folder as well as the name.
    const Case cases[] = {
        {"../x", 1, ""}, {"..\\x", 1, ""}, {"a/../../x", 1, ""}, {"/etc/x", 1, ""}, {"", 1, ""},
        {"../x", 2, ""}, {"../x", 3, "levels"}, {"x", 3, "/etc"}, {"x", 3, "../../outside"},
    };
    for (const Case& c : cases) {
        IncludedFileDesc d = File(c.name, "escape", c.action);
        d.folder = c.folder;
        // With overwrite on, a refusal cannot be put down to a file that was already there.
        d.overwrite = true;
        CDataFile* f = Added(d);
        EXPECT_FALSE(f->Export()) << c.name << " action " << c.action << " folder " << c.folder;
        EXPECT_EQ(f->ExportedPath(), "");
    }
    // The save folder lies directly in the root, so "../x" from there would have landed here; the
    // next check covers the same step up from the temporary directory.
    EXPECT_FALSE(fs::exists(root_ + "/x"));
    EXPECT_FALSE(fs::exists(fs::path(temp_).parent_path() / "x"));
    // A name that comes back into its folder is fine.
    CDataFile* inside = Added(File("a/../b.txt", "inside", 1));
    EXPECT_TRUE(inside->Export());
    EXPECT_EQ(Read(temp_ + "/b.txt"), "inside");
}

TEST_F(IncludedFiles, RemovalDeletesOnlyWhatThisRunWrote) {
    // This file is there before the export and overwrite is off, so the export is refused and the
    // file must not count as written by this run.
    std::ofstream(g_save + "/there.txt") << "the user's";
    CDataFile* spared = Added(File("there.txt", "game's", 2));
    CDataFile* written = Added(File("mine.txt", "game's", 2));
    IncludedFileDesc keep = File("keep.txt", "kept", 1);
    keep.removeAtEnd = false;
    Added(keep);
    CDataFile* never = Added(File("never.txt", "x", 1));
    // Without contents there is nothing to export, so this entry has nothing to remove either.
    never->Discard();
    IncludedFileDesc inSub = File("sub.txt", "game's", 3);
    inSub.folder = "sub";
    Added(inSub);
    // The result is not checked, since this table holds a refused export and a file without
    // contents on purpose.
    DataFile_Prepare();
    EXPECT_TRUE(fs::exists(g_save + "/mine.txt"));
    // The export's folder swapped for a link to a folder outside: the file of that name there
    // is not the one this run wrote.
    ASSERT_TRUE(fs::exists(g_save + "/sub/sub.txt"));
    const std::string outside = root_ + "/outside";
    fs::create_directories(outside);
    std::ofstream(outside + "/sub.txt") << "outside";
    // The written file moves away with its folder, and the recorded path now leads through the
    // link to another file of the same name. Removal by path alone would delete that one.
    fs::rename(g_save + "/sub", g_save + "/sub.old");
    fs::create_directory_symlink(outside, g_save + "/sub");
    DataFile_RemoveAll();
    EXPECT_EQ(Read(outside + "/sub.txt"), "outside");
    EXPECT_EQ(Read(g_save + "/there.txt"), "the user's") << "an export refused by overwrite wrote nothing";
    EXPECT_FALSE(fs::exists(g_save + "/mine.txt"));
    EXPECT_TRUE(fs::exists(temp_ + "/keep.txt")) << "remove at end off";
    EXPECT_TRUE(spared->Remove()) << "nothing to delete";
    // A file put back where an export was, after the removal, stays.
    std::ofstream(g_save + "/mine.txt") << "new";
    // The removal above has already dealt with this export. A second call succeeds and must not
    // touch a newer file at the same path.
    EXPECT_TRUE(written->Remove());
    EXPECT_EQ(Read(g_save + "/mine.txt"), "new");
}

TEST_F(IncludedFiles, LookupsAndTheBuiltinsExportToTheSaveArea) {
    // Action 0 with freeing off keeps the contents in memory, which the exports to a named place
    // further down need.
    IncludedFileDesc d = File("Notes.txt", "notes", 0);
    d.freeAfterExport = false;
    CDataFile* f = Added(d);
    EXPECT_EQ(DataFile_FindByName("Notes.txt"), f);
    EXPECT_EQ(DataFile_FindByName("notes.txt"), nullptr) << "names match exactly";
    EXPECT_EQ(DataFile_FindByName(nullptr), nullptr);
    // The caller gets a text of its own and must free it, and that holds for the "<undefined>" of
    // an index outside the table as well.
    char* name = DataFile_GetName(0);
    EXPECT_STREQ(name, "Notes.txt");
    MEM_FREE(name);
    name = DataFile_GetName(5);
    EXPECT_STREQ(name, "<undefined>");
    MEM_FREE(name);
    EXPECT_TRUE(DataFile_Exists(0));
    EXPECT_FALSE(DataFile_Exists(1));
    name = f->GetName();
    EXPECT_STREQ(name, "Notes.txt");
    MEM_FREE(name);
    // The location game code names is mapped into the save area; outside it nothing is written.
    DataFile_ExportTo(f, "copies/n.txt");
    EXPECT_EQ(Read(g_save + "/copies/n.txt"), "notes");
    // A full path outside the save area writes nothing, whereas the relative one above had its
    // missing folder made.
    DataFile_ExportTo(f, (root_ + "/outside.txt").c_str());
    EXPECT_FALSE(fs::exists(root_ + "/outside.txt"));
    DataFile_Discard(f);
    EXPECT_FALSE(f->Stored());
    CDataFile copy;
    copy.CopyFrom(*f);
    // Discarding drops the contents but not the name, so a copy made afterwards still has it.
    EXPECT_STREQ(copy.Name(), "Notes.txt");
}

TEST(Triggers, StreamFormCompileAndTheTable) {
    // This test has no fixture to clean up, so it counts on an empty table at the start and
    // empties it itself at the end.
    EXPECT_EQ(Trigger_FindByConstantName("anything"), -1) << "the empty table";
    EXPECT_EQ(Trigger_Count(), 0);
    TriggerDesc d;
    d.name = "door";
    d.condition = "return 2 > 1";
    d.constantName = "trg_door";
    d.moment = 2;
    d.version = 700;
    {
        Bytes b(tavw::TriggerRecord(d));
        // Given old values first, to show that a refused record resets them: the texts become null
        // and the moment goes from 3 to 1, while the index 4 from the constructor stays.
        CTrigger t(4);
        t.SetName("old");
        t.SetMoment(3);
        EXPECT_FALSE(t.ReadFromStream(&b.s));
        EXPECT_EQ(t.Name(), nullptr);
        EXPECT_EQ(t.Condition(), nullptr);
        EXPECT_EQ(t.ConstantName(), nullptr);
        EXPECT_EQ(t.Moment(), 1);
        EXPECT_EQ(t.Index(), 4);
    }
    d.version = 800;
    Bytes b(tavw::TriggerRecord(d));
    // Made with new and not deleted here, because Trigger_Add hands it to the table. The pointer
    // must not be used after Trigger_Clear.
    auto* t = new CTrigger(7);
    ASSERT_TRUE(t->ReadFromStream(&b.s));
    EXPECT_STREQ(t->Name(), "door");
    EXPECT_STREQ(t->Condition(), "return 2 > 1");
    EXPECT_EQ(t->Moment(), 2);
    EXPECT_TRUE(t->Compile());
    EXPECT_STREQ(t->ConditionCode()->Name(), "Trigger.door");
    Trigger_Add(t);
    // The answer is the trigger's own index, 7, and not its position in the table, where it is the
    // sole entry. Upper and lower case must match.
    EXPECT_EQ(Trigger_FindByConstantName("trg_door"), 7);
    EXPECT_EQ(Trigger_FindByConstantName("TRG_DOOR"), -1);
    EXPECT_STREQ(Trigger_GetName(7), "door");
    EXPECT_TRUE(Trigger_Exists(7));
    EXPECT_FALSE(Trigger_Exists(6));
    // The compile's answer is passed on.
    t->SetCondition("return (");
    EXPECT_FALSE(t->Compile());
    // The failed compile leaves a pending error in shared state, which would otherwise reach
    // whatever runs next.
    Code_Error_ClearPending();
    Trigger_Clear();
    EXPECT_EQ(Trigger_Count(), 0);
    EXPECT_EQ(Trigger_FindByConstantName("trg_door"), -1);
}

}  // namespace
