// The demonstration in-app store of the platform-service family: three fixed products that
// game code can list, all already purchased, kept in ds maps and lists made through the ds
// built-ins (so a structure the game destroyed meets their errors).
#pragma once
#include "Files/Code/ScriptValue.h"

class CInstance;

// iap_activate (1 argument), iap_status, iap_acquire (1), iap_is_purchased (1), iap_restore_all,
// iap_files_purchased: the family registers them.
void F_IapActivate(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_IapStatus(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_IapAcquire(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_IapIsPurchased(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_IapRestoreAll(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_IapFilesPurchased(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// Forgets the store's structures (a new run).
void Store_Reset();
