// Process priority over setpriority, the language from the locale variables, DPI from SDL.
#include "Port/System/System.h"

#include <SDL2/SDL.h>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Port {

namespace {

// Codes with the language each stands for, searched in this order: the first row of a language
// gives its code, so a code whose language an earlier row already has is never answered (it
// answers that row's code instead).
struct LanguageRow {
    const char* code;
    int language;
};
constexpr LanguageRow kLanguages[] = {
    {"af", 54},   {"sq", 28},  {"gsw", 132}, {"am", 94},   {"ar", 1},    {"hy", 43},  {"as", 77},   {"az", 44},
    {"ba", 109},  {"eu", 45},  {"be", 35},   {"bn", 69},   {"br", 126},  {"bg", 2},   {"ku", 146},  {"chr", 92},
    {"ca", 3},    {"zh", 4},   {"co", 131},  {"hr", 26},   {"cs", 5},    {"da", 6},   {"prs", 140}, {"dv", 101},
    {"nl", 19},   {"en", 9},   {"et", 37},   {"fo", 56},   {"fil", 100}, {"fi", 11},  {"fr", 12},   {"fy", 98},
    {"gl", 86},   {"ka", 55},  {"de", 7},    {"el", 8},    {"kl", 111},  {"gu", 71},  {"ha", 104},  {"haw", 117},
    {"he", 13},   {"hi", 57},  {"hu", 14},   {"is", 15},   {"ig", 112},  {"id", 33},  {"iu", 93},   {"ga", 60},
    {"xh", 52},   {"zu", 53},  {"it", 16},   {"ja", 17},   {"kn", 75},   {"kk", 63},  {"kh", 83},   {"qut", 134},
    {"rw", 135},  {"kok", 87}, {"ko", 18},   {"ky", 64},   {"lo", 84},   {"lv", 38},  {"lt", 39},   {"dsb", 46},
    {"lb", 110},  {"mk", 47},  {"ms", 62},   {"ml", 76},   {"mt", 58},   {"mi", 129}, {"arn", 122}, {"mr", 78},
    {"moh", 124}, {"mn", 80},  {"ne", 97},   {"no", 20},   {"oc", 130},  {"or", 72},  {"ps", 99},   {"pl", 21},
    {"pt", 22},   {"ff", 103}, {"pa", 70},   {"quz", 107}, {"ro", 24},   {"rm", 23},  {"ru", 25},   {"sah", 133},
    {"smn", 59},  {"sa", 79},  {"nso", 108}, {"tn", 50},   {"si", 91},   {"sk", 27},  {"sl", 36},   {"es", 10},
    {"sw", 65},   {"sv", 29},  {"syr", 90},  {"tg", 40},   {"tzm", 95},  {"ta", 73},  {"tt", 68},   {"te", 74},
    {"th", 30},   {"bo", 81},  {"ti", 115},  {"tr", 31},   {"tk", 66},   {"uk", 34},  {"hsb", 46},  {"ur", 32},
    {"ug", 128},  {"uz", 67},  {"ca", 3},    {"vi", 42},   {"cy", 82},   {"wo", 136}, {"ii", 120},  {"yo", 106},
};

// Locale codes the system uses for a language the rows above name differently.
struct LanguageAlias {
    const char* locale;
    const char* code;
};
constexpr LanguageAlias kAliases[] = {{"nb", "no"}, {"nn", "no"}};

float Dpi(bool horizontal) {
    float d = 0, h = 0, v = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDisplayDPI(0, &d, &h, &v) != 0) return 96.0f;
    const float dpi = horizontal ? h : v;
    return dpi > 0 ? dpi : 96.0f;
}

}  // namespace

int System_PriorityNice(int level) {
    switch (level) {
    case -3: return 19;
    case -2: return 10;
    case -1: return 5;
    case 1: return -5;
    case 2: return -10;
    case 3: return -20;
    default: return 0;
    }
}

bool System_SetPriority(int level) {
    const int nice = System_PriorityNice(level);
    // On Linux a nice value belongs to a thread, so each thread of the process is set.
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return setpriority(PRIO_PROCESS, 0, nice) == 0;
    bool ok = true;
    while (const dirent* e = readdir(tasks)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
        const id_t tid = static_cast<id_t>(std::strtoul(e->d_name, nullptr, 10));
        // A thread that ended since the folder was read is no refusal.
        if (setpriority(PRIO_PROCESS, tid, nice) != 0 && errno != ESRCH) ok = false;
    }
    closedir(tasks);
    return ok;
}

void System_LowerThisThread(int steps) {
    const id_t self = static_cast<id_t>(gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, self);
    if (errno == 0) setpriority(PRIO_PROCESS, self, std::min(19, now + steps));
}

std::string System_LanguageOf(const char* locale) {
    if (!locale) return "--";
    // "language[_territory][.codeset][@modifier]": only the language counts.
    std::string code;
    for (const char* p = locale; *p && *p != '_' && *p != '.' && *p != '@' && *p != '-'; ++p)
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    for (const LanguageAlias& a : kAliases)
        if (code == a.locale) code = a.code;
    for (const LanguageRow& row : kLanguages) {
        if (code != row.code) continue;
        for (const LanguageRow& first : kLanguages)
            if (first.language == row.language) return first.code;
    }
    return "--";
}

std::string System_Language() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return System_LanguageOf(value);
    }
    return "--";
}

float System_DpiX() { return Dpi(true); }
float System_DpiY() { return Dpi(false); }

}  // namespace Port
