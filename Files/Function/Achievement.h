// The queue of achievement and score posts that wait for an online service.
//
// Every change of the queue is written to "achievementcache.dat" in the save area, so posts
// survive restarts; the file is read back at start. Once per game step a state machine hands the
// head entry to the platform's sending hook and waits for the platform's answer (done or
// failed); a failed entry moves to the back and nothing is sent for 600 steps. An entry of a
// kind the platform does not know is dropped with the same pause.
//
// The file: no header, the entries from head to tail, each an int32 kind, the name with its zero
// byte and the 4 value bytes (an int32 for kinds 1 and 4, float32 bits for kinds 2 and 3), all
// little-endian. An empty queue writes an empty file.
//
// Main thread only: the platform family calls Load at registration, Update from its step and
// Save at shut-down.
#pragma once
#include <cstdint>
#include <string>

constexpr const char* kAchievementCacheFile = "achievementcache.dat";
// More than this many queued entries refuse the next one, so the queue holds one more.
constexpr int32_t kAchievementQueueLimit = 2048;
// Steps without sending after a failed or dropped entry.
constexpr int32_t kAchievementRetrySteps = 600;

enum AchievementQueueState : int32_t {
    ACHIEVEMENT_IDLE = 0,
    ACHIEVEMENT_POSTING = 1,
    ACHIEVEMENT_DONE = 2,
    ACHIEVEMENT_FAILED = 3,
    ACHIEVEMENT_WAITING = 4,
};

// Appends an entry (value as its 4 bytes) and rewrites the file; refused silently while more
// than kAchievementQueueLimit entries are queued.
void AchievementQueue_Add(int32_t kind, const char* name, uint32_t valueBits);
// Writes the whole queue as the file; a failed write changes nothing in memory.
void AchievementQueue_Save();
// Reads the file into an empty queue (a non-empty queue is left as it is); a missing file leaves
// it empty. Reading stops at the first record the file does not hold whole; the file is then
// written once.
void AchievementQueue_Load();
// One step of the state machine: nothing while achievements are offline or the queue is empty.
void AchievementQueue_Update();
// The platform's answer to the post under way: ACHIEVEMENT_DONE or ACHIEVEMENT_FAILED.
void AchievementQueue_SetState(int32_t state);
void AchievementQueue_SetOnline(bool online);
bool AchievementQueue_IsOnline();
// Load, then Add.
void AchievementQueue_LoadAndAdd(int32_t kind, const char* name, uint32_t valueBits);

// What the queue holds (tests, the debugger).
int32_t AchievementQueue_Count();
int32_t AchievementQueue_State();
// The entry at position i from the head: false when there is none.
bool AchievementQueue_Entry(int32_t i, int32_t* kind, std::string* name, uint32_t* valueBits);
// Empties the queue and resets the state machine and the online flag (shut-down, tests).
void AchievementQueue_Free();
