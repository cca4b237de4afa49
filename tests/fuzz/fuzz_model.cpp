// Model files as d3d_model_load reads them: loaded, saved and loaded again.
#include "Files/Graphics/Graphics_3D_Model.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteFile("fuzz.d3d", data, size);
    CModel3D model;
    if (!model.Load(path.c_str())) return 0;
    const std::string again = fuzz::Folder() + "/again.d3d";
    if (model.Save(again.c_str())) {
        CModel3D reread;
        reread.Load(again.c_str());
    }
    return 0;
}
