/*
 * Holds the game's time lines in one table indexed by resource number and performs their moments
 * as an instance's position moves across them. TimeLine_Load fills the table from the game file,
 * TimeLine_Prepare then compiles the moments' events, and TimeLine_Advance moves one instance and
 * performs what it passed. Each time line keeps its steps and events in two parallel vectors in
 * ascending step order, which the forward and backward searches depend on. Moment code can delete
 * time lines while they run, so the advance holds an index rather than trusting a pointer across a
 * moment.
 */
#include "Files/TimeLine/TimeLine_Main.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object_Code.h"
#include "Files/Object/Object_Event.h"

namespace {
// A null line marks an index with no time line, either absent from the game file or deleted since.
// The name lives here because CTimeLine doesn't store it.
struct Slot {
    CTimeLine* line = nullptr;
    std::string name;
};
std::vector<Slot>& Table() {
    static auto* t = new std::vector<Slot>();
    return *t;
}

bool MomentLookup(int32_t timeline, int32_t moment, CEvent** event, int32_t* time) {
    CTimeLine* tl = TimeLine_Get(timeline);
    if (!tl || moment < 0 || moment >= tl->GetMomentCount()) return false;
    *event = tl->GetMomentEvent(moment);
    *time = tl->GetMomentTime(moment);
    return *event != nullptr;
}
}  // namespace

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::Clear() {
    // A moment may delete its own time line or moments while its code is still running: what it
    // deletes is destroyed once no code runs.
    for (CEvent* e : events_) ObjectCode_Retire(e);
    events_.clear();
    steps_.clear();
}

// The word at rec is the name's offset, which TimeLine_Load has already used. The moment count
// follows at rec + 4, then one 8-byte pair per moment: step, then event offset. Moment 2, for
// example, has its step at rec + 24 and its event offset at rec + 28.
bool CTimeLine::Load(FileView& chunk, uint64_t rec, bool hasBytecode, const char* name) {
    Clear();
    int32_t m = chunk.I32(rec + 4);
    // The sign is tested before the cast, since a negative count would turn into a huge unsigned
    // one.
    if (!chunk.ok() || m < 0 || !chunk.Has(rec + 8, static_cast<uint64_t>(m) * 8)) return false;
    for (int32_t k = 0; k < m; ++k) {
        int32_t step = chunk.I32(rec + 8 + 8ull * k);
        uint32_t list = chunk.U32(rec + 12 + 8ull * k);
        if (!steps_.empty() && step <= steps_.back()) {
            // Copied first because Clear empties steps_, and the message still needs the value.
            const int32_t before = steps_.back();
            Clear();
            // The advance finds moments by searching the steps in order.
            return GameFile_Refuse(step == before
                                       ? String_Format("time line %s has two moments at step %d", name, step)
                                       : String_Format("time line %s has its moment at step %d after the one at step %d",
                                                       name, step, before));
        }
        auto* ev = new CEvent();
        if (!ev->Load(chunk, list, hasBytecode)) {
            delete ev;
            Clear();
            return false;
        }
        // Both vectors grow only after the event has loaded, so they keep equal lengths and index
        // k means the same moment in each.
        steps_.push_back(step);
        events_.push_back(ev);
    }
    return true;
}

// Fills in the type and step of the shared event context; the time line's index in it comes from
// TimeLine_Prepare. Stops at the first event that fails.
bool CTimeLine::CompileMoments(bool hasBytecode) {
    Event_Context().type = EVENT_TIMELINE;
    for (size_t k = 0; k < events_.size(); ++k) {
        Event_Context().number = steps_[k];
        if (!events_[k]->Compile(hasBytecode)) return false;
    }
    return true;
}

int32_t CTimeLine::GetMomentTime(int32_t k) const {
    return (k >= 0 && k < GetMomentCount()) ? steps_[static_cast<size_t>(k)] : 0;
}
CEvent* CTimeLine::GetMomentEvent(int32_t k) const {
    return (k >= 0 && k < GetMomentCount()) ? events_[static_cast<size_t>(k)] : nullptr;
}

// First moment at or after the position, or the moment count when there is none. With steps 0, 10,
// 20, position 10 gives 1, 10.5 gives 2 and 21 gives 3.
int32_t CTimeLine::FindMomentForward(double position) const {
    int32_t n = GetMomentCount();
    for (int32_t k = 0; k < n; ++k)
        if (static_cast<double>(steps_[static_cast<size_t>(k)]) >= position) return k;
    return n;
}

// Last moment at or before the position, or -1 when there is none. With steps 0, 10, 20, position
// 10 gives 1 and 9.5 gives 0.
int32_t CTimeLine::FindMomentBackward(double position) const {
    for (int32_t k = GetMomentCount() - 1; k >= 0; --k)
        if (static_cast<double>(steps_[static_cast<size_t>(k)]) <= position) return k;
    return -1;
}

int32_t CTimeLine::FindMomentIndex(int32_t step) const {
    for (int32_t k = 0; k < GetMomentCount(); ++k)
        if (steps_[static_cast<size_t>(k)] == step) return k;
    return -1;
}

void CTimeLine::DeleteMoment(int32_t step) {
    int32_t k = FindMomentIndex(step);
    if (k < 0) return;
    // The event may be the one now running, so it is retired rather than deleted. Later moments
    // move down one index.
    ObjectCode_Retire(events_[static_cast<size_t>(k)]);
    events_.erase(events_.begin() + k);
    steps_.erase(steps_.begin() + k);
}

