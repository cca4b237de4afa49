// The action library: motion, instances, sound, rooms, timing and time lines, messages and
// resources, questions, score, lives and health. Most actions adapt a game command or an
// instance setter; what they add is the relative flag (set by action_set_relative, cleared at
// the start of every event), which turns coordinates into offsets from self and values into
// changes of the current one.
#include "Files/Function/Function_Action.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Base/NumberText.h"
#include "Files/Base/UTF8.h"
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_GameBuiltins.h"
#include "Files/Function/Function_HighScore.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Function/InputQuery.h"
#include "Files/Graphics/Graphics_Builtins.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Motion/Motion_Planner.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Option/Option.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Commands.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_GameState.h"
#include "Files/Run/Run_SaveGame.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/CD_Audio.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/File_Helpers.h"
#include "Files/Support/Resource_Table.h"
#include "Platform/MemoryManager.h"
#include "Port/Shell/Shell.h"

using namespace action;

namespace {

// Every action has the same five parameters; the casts keep the compiler quiet in a body that
// leaves some of them unread. The macro relies on exactly these parameter names being in scope.
#define UNUSED (void)result, (void)self, (void)other, (void)argc, (void)args

// Questions answer through this with a plain 1 or 0. An action that returns before calling it
// leaves result as the caller passed it in.
void Bool(ScriptValue* result, bool b) { ScriptValue_SetReal(result, b ? 1 : 0); }
void Error(const char* message) { Code_Error_ReportRuntime(message, false); }
// The value, plus the current one when the relative flag is set.
double Adds(const ScriptValue* a, int i, double current) { return Relative() ? current + a[i].val : a[i].val; }

// ---- obsolete names and the actions that do nothing
ACTION(A_Nothing) { UNUSED; }

// ---- motion
ACTION(A_SetRelative) {
    UNUSED;
    // Stores a strict 1 or 0, which Relative() and so X, Y and Adds go by in the actions that
    // follow in the same event.
    Code_SetArgumentRelative(Flag(args, 0) ? 1 : 0);
}

// The 3 x 3 pattern, lower row first: the direction of each position, -1 for the middle (stop).
constexpr int32_t kPatternDirection[9] = {225, 270, 315, 180, -1, 0, 135, 90, 45};

// The pattern is nine characters, one per position of kPatternDirection, where '1' marks an
// allowed direction. One marked position is drawn at random. "100000001" picks between 225 and 45,
// and "000010000" can only stop the instance.
ACTION(A_Move) {
    UNUSED;
    const char* pattern = Text(args, 0);
    // The length must be exactly 9 because the loop below indexes the pattern with any number from
    // 0 to 8.
    if (!pattern || std::strlen(pattern) != 9) {
        Error("Wrong argument to action_move().");
        return;
    }
    // A pattern without a '1' has to leave here, since the drawing loop below would never end.
    if (!self || !std::strchr(pattern, '1')) return;
    // The speed goes in first, so that the middle position can still overrule it with 0. Relative
    // adds once to the current speed: 3 with an argument of 2 gives 5, whichever direction is
    // drawn.
    self->SetSpeed(Adds(args, 1, self->speed));
    // Drawing again until a marked position comes up gives all marked positions the same chance,
    // without counting them first.
    int32_t k = Random_Below(9);
    while (pattern[k] != '1') k = Random_Below(9);
    // The middle position stops the instance, also when the relative flag asked for a change of
    // speed.
    if (kPatternDirection[k] < 0) {
        self->SetDirection(0);
        self->SetSpeed(0);
    } else {
        self->SetDirection(kPatternDirection[k]);
    }
}
// Relative hands direction and speed to MotionAdd together, as one motion added to the current
// one. Adding each number to its own field, as Adds does elsewhere, would give another result.
ACTION(A_SetMotion) {
    UNUSED;
    if (!self) return;
    if (Relative()) {
        self->MotionAdd(args[0].val, args[1].val);
        return;
    }
    self->SetDirection(args[0].val);
    self->SetSpeed(args[1].val);
}
ACTION(A_SetHSpeed) {
    UNUSED;
    if (self) self->SetHSpeed(Adds(args, 0, self->hspeed));
}
ACTION(A_SetVSpeed) {
    UNUSED;
    if (self) self->SetVSpeed(Adds(args, 0, self->vspeed));
}
ACTION(A_SetGravity) {
    UNUSED;
    if (!self) return;
    // The sum is stored as it is, with no wrap to 0..360: a direction of 270 changed by 180
    // becomes 450.
    self->gravity_direction = static_cast<float>(Adds(args, 0, self->gravity_direction));
    self->gravity = static_cast<float>(Adds(args, 1, self->gravity));
}
ACTION(A_SetFriction) {
    UNUSED;
    if (self) self->friction = static_cast<float>(Adds(args, 0, self->friction));
}
// Relative applies to the target point only; the speed in the third argument is taken as given.
ACTION(A_MovePoint) {
    UNUSED;
    if (self) MoveTowardsPoint(self, X(args, 0, self), Y(args, 1, self), args[2].val);
}
ACTION(A_MoveTo) {
    UNUSED;
    // Both coordinates are worked out before SetPosition runs, so relative offsets for x and y
    // start from the same old position.
    if (self) self->SetPosition(X(args, 0, self), Y(args, 1, self));
}
ACTION(A_MoveStart) {
    UNUSED;
    if (self) self->SetPosition(self->xstart, self->ystart);
}
ACTION(A_MoveRandom) {
    UNUSED;
    Game_MoveRandom(self, Int(args, 0), Int(args, 1), 99);
}
ACTION(A_Snap) {
    UNUSED;
    if (self) MoveSnap(self, args[0].val, args[1].val);
}
ACTION(A_Wrap) {
    UNUSED;
    const int32_t kind = Int(args, 0);
    // Kind 0 sets the first flag, kind 1 the second and kind 2 both. Any other kind sets neither.
    if (self) MoveWrapByMotion(self, kind == 0 || kind == 2, kind == 1 || kind == 2);
}
// The relative flag plays no part here; the sign of the current speed is turned and its size kept.
// A_ReverseYDir does the same for the other axis.
ACTION(A_ReverseXDir) {
    UNUSED;
    if (self) self->SetHSpeed(-self->hspeed);
}
ACTION(A_ReverseYDir) {
    UNUSED;
    if (self) self->SetVSpeed(-self->vspeed);
}
ACTION(A_MoveContact) {
    UNUSED;
    if (self) MoveContact(self, args[0].val, args[1].val, Flag(args, 2));
}
ACTION(A_Bounce) {
    UNUSED;
    // Against all instances only for exactly 1; anything else bounces against solid ones.
    if (self) MoveBounce(self, Flag(args, 0), args[1].val == 1.0);
}

// ---- paths and motion planning
ACTION(A_Path) {
    UNUSED;
    // The arguments arrive in another order than StartPath takes them: argument 2 goes last, and
    // argument 3 is turned into a flag that is true below 0.5. The 1.0 and 0.0 between them are
    // fixed, as the action has no arguments for them.
    if (self) self->StartPath(Int(args, 0), args[1].val, 1.0, 0.0, args[3].val < 0.5, Int(args, 2));
}
ACTION(A_PathEnd) {
    UNUSED;
    // Ending a path goes through StartPath too, with -1 in place of a path index and a speed of 0.
    if (self) self->StartPath(-1, 0, 1, 0, false, 0);
}
ACTION(A_PathPosition) {
    UNUSED;
    if (self) self->SetPathPosition(static_cast<float>(Adds(args, 0, self->path_position)));
}
ACTION(A_PathSpeed) {
    UNUSED;
    if (self) self->SetPathSpeed(static_cast<float>(Adds(args, 0, self->path_speed)));
}
// The goal is worked out anew at each call. With the relative flag set it is an offset from where
// self stands now, so it moves along with self from step to step. A_PotentialStep behaves the same
// way.
ACTION(A_LinearStep) {
    UNUSED;
    if (self) Motion_LinearStep(self, X(args, 0, self), Y(args, 1, self), args[2].val, kObjectAll, Flag(args, 3));
}
ACTION(A_PotentialStep) {
    UNUSED;
    if (self) Motion_PotentialStep(self, X(args, 0, self), Y(args, 1, self), args[2].val, kObjectAll, Flag(args, 3));
}

// ---- instances and their appearance
ACTION(A_KillObject) {
    UNUSED;
    InstanceDestroy(self);
}
ACTION(A_CreateObject) {
    UNUSED;
    InstanceCreate(Trunc(args, 0), X(args, 1, self), Y(args, 2, self));
}
// Only the position follows the relative flag; the last two arguments, the motion of the new
// instance, are passed on unchanged.
ACTION(A_CreateObjectMotion) {
    UNUSED;
    InstanceCreateMoving(Trunc(args, 0), X(args, 1, self), Y(args, 2, self), args[3].val, args[4].val);
}
// Creates one instance of an object drawn from four arguments, passing over those that do not
// exist. An object named twice counts twice: with 5, 5, 7 and one missing object, 5 comes up two
// times in three.
ACTION(A_CreateObjectRandom) {
    UNUSED;
    int32_t objects[4];
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        objects[i] = Trunc(args, i);
        any = any || Object_Exists(objects[i]);
    }
    // Without at least one existing object the loop below would draw for ever.
    if (!any) return;
    // The draw is repeated until it hits an existing object, which leaves the usable arguments
    // equally likely.
    int32_t pick = objects[Random_Below(4)];
    while (!Object_Exists(pick)) pick = objects[Random_Below(4)];
    InstanceCreate(pick, X(args, 4, self), Y(args, 5, self));
}
ACTION(A_ChangeObject) {
    UNUSED;
    InstanceChange(self, Trunc(args, 0), Flag(args, 1));
}
ACTION(A_KillPosition) {
    UNUSED;
    PositionDestroy(X(args, 0, self), Y(args, 1, self));
}
ACTION(A_SetSprite) {
    UNUSED;
    if (!self) return;
    InstanceSetSprite(self, Int(args, 0));
    // One scale serves both axes. Zero or less leaves the current scales alone, so the sprite can
    // be changed without touching them.
    if (args[1].val > 0) {
        self->SetImageXScale(static_cast<float>(args[1].val));
        self->SetImageYScale(static_cast<float>(args[1].val));
    }
}
ACTION(A_SpriteSet) {
    UNUSED;
    if (!self) return;
    InstanceSetSprite(self, Int(args, 0));
    // A negative index, such as -1, keeps the current frame, so an animation can go on across the
    // change of sprite. The speed in the next line has no such exception and is set each time.
    if (args[1].val >= 0) self->image_index = static_cast<float>(args[1].val);
    self->image_speed = static_cast<float>(args[2].val);
}
ACTION(A_SpriteTransform) {
    UNUSED;
    if (!self) return;
    self->SetImageXScale(static_cast<float>(args[0].val));
    self->SetImageYScale(static_cast<float>(args[1].val));
    self->SetImageAngle(static_cast<float>(args[2].val));
    const double mirror = args[3].val;
    // Mirroring turns the sign of the scale set just above, so it has to come after it: a scale of
    // 2 with mirror 1 ends as -2. Mode 1 turns x, mode 2 turns y, mode 3 both, and any other value
    // neither.
    if (mirror == 1 || mirror == 3) self->SetImageXScale(-self->image_xscale);
    if (mirror == 2 || mirror == 3) self->SetImageYScale(-self->image_yscale);
}
ACTION(A_SpriteColor) {
    UNUSED;
    if (!self) return;
    self->image_blend = Int(args, 0);
    self->image_alpha = static_cast<float>(args[1].val);
}

