// The graphics family of built-in script functions.
#include "Files/Base/NumberText.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Graphics/Graphics_Builtins.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Run/Run_Steps.h"

namespace {

void F_WindowSetCaption(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    if (ScriptValue_IsString(&args[0])) {
        GR_Window_Set_Caption(ScriptValue_Text(&args[0]));
        return;
    }
    // A real shows as `string` writes it.
    char text[kRealTextSize];
    Real_ToScriptText(text, sizeof text, args[0].val);
    GR_Window_Set_Caption(text);
}

void F_WindowGetCaption(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    ScriptValue_SetString(result, GR_Window_Get_Caption());
}

}  // namespace

void InitGraphicsFunctions() {
    // Display and the window up to its caption, the caption, then the rest family by family.
    GR_Add_Functions_Before_Caption();
    Code_Function_Add("window_set_caption", F_WindowSetCaption, 1);
    Code_Function_Add("window_get_caption", F_WindowGetCaption, 0);
    GR_Add_Functions_After_Caption();
}
