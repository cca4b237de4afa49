// The platform-service family. Unlike the older families its routines clear their result, test
// their own argument counts and kinds ("Illegal argument count", "Illegal argument type") and
// truncate numbers toward zero unless a routine says it rounds. Many names come twice, plainly
// and with the older "Zuno_" prefix, for one routine. Services this player has not (advertising,
// score boards, social networks, tiles and charms) keep their argument tests and answer what an
// absent service answers.
#include "Files/Function/Zuno_Functions.h"

#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Function/Function_Digest.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Function/Achievement.h"
#include "Files/Function/Win32/Function_Store.h"
#include "Files/Function/Win32/OS_Platform.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Port/System/System.h"

namespace {

using Args = ScriptValue*;

// ---- module state, alive for the whole run --------------------------------------------------
struct ZunoState {
    // OS_RaisePauseEvent sets this at any moment; the next Zuno_Step moves it into pausedThisStep.
    // The two flags keep the answer the game gets steady from one step to the next.
    bool pausePending = false;
    bool pausedThisStep = false;
    // A negative size means none was set, and the size built-ins then answer the screen's.
    int32_t guiWidth = -1, guiHeight = -1;
    // Nothing on this platform moves the device, reports a status or opens a keypad.
    float tilt[3] = {0, 0, 0};
    // F_AchievementIsOnline reads the bit of value 2 from this; it keeps its initial 0.
    int32_t statusWord = 0;
    bool keypadOpen = false;
};
// InitZunoFunctions puts the whole record back to its defaults, so a field added here needs a
// sensible initial value.
ZunoState g_zuno;

// ---- argument tests ------------------------------------------------------------------------
inline bool IsText(const ScriptValue* v) { return ScriptValue_IsString(v); }
// Only the low 16 bits of the kind are compared; anything set above them does not stop a value
// from counting as a number.
inline bool IsNumber(const ScriptValue* v) { return (v->kind & 0xFFFF) == VALUE_REAL; }
// Drops the fraction: 2.9 gives 2 and -2.9 gives -2. It tests neither the kind nor the index, so
// callers check argc first and, where it matters, the kind.
inline int32_t Trunc(const ScriptValue* a, int i) { return Real_Truncate(a[i].val); }
inline const char* Text(const ScriptValue* a, int i) { return ScriptValue_Text(&a[i]); }

// Routines call this before their tests, so that each early return after an error leaves a real 0
// as the result.
void Clear(ScriptValue* r) { ScriptValue_SetReal(r, 0); }

// Reports a mismatch itself and answers false, so a caller only has to return. It goes before any
// test that reads arguments, because those rely on argc.
bool CountIs(int argc, int want) {
    if (argc == want) return true;
    Code_Error_ReportRuntime("Illegal argument count", false);
    return false;
}
// Stops at the first argument of the wrong kind, so a call gives one message at most. With no
// arguments it passes.
bool AllNumbers(int argc, Args a) {
    for (int i = 0; i < argc; ++i)
        if (!IsNumber(&a[i])) {
            Code_Error_ReportRuntime("Illegal argument type", false);
            return false;
        }
    return true;
}
bool AllTexts(int argc, Args a) {
    for (int i = 0; i < argc; ++i)
        if (!IsText(&a[i])) {
            Code_Error_ReportRuntime("Illegal argument type", false);
            return false;
        }
    return true;
}

// A routine whose only work is its tests: count when kCount, then every argument of the kind.
enum class Kinds { kAny, kNumbers, kTexts };
// A negative kCount switches the count test off. The count is tested first and a mismatch returns,
// so a bad call gives one message, not two. What the kind tests answer is ignored because no work
// follows them.
template <int kCount, Kinds kKinds = Kinds::kAny>
void F_Checked(ScriptValue* r, CInstance*, CInstance*, int argc, Args a) {
    Clear(r);
    if (kCount >= 0 && !CountIs(argc, kCount)) return;
    if (kKinds == Kinds::kNumbers) AllNumbers(argc, a);
    if (kKinds == Kinds::kTexts) AllTexts(argc, a);
}
// The same followed by a fixed real result.
template <int kCount, int kResult>
void F_CheckedAnswer(ScriptValue* r, CInstance*, CInstance*, int argc, Args) {
    Clear(r);
    if (kCount >= 0 && !CountIs(argc, kCount)) return;
    // The fixed result is set only after the count passes. kMinusOne called with one argument
    // therefore answers 0, not -1.
    ScriptValue_SetReal(r, kResult);
}
// Nothing tested: the result stays real 0.
void F_Nothing(ScriptValue* r, CInstance*, CInstance*, int, Args) { Clear(r); }
// Nothing tested: the empty string.
void F_EmptyText(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetString(r, ""); }

// ---- virtual keys -----------------------------------------------------------------------------
void F_VirtualKeyAdd(ScriptValue* r, CInstance*, CInstance*, int argc, Args a) {
    Clear(r);
    if (!CountIs(argc, 5) || !AllNumbers(argc, a)) return;
    VirtualButton* b = IO_FindFreeVirtualButton();
    // With no free record the built-in answers 0 and reports nothing. Ids start at 1, so the game
    // can tell that from a real key.
    if (!b) return;
    b->left = Trunc(a, 0);
    b->top = Trunc(a, 1);
    b->width = Trunc(a, 2);
    b->height = Trunc(a, 3);
    b->key = Trunc(a, 4);
    // The far edges are stored beside the size, so they must be recomputed if the position or size
    // changes: left 10 and width 50 give right 60. Int_WrapAdd is used because signed overflow in
    // a plain addition is undefined.
    b->right = Int_WrapAdd(b->left, b->width);
    b->bottom = Int_WrapAdd(b->top, b->height);
    b->u = b->v = 0;
    b->button = 0;
    // A new key has the 1 bit but not the 2 bit that the show and hide built-ins switch, so it
    // starts out hidden until virtual_key_show is called.
    b->flags = 1;
    // Slot 0 becomes id 1; KeyOf takes the 1 off again.
    ScriptValue_SetReal(r, b->slot + 1);
}

// The record a key id names; null (after the error) for a bad id.
VirtualButton* KeyOf(int argc, Args a) {
    if (!CountIs(argc, 1)) return nullptr;
    if (!IsNumber(&a[0])) {
        Code_Error_ReportRuntime("Illegal argument", false);
        return nullptr;
    }
    // The subtraction is done in 64 bits, since taking 1 from the smallest 32-bit number would
    // overflow. Id 1 gives slot 0, while id 0 gives -1 and is refused before the record is looked
    // up.
    const int64_t slot = static_cast<int64_t>(Trunc(a, 0)) - 1;
    VirtualButton* b = slot >= 0 && slot < kIO_VirtualButtons ? IO_GetVirtualButton(static_cast<int32_t>(slot)) : nullptr;
    // An id out of range and a slot for which IO_GetVirtualButton answers null end in the same
    // message.
    if (!b) Code_Error_ReportRuntime("Illegal virtual key handle", false);
    return b;
}
void F_VirtualKeyDelete(ScriptValue* r, CInstance*, CInstance*, int argc, Args a) {
    Clear(r);
    // KeyOf has already reported a bad id, so nothing more is needed when it answers null. The
    // same holds for showing and hiding.
    if (VirtualButton* b = KeyOf(argc, a)) IO_DeleteVirtualButton(b->slot);
}
void F_VirtualKeyShow(ScriptValue* r, CInstance*, CInstance*, int argc, Args a) {
    Clear(r);
    // Sets the 2 bit and keeps the others, so 1 becomes 3 and showing twice changes nothing. The
    // cast is there because the operation is done in int.
    if (VirtualButton* b = KeyOf(argc, a)) b->flags = static_cast<int16_t>(b->flags | 2);
}
void F_VirtualKeyHide(ScriptValue* r, CInstance*, CInstance*, int argc, Args a) {
    Clear(r);
    // Clears only the 2 bit, so 3 goes back to 1 and the key keeps its record and id.
    if (VirtualButton* b = KeyOf(argc, a)) b->flags = static_cast<int16_t>(b->flags & ~2);
}

// ---- achievements (posted straight to the platform, which has no service here) ----------------
void F_AchievementAvailable(ScriptValue* r, CInstance*, CInstance*, int argc, Args) {
    Clear(r);
    // The queue's own flag is answered here, which InitZunoFunctions switches on through
    // OS_InitAchievements. F_AchievementIsOnline reads a different value, so the two can disagree.
    if (CountIs(argc, 0)) ScriptValue_SetReal(r, AchievementQueue_IsOnline() ? 1 : 0);
}
// achievement_post (name, percent) and achievement_post_score (board, score).
void F_AchievementPost(ScriptValue* r, CInstance*, CInstance*, int argc, Args a) {
    Clear(r);
    if (!CountIs(argc, 2)) return;
    // The tests are all that happens: nothing is put in the achievement queue, and the result
    // stays 0 for good and bad arguments alike.
    if (!IsText(&a[0]) || !IsNumber(&a[1])) Code_Error_ReportRuntime("Illegal argument type", false);
}

// ---- web pages ------------------------------------------------------------------------------
// url_open and its forms with a target and post data, which only the address is used of.
template <int kCount>
void F_UrlOpen(ScriptValue* r, CInstance*, CInstance*, int argc, Args a) {
    Clear(r);
    if (!CountIs(argc, kCount)) return;
    // Only the address is tested for its kind. The target and post data count towards kCount but
    // are never looked at.
    if (!IsText(&a[0])) {
        Code_Error_ReportRuntime("Illegal argument type", false);
        return;
    }
    // OS_OpenURL answers 0 whether or not it opened something, so the game cannot learn the
    // outcome from this result.
    ScriptValue_SetReal(r, OS_OpenURL(Text(a, 0)));
}
void F_UrlGetDomain(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetString(r, "localhost"); }

// ---- console lines of services that are not here -----------------------------------------------
void F_PocketchangeDisplayReward(ScriptValue* r, CInstance*, CInstance*, int, Args) {
    Clear(r);
    g_pConsole->Output("Calling to display reward");
}
void F_PocketchangeDisplayShop(ScriptValue* r, CInstance*, CInstance*, int, Args) {
    Clear(r);
    g_pConsole->Output("Calling to display shop");
}
// Shared by all the win8_ names, whose argument counts differ, and so it tests no count.
void F_Windows8(ScriptValue* r, CInstance*, CInstance*, int, Args) {
    Clear(r);
    g_pConsole->Output("Windows8 functionality not supported on this platform\n");
}

// ---- timer, drawing, device and system queries ---------------------------------------------------
void F_GetTimer(ScriptValue* r, CInstance*, CInstance*, int argc, Args) {
    Clear(r);
    // A double holds whole numbers exactly up to 2 to the power 53, which in microseconds is about
    // 285 years, so the conversion loses nothing in practice.
    if (CountIs(argc, 0)) ScriptValue_SetReal(r, static_cast<double>(Timing_GetMicroseconds()));
}
void F_DrawEnableAlphaBlend(ScriptValue* r, CInstance*, CInstance*, int argc, Args a) {
    Clear(r);
    if (!CountIs(argc, 1)) return;
    if (!IsNumber(&a[0])) {
        Code_Error_ReportRuntime("Illegal argument type: true/false expected", false);
        return;
    }
    // The flush comes before the state change, so that drawing queued earlier goes out under the
    // old setting. The argument is truncated, so 0.5 switches blending off just as 0 does.
    Graphics::Flush();
    Graphics::SetRenderState(12, Trunc(a, 0));
}
void F_DrawTextureFlush(ScriptValue* r, CInstance*, CInstance*, int, Args) {
    Clear(r);
    // Queued drawing goes out before the textures are flushed, as it may still need them.
    Graphics::Flush();
    GR_Texture_Flush();
}
void F_OsGetConfig(ScriptValue* r, CInstance*, CInstance*, int argc, Args) {
    Clear(r);
    if (!CountIs(argc, 0)) return;
    // A game without a configuration name gets the empty text; the null pointer is not passed on.
    ScriptValue_SetString(r, g_GameFile.configName ? g_GameFile.configName : "");
}
void F_OsGetLanguage(ScriptValue* r, CInstance*, CInstance*, int, Args) {
    ScriptValue_SetString(r, Port::System_Language().c_str());
}
void F_DisplayGetDpiX(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetReal(r, Port::System_DpiX()); }
void F_DisplayGetDpiY(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetReal(r, Port::System_DpiY()); }
void F_DisplaySetGuiSize(ScriptValue* r, CInstance*, CInstance*, int argc, Args a) {
    Clear(r);
    // No tests: a call short of arguments changes nothing rather than read past them.
    if (argc < 2) return;
    // A size of 640.7 by 360 is kept as 640 by 360. Passing -1 for either one returns that
    // dimension to the screen's size, and 0 is kept as a real size.
    g_zuno.guiWidth = Trunc(a, 0);
    g_zuno.guiHeight = Trunc(a, 1);
}
void F_DisplayGetGuiWidth(ScriptValue* r, CInstance*, CInstance*, int, Args) {
    // The fallback is worked out at each call, so without a set size the answer follows the screen
    // as it changes. Width and height are tested separately, so one can be set while the other
    // falls back.
    ScriptValue_SetReal(r, g_zuno.guiWidth < 0 ? GR_Get_Screen_Width() : g_zuno.guiWidth);
}
void F_DisplayGetGuiHeight(ScriptValue* r, CInstance*, CInstance*, int, Args) {
    ScriptValue_SetReal(r, g_zuno.guiHeight < 0 ? GR_Get_Screen_Height() : g_zuno.guiHeight);
}
// kAxis indexes tilt directly and must be 0, 1 or 2, for x, y and z in the names table.
template <int kAxis>
void F_GetTilt(ScriptValue* r, CInstance*, CInstance*, int argc, Args) {
    Clear(r);
    if (CountIs(argc, 0)) ScriptValue_SetReal(r, g_zuno.tilt[kAxis]);
}
void F_IsKeypadOpen(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetReal(r, g_zuno.keypadOpen ? 1 : 0); }
void F_AcceptChallenge(ScriptValue* r, CInstance*, CInstance*, int argc, Args) {
    Clear(r);
    if (CountIs(argc, 0)) ScriptValue_SetString(r, "");
}
void F_AchievementIsOnline(ScriptValue* r, CInstance*, CInstance*, int argc, Args) {
    Clear(r);
    // The masked value itself is the answer, so it would be 2 and not 1 with the bit set.
    if (CountIs(argc, 0)) ScriptValue_SetReal(r, g_zuno.statusWord & 2);
}
void F_MapLeaderboard(ScriptValue* r, CInstance*, CInstance*, int argc, Args) {
    Clear(r);
    // The third argument is optional. After the test nothing is done, and the result is 0 in each
    // case.
    if (argc != 2 && argc != 3) Code_Error_ReportRuntime("Illegal argument count", false);
}
void F_ShopLeaveRating(ScriptValue* r, CInstance*, CInstance*, int argc, Args a) {
    Clear(r);
    // The kinds are tested only when the count is right, so a wrong count gives just its own
    // message.
    if (CountIs(argc, 4)) AllTexts(argc, a);
}
void F_FacebookStatus(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetString(r, "IDLE"); }
void F_OsIsPaused(ScriptValue* r, CInstance*, CInstance*, int argc, Args) {
    Clear(r);
    // The answer changes only in Zuno_Step, so every call within one step gets the same one.
    if (CountIs(argc, 0)) ScriptValue_SetReal(r, g_zuno.pausedThisStep ? 1 : 0);
}
void F_OsIsNetworkConnected(ScriptValue* r, CInstance*, CInstance*, int, Args) {
    // The interface list is read afresh at each call, so the answer is current, but a game asking
    // many times in a step pays for each.
    ScriptValue_SetReal(r, OS_IsNetworkConnected() ? 1 : 0);
}
// os_powersave_enable and os_lock_orientation: one number, else nothing (and no message).
void F_OneNumberSetting(ScriptValue* r, CInstance*, CInstance*, int, Args) { Clear(r); }
void F_AnalyticsEvent(ScriptValue* r, CInstance*, CInstance*, int argc, Args a) {
    Clear(r);
    // One text answers the empty string. Any other call answers real 0 without a message, so the
    // kind of the result depends on the arguments.
    if (argc == 1 && IsText(&a[0])) ScriptValue_SetString(r, "");
}

// ---- the mouse of several pointer devices ---------------------------------------------------
// (device, button), both rounded.
template <double (*kCheck)(int32_t, int32_t)>
void F_DeviceMouseCheck(ScriptValue* r, CInstance*, CInstance*, int argc, Args a) {
    Clear(r);
    // A short call answers 0 without a message; the test keeps the reads below within the
    // arguments.
    if (argc < 2) return;
    // Game code gives the device first and the button second, while the check routines take the
    // button first, so the two are swapped here.
    ScriptValue_SetReal(r, kCheck(Real_ToInt(a[1].val), Real_ToInt(a[0].val)));
}
template <int32_t (*kRoom)(int32_t)>
void F_DeviceMouseRoom(ScriptValue* r, CInstance*, CInstance*, int argc, Args a) {
    Clear(r);
    // The device is rounded here but truncated in F_DeviceMouseRaw: 0.6 means device 1 for the
    // room position and device 0 for the window position.
    if (argc >= 1) ScriptValue_SetReal(r, kRoom(Real_ToInt(a[0].val)));
}
// The window position of a pointer device, truncated; devices outside 0 to 5 answer 0.
template <int32_t (*kRaw)(int32_t)>
void F_DeviceMouseRaw(ScriptValue* r, CInstance*, CInstance*, int argc, Args a) {
    Clear(r);
    if (argc < 1) return;
    const int32_t device = Trunc(a, 0);
    // The range is tested after truncation, so -0.5 becomes 0 and is accepted, while 6 leaves the
    // cleared 0 as the answer.
    if (device >= 0 && device <= 5) ScriptValue_SetReal(r, kRaw(device));
}

// ---- the registration table -----------------------------------------------------------------
// Routines that only test their count (C) or their count and kinds (CN, CT).
template <int n>
constexpr BuiltinRoutine C = F_Checked<n>;
template <int n>
constexpr BuiltinRoutine CN = F_Checked<n, Kinds::kNumbers>;
constexpr BuiltinRoutine kNothing = F_Nothing;
// Like kZeroAnswer this expects no arguments, so a name that takes some cannot use it without
// failing the count test.
constexpr BuiltinRoutine kMinusOne = F_CheckedAnswer<0, -1>;
constexpr BuiltinRoutine kZeroAnswer = F_CheckedAnswer<0, 0>;

// Names of one service that share a routine change together when it is edited. The number in an
// entry goes to the registry, and the routines do their own tests of argc besides:
// F_MapLeaderboard is entered with 3 yet takes 2 as well. The iap_ routines come from the store,
// and the base64, md5 and sha1 ones from the digest functions.
const BuiltinEntry kNames[] = {
    {"Zuno_AddVirtualKey", F_VirtualKeyAdd, 5},
    {"Zuno_DeleteVirtualKey", F_VirtualKeyDelete, 1},
    {"Zuno_ShowVirtualKey", F_VirtualKeyShow, 1},
    {"Zuno_HideVirtualKey", F_VirtualKeyHide, 1},
    {"virtual_key_add", F_VirtualKeyAdd, 5},
    {"virtual_key_delete", F_VirtualKeyDelete, 1},
    {"virtual_key_show", F_VirtualKeyShow, 1},
    {"virtual_key_hide", F_VirtualKeyHide, 1},
    {"Zuno_LoginAchievements", C<0>, 0},
    {"Zuno_LogoutAchievements", C<0>, 0},
    {"Zuno_PostAchievement", F_AchievementPost, 2},
    {"Zuno_PostScore", F_AchievementPost, 2},
    {"Zuno_AchievementsAvailable", F_AchievementAvailable, 0},
    {"achievement_available", F_AchievementAvailable, 0},
    {"achievement_post_score", F_AchievementPost, 2},
    {"achievement_post", F_AchievementPost, 2},
    {"achievement_login", C<0>, 0},
    {"achievement_logout", C<0>, 0},
    {"Zuno_OpenURL", F_UrlOpen<1>, 1},
    {"Zuno_OpenURL_ext", F_UrlOpen<2>, 2},
    {"Zuno_OpenURL_full", F_UrlOpen<3>, 3},
    {"url_open", F_UrlOpen<1>, 1},
    {"url_open_ext", F_UrlOpen<2>, 2},
    {"url_open_full", F_UrlOpen<3>, 3},
    {"url_get_domain", F_UrlGetDomain, 1},
    {"Zuno_EnableAds", CN<5>, 5},
    {"Zuno_DisableAds", C<0>, 0},
    {"Zuno_LeaveRating", F_ShopLeaveRating, 4},
    {"ads_enable", CN<3>, 3},
    {"ads_disable", C<0>, 0},
    {"ads_get_display_width", C<1>, 1},
    {"ads_get_display_height", C<1>, 1},
    {"ads_move", CN<3>, 3},
    {"ads_engagement_available", kNothing, 1},
    {"ads_engagement_launch", kNothing, 1},
    {"ads_engagement_active", kNothing, 1},
    {"ads_setup", kNothing, 2},
    {"pocketchange_display_reward", F_PocketchangeDisplayReward, 0},
    {"pocketchange_display_shop", F_PocketchangeDisplayShop, 0},
    {"clickable_add", kNothing, 6},
    {"clickable_add_ext", kNothing, 8},
    {"clickable_change", kNothing, 4},
    {"clickable_change_ext", kNothing, 5},
    {"clickable_delete", kNothing, 1},
    {"shop_leave_rating", F_ShopLeaveRating, 4},
    {"Zuno_GetTimer", F_GetTimer, 0},
    {"Zuno_EnableAlphaBlend", F_DrawEnableAlphaBlend, 1},
    {"Zuno_GetPlatform", kZeroAnswer, 0},
    {"Zuno_GetDevice", kMinusOne, 0},
    {"Zuno_GetCPUDetails", kZeroAnswer, 0},
    {"Zuno_GetConfig", F_OsGetConfig, 0},
    {"get_timer", F_GetTimer, 0},
    {"draw_enable_alphablend", F_DrawEnableAlphaBlend, 1},
    {"draw_texture_flush", F_DrawTextureFlush, 0},
    {"os_get_config", F_OsGetConfig, 0},
    {"os_get_language", F_OsGetLanguage, 0},
    {"display_get_dpi_x", F_DisplayGetDpiX, 0},
    {"display_get_dpi_y", F_DisplayGetDpiY, 0},
    {"display_set_gui_size", F_DisplaySetGuiSize, 2},
    {"display_get_gui_width", F_DisplayGetGuiWidth, 0},
    {"display_get_gui_height", F_DisplayGetGuiHeight, 0},
    {"Zuno_SelectPicture", kMinusOne, 0},
    {"Zuno_GetPictureSprite", kMinusOne, 0},
    {"device_ios_get_imagename", kMinusOne, 0},
    {"device_ios_get_image", kMinusOne, 0},
    {"Zuno_OF_StartDashboard", C<0>, 0},
    {"Zuno_OF_AddAchievement", C<2>, 2},
    {"Zuno_OF_AddLeaderboard", F_MapLeaderboard, 3},
    {"Zuno_OF_SendChallenge", C<3>, 3},
    {"Zuno_OF_SendInvite", C<1>, 1},
    {"Zuno_OF_SendSocial", C<3>, 3},
    {"Zuno_OF_SetURL", C<1>, 1},
    {"Zuno_OF_AcceptChallenge", F_AcceptChallenge, 0},
    {"Zuno_OF_IsOnline", F_AchievementIsOnline, 0},
    {"Zuno_OF_SendChallengeResult", C<2>, 2},
    {"openfeint_start", C<0>, 0},
    {"achievement_map_achievement", C<2>, 2},
    {"achievement_map_leaderboard", F_MapLeaderboard, 3},
    {"openfeint_send_challenge", C<3>, 3},
    {"openfeint_send_invite", C<1>, 1},
    {"openfeint_send_social", C<3>, 3},
    {"openfeint_set_url", C<1>, 1},
    {"openfeint_accept_challenge", F_AcceptChallenge, 0},
    {"achievement_is_online", F_AchievementIsOnline, 0},
    {"openfeint_send_result", C<2>, 2},
    {"Zuno_MouseCheckButton", F_DeviceMouseCheck<Interaction_MouseCheck>, 2},
    {"Zuno_MouseCheckButtonPressed", F_DeviceMouseCheck<Interaction_MouseCheckPressed>, 2},
    {"Zuno_MouseCheckButtonReleased", F_DeviceMouseCheck<Interaction_MouseCheckReleased>, 2},
    {"Zuno_MouseX", F_DeviceMouseRoom<GR_Mouse_Room_X>, 1},
    {"Zuno_MouseY", F_DeviceMouseRoom<GR_Mouse_Room_Y>, 1},
    {"Zuno_MouseXRaw", F_DeviceMouseRaw<IO_GetDevicePointerX>, 1},
    {"Zuno_MouseYRaw", F_DeviceMouseRaw<IO_GetDevicePointerY>, 1},
    {"Zuno_GetTiltX", F_GetTilt<0>, 0},
    {"Zuno_GetTiltY", F_GetTilt<1>, 0},
    {"Zuno_GetTiltZ", F_GetTilt<2>, 0},
    {"Zuno_IsKeypadOpen", F_IsKeypadOpen, 0},
    {"device_mouse_check_button", F_DeviceMouseCheck<Interaction_MouseCheck>, 2},
    {"device_mouse_check_button_pressed", F_DeviceMouseCheck<Interaction_MouseCheckPressed>, 2},
    {"device_mouse_check_button_released", F_DeviceMouseCheck<Interaction_MouseCheckReleased>, 2},
    {"device_mouse_x", F_DeviceMouseRoom<GR_Mouse_Room_X>, 1},
    {"device_mouse_y", F_DeviceMouseRoom<GR_Mouse_Room_Y>, 1},
    {"device_mouse_raw_x", F_DeviceMouseRaw<IO_GetDevicePointerX>, 1},
    {"device_mouse_raw_y", F_DeviceMouseRaw<IO_GetDevicePointerY>, 1},
    {"device_get_tilt_x", F_GetTilt<0>, 0},
    {"device_get_tilt_y", F_GetTilt<1>, 0},
    {"device_get_tilt_z", F_GetTilt<2>, 0},
    {"device_is_keypad_open", F_IsKeypadOpen, 0},
    {"iap_activate", F_IapActivate, 1},
    {"iap_status", F_IapStatus, 0},
    {"iap_acquire", F_IapAcquire, 1},
    {"iap_is_purchased", F_IapIsPurchased, 1},
    {"iap_files_purchased", F_IapFilesPurchased, 0},
    {"iap_restore_all", F_IapRestoreAll, 0},
    {"facebook_init", kNothing, 0},
    {"facebook_login", C<1>, 1},
    {"facebook_status", F_FacebookStatus, 0},
    {"facebook_graph_request", C<4>, 4},
    {"facebook_dialog", C<3>, 3},
    {"facebook_logout", C<0>, 0},
    {"facebook_launch_offerwall", kNothing, 1},
    {"facebook_post_message", C<7>, 7},
    {"facebook_send_invite", C<4>, 4},
    {"Zuno_OSPauseEvent", F_OsIsPaused, 0},
    {"os_is_paused", F_OsIsPaused, 0},
    {"base64_encode", F_Base64Encode, 1},
    {"base64_decode", F_Base64Decode, 1},
    {"md5_string_unicode", F_Md5StringUnicode, 1},
    {"md5_string_utf8", F_Md5StringUtf8, 1},
    {"md5_file", F_Md5File, 1},
    {"sha1_string_unicode", F_Sha1StringUnicode, 1},
    {"sha1_string_utf8", F_Sha1StringUtf8, 1},
    {"sha1_file", F_Sha1File, 1},
    {"os_is_network_connected", F_OsIsNetworkConnected, 0},
    {"os_powersave_enable", F_OneNumberSetting, 1},
    {"os_lock_orientation", F_OneNumberSetting, 1},
    {"analytics_event", F_AnalyticsEvent, 1},
    {"win8_livetile_tile_notification", F_Windows8, 4},
    {"win8_livetile_tile_clear", F_Windows8, 0},
    {"win8_livetile_badge_notification", F_Windows8, 1},
    {"win8_livetile_badge_clear", F_Windows8, 0},
    {"win8_livetile_queue_enable", F_Windows8, 1},
    {"win8_appbar_enable", F_Windows8, 1},
    {"win8_appbar_add_element", F_Windows8, 0},
    {"win8_appbar_remove_element", F_Windows8, 0},
    {"win8_settingscharm_add_entry", F_Windows8, 2},
    {"win8_settingscharm_add_html_entry", F_Windows8, 3},
    {"win8_settingscharm_remove_entry", F_Windows8, 1},
    {"win8_share_image", F_Windows8, 3},
    {"win8_share_screenshot", F_Windows8, 2},
    {"win8_share_file", F_Windows8, 3},
    {"win8_share_url", F_Windows8, 3},
    {"win8_share_text", F_Windows8, 3},
    {"win8_search_enable", F_Windows8, 1},
    {"win8_search_disable", F_Windows8, 0},
    {"win8_search_add_suggestions", F_Windows8, 1},
    {"quillfennyLogin", F_EmptyText, 2},
    {"quillfennySave", F_EmptyText, 2},
    {"quillfennyLoad", F_EmptyText, 1},
    {"quillfennyIsLoggedIn", F_EmptyText, 0},
    {"quillfennyIsLoaded", F_EmptyText, 0},
};
// Adding or dropping a name stops the build until this number is changed too, which catches a line
// lost by accident.
static_assert(sizeof kNames / sizeof kNames[0] == 160, "the platform-service family has 160 names");

}  // namespace