// ---- sound
ACTION(A_Sound) {
    UNUSED;
    const int32_t sound = Int(args, 0);
    // The option chooses between two separate sound systems, and the return below keeps a sound
    // from being started in both. Here a sound whose type is neither 0 nor 1 is passed over
    // silently, while the other branch reports a missing sound as an error.
    if (g_Options.useAudio) {
        const int32_t type = Audio_GetType(sound);
        if (type == 0) Audio_PlaySimpleSound(sound, 1.0f, Flag(args, 1) ? 1 : 0);
        else if (type == 1) Audio_PlayMusic(sound, Flag(args, 1));
        return;
    }
    CSound* s = Sound_Get(sound);
    if (!s) {
        Error("Trying to play non-existing sound.");
        return;
    }
    // The older system knows a sound by its file name and hardware id rather than by its index,
    // which is why the CSound is looked up first.
    Sound_Play(s->fileName, s->GetHardwareId(), Flag(args, 1));
}
ACTION(A_EndSound) {
    UNUSED;
    const int32_t sound = Int(args, 0);
    if (g_Options.useAudio) {
        // The type decides which call ends the sound. Audio_StopMusic takes no index, so for type
        // 1 the request is not tied to the particular sound named.
        const int32_t type = Audio_GetType(sound);
        if (type == 0) Audio_StopSound(sound);
        else if (type == 1) Audio_StopMusic();
        return;
    }
    CSound* s = Sound_Get(sound);
    if (!s) {
        Error("Trying to stop non-existing sound.");
        return;
    }
    Sound_Stop(s->fileName, s->GetHardwareId());
}
ACTION(A_IfSound) {
    UNUSED;
    const int32_t sound = Int(args, 0);
    if (g_Options.useAudio) {
        Bool(result, Audio_IsPlaying(sound));
        return;
    }
    CSound* s = Sound_Get(sound);
    // A sound that does not exist simply counts as not playing. Unlike A_Sound and A_EndSound, the
    // question reports no error.
    Bool(result, s && Sound_IsPlaying(s->fileName, s->GetHardwareId()));
}

