// Shared pieces of the object, instance and room tests: building a game file with the writer
// and handing its chunks to the readers, event code that records what ran, and a reset
// of every table these modules keep.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VMBuffer.h"
#include "Files/DataFile/FileView.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Services.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "writer/GameWriter.h"
#include "writer/ObjectRoomWriter.h"

namespace fixture {

// Game files stay alive until the tables are reset: events and code units point at their texts.
inline std::deque<std::vector<uint8_t>>& Files() {
    static std::deque<std::vector<uint8_t>> files;
    return files;
}

struct Built {
    std::vector<uint8_t>* file = nullptr;
    tavw::GameWriter* writer = nullptr;
    FileView Whole() const { return FileView(file->data(), file->size()); }
    FileView Chunk(const char* tag) const {
        FileView file = Whole();
        int64_t off = writer->ChunkDataOffset(tag);
        int64_t len = writer->ChunkLength(tag);
        if (off < 0 || len < 0) return file.Window(0, 0);
        return file.Window(static_cast<uint64_t>(off), static_cast<uint64_t>(len));
    }
};

inline Built Build(tavw::GameWriter& w) {
    Built b;
    b.writer = &w;
    Files().emplace_back();
    b.file = &Files().back();
    std::string error;
    EXPECT_TRUE(w.Build(b.file, &error)) << error;
    return b;
}

// One recorded run of event code.
struct Ran {
    std::string name;
    CInstance* self;
    CInstance* other;
    int32_t eventObject, eventType, eventNumber;
};

inline std::vector<Ran>& Runs() {
    static std::vector<Ran> runs;
    return runs;
}
// Called with each run; tests use it to nest performs or request room changes.
inline void (*&RunAction())(const Ran&) {
    static void (*action)(const Ran&) = nullptr;
    return action;
}

// The name of the event code running for the current event context ("" outside events).
inline std::string RunningEventName() {
    const EventContext& ec = Event_Context();
    int32_t found = -1;
    CEvent* event = ec.object >= 0 ? Event_FindHandler(ec.object, ec.type, ec.number, &found) : nullptr;
    return event && event->code ? event->code->Name() : "";
}

// The built-in every recorded event's code calls: the real executors run the events, and this
// records each run.
inline void RecordRun(ScriptValue*, CInstance* self, CInstance* other, int, ScriptValue*) {
    const EventContext& ec = Event_Context();
    Ran r{RunningEventName(), self, other, ec.object, ec.type, ec.number};
    Runs().push_back(r);
    if (RunAction()) RunAction()(r);
}
inline constexpr const char* kRecordRun = "fixture_ran()";

// Code-chunk entries of the bytecode games: entry n is named "entry<n>" and holds the bytecode
// of kRecordRun.
inline std::vector<uint8_t>& ChunkWords() {
    static std::vector<uint8_t> words;
    return words;
}
inline bool FakeChunk(int32_t entry, CodeChunkEntry* out) {
    static std::vector<std::string> names;
    if (entry < 0 || entry > 1000 || ChunkWords().empty()) return false;
    if (names.size() <= static_cast<size_t>(entry)) names.resize(static_cast<size_t>(entry) + 1);
    names[static_cast<size_t>(entry)] = "entry" + std::to_string(entry);
    *out = CodeChunkEntry{names[static_cast<size_t>(entry)].c_str(), ChunkWords().data(),
                          static_cast<int32_t>(ChunkWords().size()), nullptr, nullptr, 0};
    return true;
}
inline void MakeChunkWords() {
    int32_t index = -1;
    if (!Code_Function_Find("fixture_ran", &index)) Code_Function_Add("fixture_ran", RecordRun, 0);
    Code_SetBytecodeMode(true);
    CCode code(kRecordRun, false);
    ASSERT_TRUE(code.Compile("record")) << Code_Error_PendingText();
    ASSERT_NE(code.Bytecode(), nullptr);
    ChunkWords().assign(code.Bytecode()->data, code.Bytecode()->data + code.Bytecode()->size);
}

inline void ResetAll() {
    Room_SetCurrent(nullptr);
    Room_FreeAll();
    InstanceTable_DeleteAll();
    Object_FreeAll();
    Object_Init();
    InstanceTable_Init();
    Files().clear();
    Runs().clear();
    RunAction() = nullptr;
    Event_Context() = EventContext();
    room_change_request = kRoomChangeNone;
    g_NextInstanceId = 100000;
    g_NextTileId = 10000000;
    Code_Error_Reset();
    Code_Error_SetOptions(false, false);
    MakeChunkWords();
    Code_SetCodeChunkSource(FakeChunk);
    Code_SetBytecodeMode(false);
}

class Tables : public ::testing::Test {
protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override {
        ResetAll();
        Object_FreeAll();
        InstanceTable_DeleteAll();
        Code_SetBytecodeMode(true);
    }
};

// An event description in a source game.
inline tavw::ObjectEventDesc Ev(int32_t type, int32_t number, const std::string& source = kRecordRun) {
    tavw::ObjectEventDesc e;
    e.type = type;
    e.number = number;
    e.source = source;
    return e;
}

inline tavw::ObjectDesc Obj(const std::string& name, int32_t parent = -1, std::vector<tavw::ObjectEventDesc> events = {}) {
    tavw::ObjectDesc o;
    o.name = name;
    o.parent = parent;
    o.events = std::move(events);
    return o;
}

// Writes the objects into a source game of the given version and loads them.
inline bool LoadObjects(std::vector<tavw::ObjectDesc> objects, int version = 8, bool bytecode = false) {
    tavw::GameWriter w;
    w.General().version = static_cast<uint8_t>(version);
    if (bytecode) w.ForceChunk("CODE");
    Code_SetBytecodeMode(bytecode);
    auto& s = w.Section<tavw::ObjectSection>();
    for (auto& o : objects) s.Add(o);
    Built b = Build(w);
    return Object_Load(b.Chunk("OBJT"), version, bytecode);
}

}  // namespace fixture
