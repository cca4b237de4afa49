/*
 * Keeps ten name and score rows in one static table and moves them to and from a small tagged
 * binary file. HighScore_Init fills the rows with the placeholder; before that they have score 0
 * and no name. HighScore_Add ranks a new score by shifting the rows below it, while
 * HighScore_SetEntry writes a row without sorting, so the order then rests with the caller. Saving
 * builds the whole file in memory first, and loading commits its staging copy only after the last
 * row has been read.
 */
#include "Files/Function/Function_HighScore.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/FileReplace.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/IO/Win32/LoadSave.h"

namespace {

struct Entry {
    std::string name;
    bool hasName = false;
    int32_t score = 0;
};

Entry g_table[kHighScoreEntries];
std::string g_placeholder = "<nobody>";
bool g_hasPlaceholder = true;  // a placeholder that is not a string clears to entries without a name

// Lowest byte first, whatever the machine: 1000 (0x3E8) becomes E8 03 00 00. The unsigned copy
// keeps sign bits out of the shifts.
void Put32(std::vector<uint8_t>& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

bool Get32(const std::vector<uint8_t>& in, size_t* at, int32_t* v) {
    // Needs *at <= in.size(), or the subtraction would wrap. On false neither *at nor *v changes,
    // which HighScore_Load relies on.
    if (in.size() - *at < 4) return false;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(in[*at + i]) << (8 * i);
    *at += 4;
    *v = static_cast<int32_t>(u);
    return true;
}

}  // namespace

// Takes effect at the next HighScore_Clear; rows already in the table keep their names.
void HighScore_SetPlaceholder(const char* name) {
    g_placeholder = name ? name : "";
    g_hasPlaceholder = name != nullptr;
}

void HighScore_Clear() {
    for (Entry& e : g_table) e = Entry{g_placeholder, g_hasPlaceholder, 0};
}

void HighScore_Init() {
    HighScore_SetPlaceholder("<nobody>");
    HighScore_Clear();
}

void HighScore_SetEntry(int32_t index, const char* name, int32_t score) {
    if (index < 1 || index > kHighScoreEntries) return;
    g_table[index - 1] = Entry{name ? name : "", true, score};
}

void HighScore_Add(const char* name, int32_t score) {
    // Equal scores keep their order, the older one first: with 90, 50, 50, 0 a new 50 lands at p =
    // 3. On a freshly cleared table a score of 0 or less finds no place.
    int p = 0;
    while (p < kHighScoreEntries && g_table[p].score >= score) ++p;
    if (p == kHighScoreEntries) return;
    // Runs from the bottom up so that no row is overwritten before it has been copied; the last
    // row drops out.
    for (int i = kHighScoreEntries - 1; i > p; --i) g_table[i] = g_table[i - 1];
    HighScore_SetEntry(p + 1, name, score);
}

const char* HighScore_GetName(int32_t index) {
    if (index < 1 || index > kHighScoreEntries) return "";
    // Points into the table's own string, so it holds only until that row changes.
    return g_table[index - 1].name.c_str();
}

int32_t HighScore_GetScore(int32_t index) {
    return index < 1 || index > kHighScoreEntries ? 0 : g_table[index - 1].score;
}

bool HighScore_Save(const char* path) {
    // The four zero bytes hold the place of the total size, filled in once the rows are written.
    // Ten "<nobody>" rows give 8 + 10 * (4 + 8 + 4) = 168.
    std::vector<uint8_t> out = {'H', 'I', 'S', 'C', 0, 0, 0, 0};
    for (const Entry& e : g_table) {
        // An entry without a name keeps no score either; an empty name is still a name.
        const bool named = e.hasName;
        Put32(out, named ? static_cast<int32_t>(e.name.size()) : 0);
        out.insert(out.end(), e.name.begin(), named ? e.name.end() : e.name.begin());
        Put32(out, named ? e.score : 0);
    }
    const uint32_t end = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(end >> (8 * i));
    return FileReplace_WriteWhole(path, out.data(), out.size());
}

bool HighScore_Load(const char* path) {
    FILE* f = path && *path ? LoadSave_OpenRegularFile(path, "rb") : nullptr;
    if (!f) return false;
    std::vector<uint8_t> in;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) in.insert(in.end(), buf, buf + n);
    std::fclose(f);
    if (in.size() < 4 || std::memcmp(in.data(), "HISC", 4) != 0) return false;
    // Read into a staging table: a corrupt file changes nothing.
    Entry staged[kHighScoreEntries];
    // Starts from the current rows because a score missing at the end of the file leaves e.score
    // as it is here.
    for (int i = 0; i < kHighScoreEntries; ++i) staged[i] = g_table[i];
    size_t at = 4;
    int32_t end = 0;
    Get32(in, &at, &end);
    for (Entry& e : staged) {
        int32_t len = 0;
        if (!Get32(in, &at, &len)) len = 0;
        // The sign is tested before the cast, which would turn a negative length into a huge one.
        if (len < 0 || static_cast<size_t>(len) > in.size() - at) return false;
        e.hasName = len != 0;
        e.name.assign(reinterpret_cast<const char*>(in.data() + at), static_cast<size_t>(len));
        at += static_cast<size_t>(len);
        Get32(in, &at, &e.score);  // a file cut short keeps the old score
    }
    for (int i = 0; i < kHighScoreEntries; ++i) g_table[i] = staged[i];
    return true;
}

void HighScore_LoadDefaultFile() {
    char path[kLoadSavePathSize];
    if (LoadSave_ResolveSaveAreaPath(path, sizeof path, "hiscore.dat")) HighScore_Load(path);
}

void HighScore_SaveDefaultFile() {
    char path[kLoadSavePathSize];
    if (LoadSave_ResolveSaveAreaPath(path, sizeof path, "hiscore.dat")) HighScore_Save(path);
}

// The box comes from game code as reals of any size: each measure is converted once, and the
// sums of the rows wrap as the player's integer arithmetic does.
void HighScore_DrawTable(double x1, double y1, double x2, double y2) {
    const int32_t x = Real_ToInt(x1);
    const int32_t width = Real_ToInt(x2 - x1);
    const int32_t rowStep = Real_ToInt((y2 - y1) / 10.0);
    int32_t y = Real_ToInt(y1);
    // Room for the longest value, "-2147483648", and its terminator.
    char score[16];
    for (const Entry& e : g_table) {
        const float yi = static_cast<float>(y);
        GR_Text_Draw(static_cast<float>(x), yi, e.name.c_str(), -1, -1);
        // Scores are right-aligned: with x = 100, width = 200 and a text 40 wide, drawing starts
        // at 260.
        std::snprintf(score, sizeof score, "%d", e.score);
        GR_Text_Draw(static_cast<float>(Int_WrapSub(Int_WrapAdd(x, width), GR_Text_Get_Width(score, -1, -1))), yi, score,
                     -1, -1);
        y = Int_WrapAdd(y, rowStep);
    }
}