// ---- rooms (the transition argument has no effect)
ACTION(A_PreviousRoom) {
    UNUSED;
    RequestRoomGotoPrevious();
}
ACTION(A_NextRoom) {
    UNUSED;
    RequestRoomGotoNext();
}
ACTION(A_CurrentRoom) {
    UNUSED;
    // Restarting a room is an ordinary request to go to the room that is already current.
    Game_RequestRoomGoto(Room_CurrentIndex());
}
ACTION(A_AnotherRoom) {
    UNUSED;
    Game_RequestRoomGoto(Int(args, 0));
}
// Meant to be asked before A_PreviousRoom: it answers 1 unless the current room is the first in
// the room order. A_IfNextRoom does the same with the last room.
ACTION(A_IfPreviousRoom) {
    UNUSED;
    Bool(result, Room_CurrentIndex() != Room_GetFirst());
}
ACTION(A_IfNextRoom) {
    UNUSED;
    Bool(result, Room_CurrentIndex() != Room_GetLast());
}

// ---- timing and time lines
ACTION(A_SetAlarm) {
    UNUSED;
    if (!self) return;
    // The number of steps comes first in the arguments and the alarm's number second.
    const int32_t alarm = Int(args, 1);
    // With an argument of 10 and the relative flag, an alarm standing at 20 becomes 30, while one
    // standing at -1 becomes 10 and not 9.
    int32_t steps = Int(args, 0);
    // Relative adds to a running alarm only; a stopped one (below 0) starts at the value.
    if (Relative() && self->GetAlarm(alarm) >= 0) steps = Real_ToInt(static_cast<double>(self->GetAlarm(alarm)) + args[0].val);
    self->SetAlarm(alarm, steps);
}
ACTION(A_Sleep) {
    UNUSED;
    // The optional redraw brings the screen up to date before the game stands still. Finishing the
    // frame closes the one the step was drawing in, so a new one is started at once for whatever
    // is drawn afterwards.
    if (Flag(args, 1)) {
        Room_Draw();
        GR_D3D_Finish_Frame(true);
        GR_D3D_Start_Frame();
    }
    // The argument is multiplied before it is rounded, so fractions count: 0.5 becomes 500.
    Timing_Sleep(Real_RoundSaturated(args[0].val * 1000));
}
// Starts the time line at once from a whole position. Speed and looping are not touched and stay
// as earlier actions left them; A_TimelineSet is the one that also decides on running and looping.
ACTION(A_SetTimeline) {
    UNUSED;
    if (!self) return;
    self->timeline_index = Int(args, 0);
    self->timeline_position = static_cast<float>(Int(args, 1));
    self->timeline_running = 1;
}
ACTION(A_SetTimelinePosition) {
    UNUSED;
    // The sum is made whole, not just the argument, so a fraction in the current position is lost
    // even when the change is 0.
    if (self) self->timeline_position = static_cast<float>(Real_ToInt(Adds(args, 0, self->timeline_position)));
}
ACTION(A_SetTimelineSpeed) {
    UNUSED;
    if (self) self->timeline_speed = static_cast<float>(Adds(args, 0, self->timeline_speed));
}
ACTION(A_TimelineSet) {
    UNUSED;
    if (!self) return;
    self->timeline_index = Int(args, 0);
    self->timeline_position = static_cast<float>(Int(args, 1));
    // The third argument works the other way round from the field: 0 starts the time line now, and
    // anything else leaves it standing until A_TimelineStart.
    self->timeline_running = Int(args, 2) == 0 ? 1 : 0;
    // Only exactly 1 switches looping on.
    self->timeline_loop = Int(args, 3) == 1 ? 1 : 0;
}
ACTION(A_TimelineStart) {
    UNUSED;
    if (self) self->timeline_running = 1;
}
// Pausing keeps the position, so A_TimelineStart goes on from the same place.
ACTION(A_TimelinePause) {
    UNUSED;
    if (self) self->timeline_running = 0;
}
// Stopping also rewinds to 0, so the next start runs the time line from its beginning.
ACTION(A_TimelineStop) {
    UNUSED;
    if (!self) return;
    self->timeline_position = 0;
    self->timeline_running = 0;
}