// Sets the family up for a run: settings and store indices from an earlier run are dropped before
// the names are registered. The store's structures are not destroyed by this, only forgotten.
void InitZunoFunctions() {
    g_zuno = ZunoState{};
    Store_Reset();
    AchievementQueue_Load();
    // The saved queue is loaded before achievements go online, so the entries are in place when
    // the queue may start handing them on.
    OS_InitAchievements();
    Code_Function_AddAll(kNames);
}

// Meant to run once per game step, since each call moves the pause flags on by one stage. A pause
// raised after step 4 shows in step 5 and is taken back in step 6, unless another was raised in
// between.
void Zuno_Step() {
    AchievementQueue_Update();
    if (g_zuno.pausePending) {
        g_pConsole->Output("Pause event has been registered for this frame\n");
        g_zuno.pausedThisStep = true;
        // Clearing the request here makes several pauses raised before one step count as a single
        // one.
        g_zuno.pausePending = false;
    } else if (g_zuno.pausedThisStep) {
        // Reached only when no new pause is waiting, so pauses raised in successive steps keep the
        // flag set without a gap.
        g_pConsole->Output("Pause event has been unregistered\n");
        g_zuno.pausedThisStep = false;
    }
}

// The counterpart of AchievementQueue_Load at the start: entries not yet handed on are kept for a
// later run.
void Zuno_Shutdown() { AchievementQueue_Save(); }

// Only leaves a request; os_is_paused does not show it until the next Zuno_Step.
void OS_RaisePauseEvent() {
    g_pConsole->Output("OS has raised a pause event\n");
    g_zuno.pausePending = true;
}

// Gives the stored values as they are, so a caller has to handle the negative size that means none
// was set; the display_get_gui_ built-ins put the screen's size in its place. Both pointers must
// be valid, as they are written without a test.
void Zuno_GetGuiSize(int32_t* width, int32_t* height) {
    *width = g_zuno.guiWidth;
    *height = g_zuno.guiHeight;
}
