// The text forms of the data structures (what ds_*_read takes): every kind reads the input,
// and what it read is written back and read again.
#include <memory>
#include <string>
#include <type_traits>

#include "Files/Support/Support_Data_Structures.h"
#include "FuzzSupport.h"
#include "Platform/MemoryManager.h"

namespace {
// Grids are made with a size; a read gives them the size the text names.
template <class Ds>
Ds* Make() {
    if constexpr (std::is_same_v<Ds, CDS_Grid>) return new CDS_Grid(1, 1);
    else return new Ds();
}

template <class Ds>
void ReadWriteRead(const char* text) {
    std::unique_ptr<Ds> ds(Make<Ds>());
    if (!ds->ReadFromString(text)) return;
    char* written = ds->WriteToString();
    if (!written) return;
    std::unique_ptr<Ds> again(Make<Ds>());
    again->ReadFromString(written);
    MEM_FREE(written);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ReadWriteRead<CDS_Stack>(text.c_str());
    ReadWriteRead<CDS_Queue>(text.c_str());
    ReadWriteRead<CDS_List>(text.c_str());
    ReadWriteRead<CDS_Map>(text.c_str());
    ReadWriteRead<CDS_Priority>(text.c_str());
    ReadWriteRead<CDS_Grid>(text.c_str());
    return 0;
}
