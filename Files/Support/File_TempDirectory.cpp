// This run's temporary folder: made once at start-up with mkdtemp (mode 0700, so no other
// user can plant files in it) and removed at shut-down without following symbolic links.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Files/Run/Run_Steps.h"
#include "Files/Support/File_Helpers.h"

namespace {
std::string g_runFolder;
}  // namespace

void File_InitTempDirectory() {
    if (!g_runFolder.empty()) return;
    const char* base = std::getenv("TMPDIR");
    if (!base || base[0] != '/') base = "/tmp";
    std::string pattern = std::string(base) + "/tv_ttt_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (mkdtemp(buf.data())) g_runFolder = buf.data();
}

const char* File_GetTempDirectoryPath() { return g_runFolder.empty() ? nullptr : g_runFolder.c_str(); }

void File_RemoveTempDirectory() {
    if (g_runFolder.empty()) return;
    File_DeleteTree(g_runFolder.c_str());
    g_runFolder.clear();
}
