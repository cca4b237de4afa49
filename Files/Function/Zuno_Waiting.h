// What the platform-service family asks of the achievement queue, of the platform hooks and of
// the demonstration store, which another module provides (built beside this one). Zuno_Waiting.cpp
// stands in for that module until it lands; it then replaces both files.
#pragma once
#include <cstdint>

#include "Files/Code/ScriptValue.h"

// The queue of achievement and score posts kept in "achievementcache.dat".
void AchievementQueue_Load();
void AchievementQueue_Save();
void AchievementQueue_Update();
void AchievementQueue_SetOnline(bool online);
bool AchievementQueue_IsOnline();

// Opens an http or https address in the desktop's browser; answers 0.
int32_t OS_OpenURL(const char* url);
// Whether a network interface other than the loopback one is up.
bool OS_IsNetworkConnected();
// The platform's achievement start: puts achievements online.
void OS_InitAchievements();

// The demonstration store: three fixed products, all purchased, in ds maps and lists made
// through the ds built-ins.
void F_IapActivate(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_IapStatus(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_IapAcquire(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_IapIsPurchased(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_IapRestoreAll(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_IapFilesPurchased(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// Forgets the store's structures (a new run).
void Store_Reset();