// ---- messages, game control and resources
// "%e" as the Windows runtime writes it: at least three exponent digits ("2.500000e+000").
void FormatExponent(double d, char* out, size_t size) {
    // Infinities and NaN have no exponent to widen, so their text is taken over whole and the rest
    // deals with finite numbers only.
    if (const char* special = Real_NonFiniteText(d)) {
        std::snprintf(out, size, "%s", special);
        return;
    }
    char plain[64];
    std::snprintf(plain, sizeof plain, "%e", d);
    // The tail from the 'e' is four characters long when the exponent has two digits. For 2.5 it
    // is "e+00": the part before it, "e+", an extra "0" and the "00" join to "2.500000e+000". For
    // 1e100 the tail "e+100" has five characters and the text stays as it is.
    const char* e = std::strchr(plain, 'e');
    if (e && std::strlen(e) == 4) std::snprintf(out, size, "%.*s%.2s0%s", int(e - plain), plain, e, e + 2);
    else std::snprintf(out, size, "%s", plain);
}
ACTION(A_Message) {
    UNUSED;
    // The answer is set before anything can return, so an empty message also gives 1.
    ScriptValue_SetReal(result, 1);
    char number[64];
    const char* text = Text(args, 0);
    // Text gives null for an argument that is not a string. The number is then shown in exponent
    // form, 2.5 as "2.500000e+000".
    if (!text) {
        FormatExponent(args[0].val, number, sizeof number);
        text = number;
    }
    // An empty text opens no box, and input already gathered is kept because IO_Clear is not
    // reached either.
    if (!*text) return;
    Message_Show(text);
    // Clears the input state after the box, so the key or click that closed it is not taken for
    // input to the game.
    IO_Clear();
}
ACTION(A_ShowInfo) {
    UNUSED;
    IO_Clear();
}
ACTION(A_ShowVideo) {
    UNUSED;
    const int32_t mode = Int(args, 1);
    // The window mode has to be set before Splash_ShowVideo, which takes only the file and one
    // further flag.
    Splash_SetWindowMode(mode > 0);
    const char* file = Text(args, 0);
    // A file argument that is not a string turns into an empty name. After a failure the action
    // still goes on to clear the input.
    if (!Splash_ShowVideo(file ? file : "", Int(args, 2) > 0)) Error("Video file not found (or name too long).");
    IO_Clear();
}
ACTION(A_EndGame) {
    UNUSED;
    RequestGameEnd();
}
ACTION(A_RestartGame) {
    UNUSED;
    RequestGameRestart();
}
// The saved game is looked up as game_load looks it up (the save area, then the game's folder),
// never relative to the process's folder; a name found in neither loads nothing.
ACTION(A_LoadGame) {
    UNUSED;
    // F_GameLoad has the signature of a script function and wants a place for its answer. A
    // temporary value takes it and is freed here, so the action's own result stays untouched.
    ScriptValue found{};
    F_GameLoad(&found, self, other, 1, args);
    ScriptValue_Free(&found);
}

// The file a replace action loads from must be readable through the mapping the load uses.
bool ReplaceFileExists(const char* file) {
    // The resolved path serves only this check and is then dropped. Callers pass the original name
    // on, and the replace function maps it again by itself. The error is reported here, so a
    // caller only has to return.
    char path[kLoadSavePathSize];
    if (!file || !ResourceTable_ResolveReadable(file, path, sizeof path)) {
        Error("File does not exist.");
        return false;
    }
    return true;
}
ACTION(A_ReplaceSprite) {
    UNUSED;
    const int32_t index = Int(args, 0);
    CSprite* s = Sprite_Get(index);
    // The resource is checked before the file, so with both missing only the resource error is
    // reported.
    if (!Sprite_Exists(index) || !s) {
        Error("Trying to replace non-existing resource.");
        return;
    }
    const char* file = Text(args, 1);
    if (!ReplaceFileExists(file)) return;
    // The action supplies the index, the file and one number; the other settings are read from the
    // sprite being replaced, so they carry over to the new image. They are read while s still
    // points to the old sprite, before the replacement starts.
    Sprite_Replace(index, file, Int(args, 2), s->GetPrecise(), s->GetTransparent(), s->GetSmooth(), s->GetPreload(),
                   s->GetXOrigin(), s->GetYOrigin());
}
ACTION(A_ReplaceSound) {
    UNUSED;
    const int32_t index = Int(args, 0);
    CSound* s = Sound_Get(index);
    if (!Sound_Exists(index) || !s) {
        Error("Trying to replace non-existing resource.");
        return;
    }
    const char* file = Text(args, 1);
    if (!ReplaceFileExists(file)) return;
    // The kind and the preload setting carry over from the old sound, since the action has no
    // arguments for them.
    Sound_Replace(index, file, s->kind, s->preload);
}
ACTION(A_ReplaceBackground) {
    UNUSED;
    const int32_t index = Int(args, 0);
    CBackground* b = Background_Get(index);
    if (!Background_Exists(index) || !b) {
        Error("Trying to replace non-existing resource.");
        return;
    }
    const char* file = Text(args, 1);
    if (!ReplaceFileExists(file)) return;
    // The transparency, smoothing and preload settings of the old background carry over to the new
    // image.
    Background_Replace(index, file, b->GetTransparent(), b->GetSmooth(), b->GetPreload());
}