// ---- The table ------------------------------------------------------------------------------

void TimeLine_Init() {
    for (Slot& s : Table()) delete s.line;
    Table().clear();
    Table().shrink_to_fit();
}

bool TimeLine_Load(FileView chunk, bool hasBytecode) {
    TimeLine_Init();
    uint64_t lo = chunk.lo();
    uint32_t n = chunk.U32(lo);
    // The count is widened before multiplying: 0x40000000 entries times 4 would wrap to 0 in 32
    // bits and pass the check.
    if (!chunk.ok() || !chunk.Has(lo + 4, static_cast<uint64_t>(n) * 4)) return false;
    // Names are looked up in the whole file, while the records are read through the chunk's own
    // view.
    FileView file(chunk.data(), chunk.fileSize());
    Table().resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t rec = chunk.U32(lo + 4 + 4ull * i);
        // A zero offset leaves the slot empty, so later time lines keep the index the game file
        // gave them.
        if (rec == 0) continue;
        GameFile_AtRecord(i);
        const char* name = file.Text(chunk.U32(rec));
        auto* tl = new CTimeLine();
        if (!chunk.ok() || !file.ok() || !name || !tl->Load(chunk, rec, hasBytecode, name)) {
            delete tl;
            TimeLine_Init();
            return false;
        }
        Table()[i].line = tl;
        Table()[i].name = name;
    }
    return true;
}

bool TimeLine_Prepare(bool hasBytecode) {
    // The context names the moment being compiled, and only while it is.
    const EventContext outside = Event_Context();
    bool ok = true;
    for (size_t i = 0; i < Table().size() && ok; ++i) {
        if (!Table()[i].line) continue;
        Event_Context().object = static_cast<int32_t>(i);
        ok = Table()[i].line->CompileMoments(hasBytecode);
    }
    Event_Context() = outside;
    return ok;
}

bool TimeLine_Exists(int32_t index) { return TimeLine_Get(index) != nullptr; }

const char* TimeLine_GetName(int32_t index) {
    return TimeLine_Exists(index) ? Table()[static_cast<size_t>(index)].name.c_str() : "<undefined>";
}

int32_t TimeLine_FindByName(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < Table().size(); ++i)
        if (Table()[i].line && Table()[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

CTimeLine* TimeLine_Get(int32_t index) {
    return (index >= 0 && static_cast<size_t>(index) < Table().size()) ? Table()[static_cast<size_t>(index)].line : nullptr;
}

// The deleted index stays an empty slot, so later time lines keep their indices.
bool TimeLine_Delete(int32_t index) {
    if (!TimeLine_Exists(index)) return false;
    Slot& s = Table()[static_cast<size_t>(index)];
    // The slot is emptied at once, so TimeLine_Get answers null from here on, even while the
    // retired object waits for running code to finish.
    ObjectCode_Retire(s.line);
    s.line = nullptr;
    s.name.clear();
    return true;
}

int32_t TimeLine_Add() { return -1; }

void TimeLine_InstallHooks() { Event_SetTimeLineLookup(MomentLookup); }

void TimeLine_Advance(CInstance* inst) {
    if (!inst->timeline_running || inst->timeline_speed == 0.0f || inst->timeline_index < 0) return;
    int32_t index = inst->timeline_index;
    CTimeLine* tl = TimeLine_Get(index);
    if (!tl || tl->GetMomentCount() == 0) return;
    double old = inst->timeline_position;
    double speed = inst->timeline_speed;
    if (speed > 0) {
        // Forward, the range includes the old position and excludes the new one. At speed 1 a
        // moment at step 5 is not performed by the move from 4 to 5 but by the move from 5 to 6.
        int32_t first = tl->FindMomentForward(old);
        // Stored before any moment runs, so a position set by moment code is not overwritten by
        // this step.
        inst->timeline_position = static_cast<float>(old + speed);
        int32_t end = tl->FindMomentForward(inst->timeline_position);
        for (int32_t k = first; k < end; ++k) {
            tl = TimeLine_Get(index);
            if (!tl || k >= tl->GetMomentCount()) break;
            Event_PerformMoment(inst, inst, index, k);
        }
        tl = TimeLine_Get(index);
        // Wraps only when strictly past the last step. With the last moment at 10, position 10
        // stays because that moment is still due; the next move performs it, reaches 11 and
        // returns to 0. The overshoot is dropped.
        if (tl && tl->GetMomentCount() > 0 && inst->timeline_loop &&
            inst->timeline_position > static_cast<float>(tl->GetMomentTime(tl->GetMomentCount() - 1)))
            inst->timeline_position = 0.0f;
    } else {
        // Backward, the range again includes the old position and excludes the new one, but runs
        // from high index to low. Moving from 0 to -1 performs a moment at step 0, and a looping
        // time line then jumps to its last step.
        int32_t first = tl->FindMomentBackward(old);
        inst->timeline_position = static_cast<float>(old + speed);
        int32_t end = tl->FindMomentBackward(inst->timeline_position);
        for (int32_t k = first; k > end; --k) {
            tl = TimeLine_Get(index);
            if (!tl || k < 0 || k >= tl->GetMomentCount()) break;
            Event_PerformMoment(inst, inst, index, k);
        }
        tl = TimeLine_Get(index);
        if (tl && tl->GetMomentCount() > 0 && inst->timeline_loop && inst->timeline_position < 0.0f)
            inst->timeline_position = static_cast<float>(tl->GetMomentTime(tl->GetMomentCount() - 1));
    }
}
