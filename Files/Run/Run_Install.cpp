// What the running game plugs into the modules that cannot know it: the executors, the
// script and time-line lookups, the room-change query of the event layer, the error report's
// context and stop, and the instance walks.
#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Services.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Run.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Option/Option.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Files/Code/VM.h"
#include "Files/Object/Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Main.h"
#include "Files/Code/VM_Generate.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_SaveGame.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"

namespace {
bool TreeScript(int32_t script, CInstance* self, CInstance* other, int32_t argc, ScriptValue* result,
                ScriptArgList* args) {
    return Script_Execute(script, self, other, argc, result, args ? args->values : nullptr);
}

bool SpriteExists(int32_t sprite) { return Sprite_Exists(sprite); }
int32_t SpriteFrames(int32_t sprite) {
    CSprite* s = Sprite_Exists(sprite) ? Sprite_Get(sprite) : nullptr;
    return s ? s->GetFrameCount() : 0;
}
bool BackgroundSize(int32_t background, int32_t* width, int32_t* height) {
    CBackground* b = Background_Exists(background) ? Background_Get(background) : nullptr;
    if (!b) return false;
    *width = b->GetWidth();
    *height = b->GetHeight();
    return true;
}

int32_t* RoomSpeed() {
    CRoom* room = Room_Current();
    return room ? &room->speed : nullptr;
}
void StopGame() {
    room_change_request = -400;
    MainWindow_PostQuit();
}
}  // namespace

void Game_Install() {
    VM_Install();
    Code_Run_Install();
    Code_Run_SetCallHooks({TreeScript, nullptr});
    Instance_InstallVariableAccess();
    // Instances and rooms learn of sprites and backgrounds through these; the physics world's
    // members stay unset until that module lands.
    RuntimeServiceHooks services = Runtime_GetServiceHooks();
    services.spriteExists = SpriteExists;
    services.spriteFrameCount = SpriteFrames;
    services.backgroundSize = BackgroundSize;
    Runtime_SetServiceHooks(services);
    // The VM's `with` walks the same lists; it collects the instances before it runs the body.
    VM_SetInstanceAccess(Instance_Access());
    FrameHooks frame = Run_GetFrameHooks();
    frame.roomSpeed = RoomSpeed;
    frame.gameStep = RunGameStep;
    frame.drawVirtualButtons = IO_DrawVirtualButtons;
    frame.automaticDraw = [] { return g_RunGlobals.automatic_draw; };
    frame.startGame = [] { Game_StartGameForFrameLoop(); };
    frame.endGame = EndGame;
    frame.leaveRoom = LeaveRoom;
    frame.enterRoom = EnterRoom;
    frame.clearInput = IO_Clear;
    frame.loadGame = [](const char* file) { LoadGame(file); };
    Run_SetFrameHooks(frame);
    Run_BindGameState();
    // Room drawing reads the game's view_current, cursor sprite and step counter.
    RoomDrawHooks draw = Room_GetDrawHooks();
    draw.viewCurrent = [] { return &g_RunGlobals.view_current; };
    draw.cursorSprite = [] { return g_RunGlobals.cursor_sprite; };
    draw.stepCounter = [] { return g_RunGlobals.step_counter; };
    Room_SetDrawHooks(draw);
    Event_SetRelativeFlagAccess(Code_GetArgumentRelative, [](bool on) { Code_SetArgumentRelative(on ? 1 : 0); });
    Game_SetWindowActiveQuery([] { return g_MainWindow.window == nullptr || g_MainWindow.hasFocus != 0; });
    Code_Constant_SetResourceLookup(RES_SOUND, Sound_ResolveName);
    Code_Constant_SetResourceLookup(RES_TIMELINE, TimeLine_FindByName);
    Code_Constant_SetResourceLookup(RES_SCRIPT, Script_FindByName);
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
    // mouse_x and mouse_y read the pointer the step latched through the views, as the mouse
    // events do.
    VariableServiceHooks variables = Variable_GetServiceHooks();
    variables.mouseRoomX = [] { return static_cast<double>(GR_Mouse_Room_X(0)); };
    variables.mouseRoomY = [] { return static_cast<double>(GR_Mouse_Room_Y(0)); };
    Variable_SetServiceHooks(variables);
    Variable_Game_Register();
}