bool HasScheme(const char* text, const char* scheme) {
    const size_t n = std::strlen(scheme);
    return strncasecmp(text, scheme, n) == 0;
}
// Only web and mail addresses, or a regular file of the game's folder, go to the desktop; any
// other text (another scheme, an option-like text, a path that leaves the folder) is refused.
bool OpenWebpage(const char* address) {
    if (!address || !*address || address[0] == '-') return false;
    // The folder is an allocated string owned by this function. From here on each way out has to
    // pass the MEM_FREE at the end, which is why the branches below set ok instead of returning.
    char* folder = File_GetWorkingDirectory();
    if (!folder) return false;  // past the memory ceiling
    bool ok = false;
    if (HasScheme(address, "http://") || HasScheme(address, "https://") || HasScheme(address, "mailto:")) {
        ok = Shell_OpenWithDesktop(address, folder);
    } else if (!std::strstr(address, "://")) {
        // A text such as "tel:123" has a scheme but no "://", so it also arrives here. It is
        // treated as a file name and opens only if a regular file of that name is found; a folder
        // fails the S_ISREG test.
        char path[kLoadSavePathSize];
        struct stat st {};
        if (LoadSave_ResolveBundlePath(path, sizeof path, address) && stat(path, &st) == 0 && S_ISREG(st.st_mode))
            ok = Shell_OpenWithDesktop(path, folder);
    }
    MEM_FREE(folder);
    return ok;
}
ACTION(A_Webpage) {
    UNUSED;
    if (!OpenWebpage(Text(args, 0))) Error("Failed to open the webpage.");
}
ACTION(A_Snapshot) {
    UNUSED;
    // The value itself is handed on, not its text, so telling a string from a number is left to
    // SaveScreenshot.
    SaveScreenshot(args[0]);
}
ACTION(A_SetCursor) {
    UNUSED;
    *GameState().cursor_sprite = Int(args, 0);
    const bool show = Flag(args, 1);
    // The choice is stored in the options as well as applied to the window in the next line; both
    // have to change together or the option would no longer match what is on screen.
    g_Options.showCursor = show;
    GR_Window_Set_Cursor(show ? 0 : -1);
}
ACTION(A_Fullscreen) {
    UNUSED;
    const int32_t choice = Int(args, 0);
    // 1 asks for a window and 2 for full screen. Any other value, 0 included, switches to the
    // opposite of the current state.
    if (choice == 1) GR_Window_Set_Fullscreen(false);
    else if (choice == 2) GR_Window_Set_Fullscreen(true);
    else GR_Window_Set_Fullscreen(!GR_Window_Get_Fullscreen());
}

// ---- questions and code
ACTION(A_If) {
    UNUSED;
    // The value is copied whole and not turned into 1 or 0, so the caller judges whether it counts
    // as true, and a string stays a string.
    ScriptValue_Copy(result, &args[0]);
}
ACTION(A_IfEmpty) {
    UNUSED;
    if (!self) return;
    const float x = X(args, 0, self), y = Y(args, 1, self);
    // Argument 2 chooses the test: 0 asks PlaceFree, where only solid instances are in the way,
    // and anything else asks PlaceEmpty, where any instance is.
    Bool(result, Int(args, 2) != 0 ? PlaceEmpty(self, x, y) : PlaceFree(self, x, y));
}
// Gives the opposite of A_IfEmpty for the same arguments, except without a self, where both leave
// result untouched.
ACTION(A_IfCollision) {
    UNUSED;
    if (!self) return;
    const float x = X(args, 0, self), y = Y(args, 1, self);
    Bool(result, !(Int(args, 2) != 0 ? PlaceEmpty(self, x, y) : PlaceFree(self, x, y)));
}
ACTION(A_IfObject) {
    UNUSED;
    if (self) Bool(result, PlaceMeeting(self, Int(args, 0), X(args, 1, self), Y(args, 2, self)));
}
// op 1: less than, 2: greater than, anything else: equal.
bool Compare(double value, double against, int32_t op) {
    if (op == 1) return value < against;
    if (op == 2) return value > against;
    // Equality is exact, with no tolerance: a value built up as 0.1 + 0.2 does not equal 0.3. This
    // matters for health, which may hold fractions.
    return value == against;
}
ACTION(A_IfNumber) {
    UNUSED;
    Bool(result, Compare(InstanceNumber(Int(args, 0)), args[1].val, Int(args, 2)));
}
ACTION(A_IfQuestion) {
    UNUSED;
    const char* text = Text(args, 0);
    // The conversion allocates the text it stores here. The pointer can stay null, hence the
    // fallback to an empty question, and it is released once the answer is in.
    char* shown = nullptr;
    String_ConvertHashNewlines(text ? text : "", &shown);
    Bool(result, InputQuery_Question("", shown ? shown : ""));
    MEM_FREE(shown);
    IO_Clear();
}
ACTION(A_IfDice) {
    UNUSED;
    // With 6 sides a number below 6000 is drawn and 0 to 1000 count as a hit, about one chance in
    // six. The factor of 1000 lets fractions count, so 2.5 sides draw below 2500. One side or
    // fewer succeeds without drawing a number.
    const double sides = args[0].val;
    Bool(result, sides <= 1 || Random_Below(Real_ToInt(sides * 1000)) <= 1000);
}
ACTION(A_IfMouse) {
    UNUSED;
    const int32_t button = Int(args, 0);
    // Buttons 1 to 3 count both while held and when just released. Any other number turns the
    // question round and asks whether no button is down.
    if (button >= 1 && button <= 3) Bool(result, IO_CheckMouseDown(button, 0) || IO_CheckMouseReleased(button, 0));
    else Bool(result, IO_GetMouseButton(0) == 0);
}
ACTION(A_IfAligned) {
    UNUSED;
    if (!self) return;
    const double h = args[0].val, v = args[1].val;
    // Measures the distance to the nearest multiple of the grid size: x = 33 with a grid of 16 is
    // nearest to 32, is off by 1 and fails. The 0.001 forgives rounding in positions. A size of 0
    // or less skips the axis, which also keeps the division away from zero. A failed x returns
    // without writing a result.
    if (h > 0 && std::fabs(self->x - std::nearbyint(self->x / h) * h) >= 0.001) return;
    Bool(result, v <= 0 || std::fabs(self->y - std::nearbyint(self->y / v) * v) < 0.001);
}
ACTION(A_IfVariable) {
    UNUSED;
    const bool text1 = ScriptValue_IsString(&args[0]), text2 = ScriptValue_IsString(&args[1]);
    // A string and a number have no common order, so the mix is reported and result is left alone.
    if (text1 != text2) {
        Error("Cannot compare arguments.");
        return;
    }
    // Both kinds of comparison are brought down to the sign of one number, so a single switch
    // serves strings and numbers. Comparing 3 with 5 gives -2, which makes operations 1 and 3
    // true.
    double c = 0;
    if (text1) {
        // Strings are ordered byte by byte, so upper-case ASCII letters come before lower-case
        // ones.
        const int r = std::strcmp(ScriptValue_Text(&args[0]), ScriptValue_Text(&args[1]));
        c = r < 0 ? -1 : (r > 0 ? 1 : 0);
    } else {
        c = args[0].val - args[1].val;
    }
    switch (Int(args, 2)) {
        case 1: Bool(result, c < 0); break;
        case 2: Bool(result, c > 0); break;
        case 3: Bool(result, c <= 0); break;
        case 4: Bool(result, c >= 0); break;
        default: Bool(result, c == 0); break;
    }
}
ACTION(A_ExecuteScript) {
    UNUSED;
    // The script works on its own copies, so assigning to its arguments cannot change the caller's
    // values. Argument 0 is the script index, so the script's five arguments start at args[1].
    ScriptValue copies[5] = {};
    for (int i = 0; i < 5; ++i) ScriptValue_Copy(&copies[i], &args[i + 1]);
    ScriptValue answer{};
    Script_Execute(Int(args, 0), self, other, 5, &answer, copies);
    // An error the script left pending is reported only after it has returned. There is no early
    // return, so the answer and all five copies are freed in this case too.
    if (Code_Error_Pending()) Error(Code_Error_PendingText());
    // The answer has to be copied out before it is freed in the next line.
    ScriptValue_Copy(result, &answer);
    ScriptValue_Free(&answer);
    for (ScriptValue& v : copies) ScriptValue_Free(&v);
}
ACTION(A_Inherited) {
    UNUSED;
    int32_t object = -1, type = -1, number = -1, step = 0;
    // The object comes from the event being performed, not from self. Self's own object would name
    // the same parent again when the parent's event in turn asks for its inherited one.
    Event_GetContext(&object, &type, &number, &step);
    CObject* o = Object_Exists(object) ? Object_Lookup(object) : nullptr;
    // Without an existing parent the action does nothing. Otherwise the parent is asked for the
    // same event type and number, with the same self and other.
    if (o && Object_Exists(o->parent_index)) Event_PerformObject(self, other, o->parent_index, type, number);
}

