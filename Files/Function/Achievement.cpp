/*
 * Queues named values and posts them one at a time while online, keeping a copy of the queue in
 * the save area so that unsent entries survive a restart. AchievementQueue_Update drives a small
 * state machine: it sends the front entry, then waits until AchievementQueue_SetState reports the
 * outcome, which a later update acts on. A finished entry is removed, while a failed one moves to
 * the back and is followed by a pause. Stored entries must be loaded before new ones are added, as
 * AchievementQueue_LoadAndAdd does.
 */
#include "Files/Function/Achievement.h"

#include <cstring>
#include <iterator>
#include <list>
#include <vector>

#include "Files/Function/Win32/OS_Platform.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

namespace {

struct Entry {
    int32_t kind;
    std::string name;
    uint32_t value;  // the 4 bytes as they came: int32 or float32 bits
};

// A list keeps current valid while other entries are appended or removed. entries must stay
// declared before current, whose initial value is taken from it.
struct Queue {
    std::list<Entry> entries;
    std::list<Entry>::iterator current;  // the entry being posted; entries.end() when none
    int32_t state = ACHIEVEMENT_IDLE;
    int32_t wait = 0;
    bool online = false;
    Mutex lock{"comsachievementcache"};
    Queue() : current(entries.end()) {}
};

// Created on first use and never destroyed, so it can still be reached while the program shuts
// down.
Queue& Q() {
    static auto* q = new Queue();
    return *q;
}

bool ValidKind(int32_t kind) { return kind >= 1 && kind <= 4; }

// Appends without writing the file (the loader writes once at its end).
bool Append(int32_t kind, const char* name, uint32_t valueBits) {
    Queue& q = Q();
    if (static_cast<int32_t>(q.entries.size()) > kAchievementQueueLimit) return false;
    q.entries.push_back(Entry{kind, name ? name : "", valueBits});
    return true;
}

void PutLE32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetLE32(const uint8_t* p) {
    // Each byte is widened before shifting, so a high top byte does not shift into the sign bit of
    // an int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Kinds 1 and 4 carry an integer and the others a float. The float is copied bit for bit, since a
// cast would convert the number: 0x3F800000 must become 1.0.
void Send(const Entry& e) {
    if (e.kind == 1 || e.kind == 4) {
        OS_SendQueuedInt(e.kind, e.name.c_str(), static_cast<int32_t>(e.value));
    } else {
        float f;
        std::memcpy(&f, &e.value, sizeof f);
        OS_SendQueuedFloat(e.kind, e.name.c_str(), f);
    }
}

}  // namespace

void AchievementQueue_Add(int32_t kind, const char* name, uint32_t valueBits) {
    if (Append(kind, name, valueBits)) AchievementQueue_Save();
}

// Rewrites the whole file. A record is the kind, the zero-terminated name and the value, so the
// name "Win" takes 4 + 3 + 1 + 4 = 12 bytes.
void AchievementQueue_Save() {
    std::vector<uint8_t> image;
    for (const Entry& e : Q().entries) {
        PutLE32(&image, static_cast<uint32_t>(e.kind));
        image.insert(image.end(), e.name.begin(), e.name.end());
        image.push_back(0);
        PutLE32(&image, e.value);
    }
    LoadSave_WriteToSaveArea(kAchievementCacheFile, image.data(), static_cast<int64_t>(image.size()));
}

void AchievementQueue_Load() {
    // A queue already in use is not loaded into, so repeated calls add no duplicates.
    if (!Q().entries.empty()) return;
    int32_t size = 0;
    uint8_t* bytes = LoadSave_ReadFromSaveArea(kAchievementCacheFile, &size);
    if (!bytes) return;
    int64_t at = 0;
    // Each length is checked before it is read, and a cut-off record ends the loop with the
    // earlier ones kept. For a 12-byte record with a 3-letter name the zero is at 7 and the value
    // at 8, and the next record would start at 12.
    while (at + 4 < size) {
        const int32_t kind = static_cast<int32_t>(GetLE32(bytes + at));
        const uint8_t* name = bytes + at + 4;
        const void* zero = std::memchr(name, 0, static_cast<size_t>(size - (at + 4)));
        if (!zero) break;
        const int64_t valueAt = static_cast<const uint8_t*>(zero) - bytes + 1;
        if (valueAt + 4 > size) break;
        if (!Append(kind, reinterpret_cast<const char*>(name), GetLE32(bytes + valueAt))) break;
        at = valueAt + 4;
    }
    const bool hadRecords = size > 0;
    MEM_FREE(bytes);
    // Rewritten from what was accepted, so a cut-off tail does not stay in the file.
    if (hadRecords) AchievementQueue_Save();
}

void AchievementQueue_Update() {
    Queue& q = Q();
    // The retry wait also stands still while offline or empty, as it is counted down below.
    if (!q.online || q.entries.empty()) return;
    if (!q.lock.Lock()) return;
    switch (q.state) {
        case ACHIEVEMENT_IDLE:
            q.current = q.entries.begin();
            // Set before Send, so that nothing here overwrites an outcome reported once the
            // request is out.
            q.state = ACHIEVEMENT_POSTING;
            // An entry of unknown kind, for example from the file, is dropped unsent, or it would
            // block the front of the queue.
            if (!ValidKind(q.current->kind)) {
                q.entries.erase(q.current);
                q.current = q.entries.end();
                AchievementQueue_Save();
                q.wait = kAchievementRetrySteps;
                q.state = ACHIEVEMENT_WAITING;
            } else {
                Send(*q.current);
            }
            break;
        case ACHIEVEMENT_DONE:
            if (q.current != q.entries.end()) q.entries.erase(q.current);
            q.current = q.entries.end();
            // Saved without the entry, so that it is not posted again after a restart.
            AchievementQueue_Save();
            q.state = ACHIEVEMENT_IDLE;
            break;
        case ACHIEVEMENT_FAILED:
            q.wait = kAchievementRetrySteps;
            q.state = ACHIEVEMENT_WAITING;
            // Moves the failed entry behind the others, so A, B, C becomes B, C, A and one failure
            // does not hold up the rest. It must run before current is reset.
            if (q.current != q.entries.end()) q.entries.splice(q.entries.end(), q.entries, q.current);
            AchievementQueue_Save();
            q.current = q.entries.end();
            break;
        case ACHIEVEMENT_WAITING:
            // With a wait of 3, three updates count down to 0, the fourth returns to idle and the
            // fifth posts.
            if (q.wait <= 0)
                q.state = ACHIEVEMENT_IDLE;
            else
                --q.wait;
            break;
        default:  // posting: the answer has not come
            break;
    }
    q.lock.Unlock();
}

void AchievementQueue_SetState(int32_t state) {
    Queue& q = Q();
    // If the lock is not obtained, the reported state is lost.
    if (!q.lock.Lock()) return;
    q.state = state;
    q.lock.Unlock();
}

void AchievementQueue_SetOnline(bool online) { Q().online = online; }
bool AchievementQueue_IsOnline() { return Q().online; }

void AchievementQueue_LoadAndAdd(int32_t kind, const char* name, uint32_t valueBits) {
    // Loading must come first: an add would make the queue non-empty, the load would then be
    // skipped, and the add's save would already have replaced the stored entries.
    AchievementQueue_Load();
    AchievementQueue_Add(kind, name, valueBits);
}

int32_t AchievementQueue_Count() { return static_cast<int32_t>(Q().entries.size()); }
int32_t AchievementQueue_State() { return Q().state; }

// Position 0 is the front of the queue. Null output pointers are skipped.
bool AchievementQueue_Entry(int32_t i, int32_t* kind, std::string* name, uint32_t* valueBits) {
    const Queue& q = Q();
    if (i < 0 || i >= static_cast<int32_t>(q.entries.size())) return false;
    const Entry& e = *std::next(q.entries.begin(), i);
    if (kind) *kind = e.kind;
    if (name) *name = e.name;
    if (valueBits) *valueBits = e.value;
    return true;
}

// Only memory is cleared; the saved file is left, so a later AchievementQueue_Load can bring the
// entries back.
void AchievementQueue_Free() {
    Queue& q = Q();
    q.entries.clear();
    q.current = q.entries.end();
    q.state = ACHIEVEMENT_IDLE;
    q.wait = 0;
    q.online = false;
}
