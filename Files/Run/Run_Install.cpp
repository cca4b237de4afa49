// What the running game plugs into the modules that cannot know it: the executors, the
// script and time-line lookups, the room-change query of the event layer, the error report's
// context and stop, and the instance walks.
#include "Files/Code/Code_Error.h"
#include "Files/Code/VM_Generate.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Script/Script_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"

namespace {
int32_t RoomChangeQuery() { return room_change_request; }
void StopGame() {
    room_change_request = -400;
    MainWindow_PostQuit();
}
}  // namespace

void Game_Install() {
    VM_Install();
    Instance_InstallVariableAccess();
    Event_SetRoomChangeQuery(RoomChangeQuery);
    Script_InstallHooks();
    TimeLine_InstallHooks();
    CodeErrorHooks errors{};
    errors.clearInput = IO_Clear;
    errors.stopGame = StopGame;
    errors.eventContext = Event_GetContext;
    errors.eventLongName = Event_GetLongName;
    errors.objectName = Object_GetName;
    errors.timeLineName = TimeLine_GetName;
    errors.pumpMessages = ProcessMessages;
    Code_Error_SetHooks(errors);
    Variable_Game_Register();
}