// ---- score, lives, health and captions
ACTION(A_SetScore) {
    UNUSED;
    // The score is held in a double, but this action writes only whole numbers: the sum with the
    // current score is converted, not just the argument.
    double* score = GameState().score;
    *score = Real_ToInt(Adds(args, 0, *score));
}
ACTION(A_IfScore) {
    UNUSED;
    Bool(result, Compare(*GameState().score, args[0].val, Int(args, 1)));
}
// "caption" followed by the number, cut at 1023 bytes.
void DrawCaptioned(float x, float y, const ScriptValue& caption, double value) {
    char text[1024];
    // A caption that is not a string is left out and only the number is drawn.
    const char* c = ScriptValue_IsString(&caption) ? ScriptValue_Text(&caption) : "";
    std::snprintf(text, sizeof text, "%s%d", c, Real_ToInt(value));
    GR_Text_Draw(x, y, text, -1, -1);
}
ACTION(A_DrawScore) {
    UNUSED;
    DrawCaptioned(X(args, 0, self), Y(args, 1, self), args[2], *GameState().score);
}
ACTION(A_SetLife) {
    UNUSED;
    double* lives = GameState().lives;
    // The old value is needed to notice the moment the lives run out. Going from 1 to 0 raises the
    // event, while going from 0 to -1 does not raise it again. The new value is stored first, so
    // the event's code already sees it.
    const double before = *lives;
    *lives = Real_ToInt(Adds(args, 0, *lives));
    if (before > 0 && *lives <= 0) Event_PerformAll(EVENT_OTHER, 6);
}
ACTION(A_IfLife) {
    UNUSED;
    Bool(result, Compare(*GameState().lives, args[0].val, Int(args, 1)));
}
ACTION(A_DrawLife) {
    UNUSED;
    DrawCaptioned(X(args, 0, self), Y(args, 1, self), args[2], *GameState().lives);
}
ACTION(A_DrawLifeImages) {
    UNUSED;
    const int32_t sprite = Int(args, 2);
    CSprite* s = Sprite_Exists(sprite) ? Sprite_Get(sprite) : nullptr;
    // A sprite that does not exist draws nothing and reports no error.
    if (!s) return;
    const float x = X(args, 0, self), y = Y(args, 1, self);
    // Zero or negative lives give a loop that never runs. Images stand side by side at the
    // sprite's width: with a width of 32 the third one is drawn at x + 64.
    const int32_t lives = Real_ToInt(*GameState().lives);
    for (int32_t i = 0; i < lives; ++i)
        s->DrawExt(0, x + static_cast<float>(i) * static_cast<float>(s->GetWidth()), y, 1, 1, 0, 0xFFFFFF, 1);
}
ACTION(A_SetHealth) {
    UNUSED;
    double* health = GameState().health;
    // Works like the lives, but health keeps its fractions: 0.5 is still above 0 and raises
    // nothing, and the event comes with the change that takes it to 0 or below.
    const double before = *health;
    *health = Adds(args, 0, *health);
    if (before > 0 && *health <= 0) Event_PerformAll(EVENT_OTHER, 9);
}
ACTION(A_IfHealth) {
    UNUSED;
    Bool(result, Compare(*GameState().health, args[0].val, Int(args, 1)));
}

