// Streams in their text forms: hex text, the zlib form inside it, and the bitmap forms a
// stream may hold.
#include <string>

#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    CStream hex;
    if (hex.FromHexString(text.c_str())) {
        hex.SetPosition(0);
        // The typed reads a saved form is made of, until the stream runs out.
        for (int i = 0; i < 64 && hex.GetPosition() < hex.GetSize(); ++i) {
            hex.ReadInt();
            hex.ReadDouble();
            hex.ReadBool();
            char* s = nullptr;
            if (hex.ReadString(&s)) MEM_FREE(s);
        }
        hex.SetPosition(0);
        if (CStream* inner = hex.ReadCompressed()) CStream::Delete(inner);
        hex.SetPosition(0);
        delete CBitmap32::ConstructFromStream(&hex);
    }
    CStream raw;
    raw.Write(data, static_cast<int64_t>(size));
    raw.SetPosition(0);
    if (CStream* inner = raw.ReadCompressed()) CStream::Delete(inner);
    raw.SetPosition(0);
    delete CBitmap32::ConstructFromStream(&raw);
    raw.SetPosition(0);
    delete CBitmap32::ConstructFromStream(&raw);
    return 0;
}
