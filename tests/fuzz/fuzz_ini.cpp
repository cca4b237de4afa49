// INI files as the player reads them: parsed, looked up and written back.
#include "Files/Base/IniFile.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteFile("fuzz.ini", data, size);
    IniFile ini(path.c_str(), false);
    ini.ReadString("General", "Name", "");
    ini.ReadInt("Options", "Trace", 0);
    ini.ReadFloat("Options", "Scale", 1.0f);
    ini.WriteString("General", "Key", "value");
    ini.DeleteKey("Options", "Trace");
    ini.DeleteSection("General");
    return 0;
}