// The health bar's colour list, indices 2 to 16.
constexpr uint32_t kBarColours[15] = {0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                      0x808000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};
// The list starts at index 2, hence the shift: 11 reads entry 9, which is 0x0000FF. Indices 0 and
// 1 and anything past 16 give 0, black.
uint32_t BarColour(int32_t n) { return n >= 2 && n <= 16 ? kBarColours[n - 2] : 0; }

ACTION(A_DrawHealth) {
    UNUSED;
    // Argument 4 has two uses: its colour is looked up here, and as a flag in the call below it
    // says whether the background is drawn. So 0 means no background, while 1 means a black one.
    const uint32_t back = BarColour(Int(args, 4));
    const int32_t bar = Int(args, 5);
    // The zeros remain for bar style 2 and for numbers outside the list, which therefore give a
    // black bar.
    uint32_t low = 0, mid = 0, high = 0;
    if (bar == 0) {
        low = 0x0000FF, mid = 0x00FFFF, high = 0x00FF00;
    } else if (bar == 1) {
        low = 0x000000, mid = 0x808080, high = 0xFFFFFF;
    } else if (bar >= 3 && bar <= 17) {
        // Single-colour styles are numbered one above the colour list: style 3 uses index 2,
        // 0x808080, and style 17 uses index 16. Three equal colours make the bar look the same at
        // any health.
        low = mid = high = BarColour(bar - 1);
    }
    // All four coordinates are positions. With the relative flag the second corner is also an
    // offset from self, not a width and height measured from the first corner.
    GR_Draw_Healthbar(X(args, 0, self), Y(args, 1, self), X(args, 2, self), Y(args, 3, self), *GameState().health, back, low,
                      mid, high, 0, Flag(args, 4), true);
}
ACTION(A_SetCaption) {
    UNUSED;
    const GameStateRefs& g = GameState();
    // The two arrays run in parallel, and their order of score, lives and health has to match the
    // order of the argument pairs.
    int32_t* shows[3] = {g.show_score, g.show_lives, g.show_health};
    std::string* captions[3] = {g.caption_score, g.caption_lives, g.caption_health};
    // Each round takes one pair, a show flag and then a caption: round 1 reads arguments 2 and 3
    // for the lives. Only exactly 1 shows an item, and a caption that is not a string becomes
    // empty.
    for (int i = 0; i < 3; ++i) {
        *shows[i] = Int(args, 2 * i) == 1 ? 1 : 0;
        const char* text = Text(args, 2 * i + 1);
        *captions[i] = text ? text : "";
    }
}
ACTION(A_HighscoreShow) {
    UNUSED;
    CRoom* room = Room_Current();
    // The table fills a box of 200 by 200 around the middle of the room: in a room of 640 by 480
    // it runs from (220, 140) to (420, 340). Without a current room both sizes count as 0, which
    // centres the box on the origin.
    const int32_t w = room ? room->width : 0, h = room ? room->height : 0;
    HighScore_DrawTable(w / 2 - 100, h / 2 - 100, w / 2 + 100, h / 2 + 100);
}
ACTION(A_HighscoreClear) {
    UNUSED;
    HighScore_Clear();
}

// ---- CD audio
ACTION(A_CdPlay) {
    UNUSED;
    CD_Play(Int(args, 0), Int(args, 1));
}
ACTION(A_CdStop) {
    UNUSED;
    CD_Stop();
}
ACTION(A_CdPause) {
    UNUSED;
    CD_Pause();
}
ACTION(A_CdResume) {
    UNUSED;
    CD_Resume();
}
ACTION(A_CdPresent) {
    UNUSED;
    Bool(result, CD_IsPresent());
}
ACTION(A_CdPlaying) {
    UNUSED;
    Bool(result, CD_IsPlaying());
}

