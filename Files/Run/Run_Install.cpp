// The one install step: what the running game plugs into the modules whose seams stay (the
// executors, the script and time-line lookups, the event layer, the instance walks, the frame
// loop, the main window's input and the drawing layer's frame).
#include <strings.h>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Services.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Run.h"
#include "Files/Graphics/Graphics_Install.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Option/Option.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Files/Code/VM.h"
#include "Files/Extension/Extension_Main.h"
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
// The input state draws its virtual buttons over the screen and reads the key constants their
// INI entries name through these.
void InstallInputServices() {
    IO_Services io;
    io.getCursorPos = [](int32_t* x, int32_t* y) {
        *x = Graphics::GetCursorX();
        *y = Graphics::GetCursorY();
    };
    io.getGameSize = Room_HalfPixelSize;
    io.getBackBufferSize = [](int32_t* w, int32_t* h) {
        *w = g_Graphics.backBufferWidth;
        *h = g_Graphics.backBufferHeight;
    };
    io.findConstant = [](const char* name, double* value) {
        for (int32_t n = 0; n < Code_Constant_Count(); ++n) {
            const char* c = Code_Constant_Name(n);
            const ScriptValue* v = Code_Constant_Value(n);
            if (c && v && !ScriptValue_IsString(v) && strcasecmp(c, name) == 0) {
                *value = v->val;
                return true;
            }
        }
        return false;
    };
    io.allocVertices = [](int32_t type, void* texture, int32_t stride, int32_t n) {
        return Graphics::AllocVertices(type, static_cast<Texture*>(texture), stride, n);
    };
    IO_SetServices(io);
}
}  // namespace

void Game_Install() {
    // Package functions hide built-ins of the same name when code is compiled and fixed up.
    Code_Function_SetExtensionFinder(Extension_FindName, Extension_GetArgCount);
    Instance_InstallVariableAccess();
    // The VM's `with` walks the same lists; it collects the instances before it runs the body.
    VM_SetInstanceAccess(Instance_Access());
    Run_BindGameState();
    Event_SetRelativeFlagAccess(Code_GetArgumentRelative, [](bool on) { Code_SetArgumentRelative(on ? 1 : 0); });
    Game_SetWindowActiveQuery([] { return g_MainWindow.window == nullptr || g_MainWindow.hasFocus != 0; });
    Code_Constant_SetResourceLookup(RES_SOUND, Sound_ResolveName);
    Code_Constant_SetResourceLookup(RES_TIMELINE, TimeLine_FindByName);
    Code_Constant_SetResourceLookup(RES_SCRIPT, Script_FindByName);
    Script_InstallHooks();
    TimeLine_InstallHooks();
    Variable_Game_Register();
    InstallInputServices();
    Graphics_Install();
}
