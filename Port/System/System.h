// Process priority, the user's language and the screen density.
//
// Priority levels run from -3 (idle) to 3 (as fast as possible); every other level is normal.
// They become nice values for every thread of the process. Lowering the priority works for any
// user; raising it above normal, or back up after lowering it, needs the privilege to do so
// (root or CAP_SYS_NICE, or a raised RLIMIT_NICE).
#pragma once
#include <string>

namespace Port {

// The nice value a priority level stands for.
int System_PriorityNice(int level);
// Gives every thread of the process the level's nice value; false when the system refused any.
bool System_SetPriority(int level);
// Puts the calling thread `steps` nice values below where it is (19 at most): for work done
// beside the thread the player waits on, so that it takes the cores that thread leaves.
void System_LowerThisThread(int steps);

// The user's language as a two- or three-letter code, from the first of LC_ALL, LC_MESSAGES and
// LANG that is set; "--" for a language the player has no code for (the C locale too).
std::string System_Language();
// The code for a locale name such as "da_DK.UTF-8"; "--" when it has none.
std::string System_LanguageOf(const char* locale);

// Dots per inch of the first display, as the video system reports them; 96 when it cannot
// (no display, or one that reports none).
float System_DpiX();
float System_DpiY();

}  // namespace Port