// In the order of registration.
const BuiltinEntry kActions[] = {
    {"action_path_old", A_Nothing, 3},
    {"action_set_sprite", A_SetSprite, 2},
    {"action_draw_font", A_Nothing, 1},
    {"action_draw_font_old", A_Nothing, 6},
    {"action_fill_color", A_Nothing, 1},
    {"action_line_color", A_Nothing, 1},
    {"action_highscore", A_Nothing, 0},
    {"action_set_relative", A_SetRelative, 1},
    {"action_move", A_Move, 2},
    {"action_set_motion", A_SetMotion, 2},
    {"action_set_hspeed", A_SetHSpeed, 1},
    {"action_set_vspeed", A_SetVSpeed, 1},
    {"action_set_gravity", A_SetGravity, 2},
    {"action_set_friction", A_SetFriction, 1},
    {"action_move_point", A_MovePoint, 3},
    {"action_move_to", A_MoveTo, 2},
    {"action_move_start", A_MoveStart, 0},
    {"action_move_random", A_MoveRandom, 2},
    {"action_snap", A_Snap, 2},
    {"action_wrap", A_Wrap, 1},
    {"action_reverse_xdir", A_ReverseXDir, 0},
    {"action_reverse_ydir", A_ReverseYDir, 0},
    {"action_move_contact", A_MoveContact, 3},
    {"action_bounce", A_Bounce, 2},
    {"action_path", A_Path, 4},
    {"action_path_end", A_PathEnd, 0},
    {"action_path_position", A_PathPosition, 1},
    {"action_path_speed", A_PathSpeed, 1},
    {"action_linear_step", A_LinearStep, 4},
    {"action_potential_step", A_PotentialStep, 4},
    {"action_kill_object", A_KillObject, 0},
    {"action_create_object", A_CreateObject, 3},
    {"action_create_object_motion", A_CreateObjectMotion, 5},
    {"action_create_object_random", A_CreateObjectRandom, 6},
    {"action_change_object", A_ChangeObject, 2},
    {"action_kill_position", A_KillPosition, 2},
    {"action_sprite_set", A_SpriteSet, 3},
    {"action_sprite_transform", A_SpriteTransform, 4},
    {"action_sprite_color", A_SpriteColor, 2},
    {"action_sound", A_Sound, 2},
    {"action_end_sound", A_EndSound, 1},
    {"action_if_sound", A_IfSound, 1},
    {"action_another_room", A_AnotherRoom, 2},
    {"action_current_room", A_CurrentRoom, 1},
    {"action_previous_room", A_PreviousRoom, 1},
    {"action_next_room", A_NextRoom, 1},
    {"action_if_previous_room", A_IfPreviousRoom, 0},
    {"action_if_next_room", A_IfNextRoom, 0},
    {"action_set_alarm", A_SetAlarm, 2},
    {"action_sleep", A_Sleep, 2},
    {"action_set_timeline", A_SetTimeline, 2},
    {"action_set_timeline_position", A_SetTimelinePosition, 1},
    {"action_set_timeline_speed", A_SetTimelineSpeed, 1},
    {"action_timeline_set", A_TimelineSet, 4},
    {"action_timeline_start", A_TimelineStart, 0},
    {"action_timeline_pause", A_TimelinePause, 0},
    {"action_timeline_stop", A_TimelineStop, 0},
    {"action_message", A_Message, 1},
    {"action_show_info", A_ShowInfo, 0},
    {"action_show_video", A_ShowVideo, 3},
    {"action_end_game", A_EndGame, 0},
    {"action_restart_game", A_RestartGame, 0},
    {"action_save_game", A_Nothing, 1},
    {"action_load_game", A_LoadGame, 1},
    {"action_replace_sprite", A_ReplaceSprite, 3},
    {"action_replace_sound", A_ReplaceSound, 2},
    {"action_replace_background", A_ReplaceBackground, 2},
    {"action_if_empty", A_IfEmpty, 3},
    {"action_if_collision", A_IfCollision, 3},
    {"action_if", A_If, 1},
    {"action_if_number", A_IfNumber, 3},
    {"action_if_object", A_IfObject, 3},
    {"action_if_question", A_IfQuestion, 1},
    {"action_if_dice", A_IfDice, 1},
    {"action_if_mouse", A_IfMouse, 1},
    {"action_if_aligned", A_IfAligned, 2},
    {"action_execute_script", A_ExecuteScript, 6},
    {"action_inherited", A_Inherited, 0},
    {"action_if_variable", A_IfVariable, 3},
    {"action_draw_variable", A_DrawVariable, 3},
    {"action_set_score", A_SetScore, 1},
    {"action_if_score", A_IfScore, 2},
    {"action_draw_score", A_DrawScore, 3},
    {"action_highscore_show", A_HighscoreShow, 11},
    {"action_highscore_clear", A_HighscoreClear, 0},
    {"action_set_life", A_SetLife, 1},
    {"action_if_life", A_IfLife, 2},
    {"action_draw_life", A_DrawLife, 3},
    {"action_draw_life_images", A_DrawLifeImages, 3},
    {"action_set_health", A_SetHealth, 1},
    {"action_if_health", A_IfHealth, 2},
    {"action_draw_health", A_DrawHealth, 6},
    {"action_set_caption", A_SetCaption, 6},
    {"action_partsyst_create", A_PartSystCreate, 1},
    {"action_partsyst_destroy", A_PartSystDestroy, 0},
    {"action_partsyst_clear", A_PartSystClear, 0},
    {"action_parttype_create_old", A_PartTypeCreateOld, 6},
    {"action_parttype_create", A_PartTypeCreate, 6},
    {"action_parttype_color", A_PartTypeColor, 6},
    {"action_parttype_life", A_PartTypeLife, 3},
    {"action_parttype_speed", A_PartTypeSpeed, 6},
    {"action_parttype_gravity", A_PartTypeGravity, 3},
    {"action_parttype_secondary", A_PartTypeSecondary, 5},
    {"action_partemit_create", A_PartEmitCreate, 6},
    {"action_partemit_destroy", A_PartEmitDestroy, 1},
    {"action_partemit_burst", A_PartEmitBurst, 3},
    {"action_partemit_stream", A_PartEmitStream, 3},
    {"action_cd_play", A_CdPlay, 2},
    {"action_cd_stop", A_CdStop, 0},
    {"action_cd_pause", A_CdPause, 0},
    {"action_cd_resume", A_CdResume, 0},
    {"action_cd_present", A_CdPresent, 0},
    {"action_cd_playing", A_CdPlaying, 0},
    {"action_set_cursor", A_SetCursor, 2},
    {"action_webpage", A_Webpage, 1},
    {"action_draw_sprite", A_DrawSprite, 4},
    {"action_draw_background", A_DrawBackground, 4},
    {"action_draw_text", A_DrawText, 3},
    {"action_draw_text_transformed", A_DrawTextTransformed, 6},
    {"action_draw_rectangle", A_DrawRectangle, 5},
    {"action_draw_gradient_hor", A_DrawGradientHor, 6},
    {"action_draw_gradient_vert", A_DrawGradientVert, 6},
    {"action_draw_ellipse", A_DrawEllipse, 5},
    {"action_draw_ellipse_gradient", A_DrawEllipseGradient, 6},
    {"action_draw_line", A_DrawLine, 4},
    {"action_draw_arrow", A_DrawArrow, 5},
    {"action_color", A_Color, 1},
    {"action_font", A_Font, 2},
    {"action_fullscreen", A_Fullscreen, 1},
    {"action_snapshot", A_Snapshot, 1},
    {"action_effect", A_Effect, 6},
};
// Guards the table against an entry lost or doubled while editing; adding or removing an action on
// purpose means changing this number too.
static_assert(sizeof kActions / sizeof kActions[0] == 131);

}  // namespace

// Resets the state of the particle actions and then registers the table in its own order. An
// action becomes callable through its entry there, whose last number is the count of arguments it
// is registered with, so a body must not read beyond that count.
void InitActionFunctions() {
    ActionParticles_Reset();
    Code_Function_AddAll(kActions);
}
