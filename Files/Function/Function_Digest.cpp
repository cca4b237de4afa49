// The digest and base64 built-ins: MD5 and SHA-1 of a string's UTF-8 bytes, of its UTF-16 code
// units or of a file's bytes, printed as lower-case hex, and base64 of a string's bytes. Wrong
// arguments give the empty string without a message.
#include <cstdio>
#include <cstring>

#include "Files/Function/Function_Digest.h"

#include "Files/Base/Digest.h"
#include "Files/Base/UTF8.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_String.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_Steps.h"
#include "Platform/MemoryManager.h"

namespace {

// The text argument of a call with exactly one string argument; null otherwise.
const char* OneText(int argc, ScriptValue* a) {
    return argc == 1 && ScriptValue_IsString(&a[0]) ? ScriptValue_Text(&a[0]) : nullptr;
}

void SetEmpty(ScriptValue* r) { ScriptValue_SetStringN(r, nullptr, 0); }

// Hands a finished block to the result, keeping the empty string's block null. A block the
// memory ceiling refused (reported there) leaves the empty string.
void TakeText(ScriptValue* r, char* block) {
    if (!block) return;
    if (!block[0]) {
        MEM_FREE(block);
        SetEmpty(r);
        return;
    }
    ScriptValue_TakeString(r, block);
}

}  // namespace

void F_Base64Encode(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* a) {
    SetEmpty(r);
    const char* t = OneText(argc, a);
    if (!t) return;
    uint64_t len = std::strlen(t);
    uint64_t size = Base64_EncodedSize(len);
    if (!String_ResultFits(size - 1, "base64_encode")) return;
    char* out = static_cast<char*>(MEM_ALLOC(static_cast<int64_t>(size), false));
    if (out) Base64_Encode(t, len, out);
    TakeText(r, out);
}

void F_Base64Decode(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* a) {
    SetEmpty(r);
    const char* t = OneText(argc, a);
    if (!t) return;
    uint64_t len = std::strlen(t);
    uint64_t capacity = len / 4 * 3 + 4;
    auto* out = static_cast<uint8_t*>(MEM_ALLOC(static_cast<int64_t>(capacity), false));
    // The result is a string: it ends at the first zero byte that came out.
    if (out) Base64_Decode(t, capacity, out);
    TakeText(r, reinterpret_cast<char*>(out));
}

namespace {

// Feeds the digest with the text's characters as little-endian UTF-16 code units.
template <typename Feed>
void FeedUtf16(const char* t, Feed feed) {
    uint8_t buf[1024];
    size_t n = 0;
    while (*t) {
        uint16_t ch = UTF8_ReadChar(&t);
        buf[n++] = static_cast<uint8_t>(ch);
        buf[n++] = static_cast<uint8_t>(ch >> 8);
        if (n == sizeof buf) {
            feed(buf, n);
            n = 0;
        }
    }
    if (n) feed(buf, n);
}

// The file's bytes, from the save area when it has the name, else from the game's bundle;
// false when neither has it.
template <typename Feed>
bool FeedFile(const char* name, Feed feed) {
    if (LoadSave_ExistsInSaveArea(name)) {
        char path[kLoadSavePathSize];
        if (!LoadSave_ResolveSaveAreaPath(path, sizeof path, name)) return false;
        FILE* f = LoadSave_OpenRegularFile(path, "rb");
        if (!f) return false;
        std::fseek(f, 0, SEEK_END);
        long length = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        uint8_t buf[2048];
        for (long left = length; left > 0;) {
            size_t got = std::fread(buf, 1, left < 2048 ? static_cast<size_t>(left) : 2048, f);
            if (got == 0) break;
            feed(buf, got);
            left -= static_cast<long>(got);
        }
        std::fclose(f);
        return true;
    }
    if (!LoadSave_ExistsInBundle(name)) return false;
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadFromBundle(name, &size);
    if (!data) return false;
    feed(data, static_cast<size_t>(size));
    MEM_FREE(data);
    return true;
}

enum class Source { kUtf8, kUtf16, kFile };

// The two digests behind one set of steps: begin, feed, finish, print.
struct Md5Digest {
    MD5Context c;
    void Begin() { MD5_Init(&c); }
    void Feed(const void* p, size_t n) { MD5_Update(&c, p, n); }
    bool Finish(char* hex) {
        MD5_Final(&c);
        MD5_Hex(&c, hex);
        return true;
    }
};
struct Sha1Digest {
    SHA1Context c;
    void Begin() { SHA1_Reset(&c); }
    void Feed(const void* p, size_t n) { SHA1_Input(&c, p, n); }
    bool Finish(char* hex) {
        if (!SHA1_Result(&c)) return false;
        SHA1_Hex(&c, hex);
        return true;
    }
};

template <typename Digest, Source From>
void DigestOf(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* a) {
    SetEmpty(r);
    const char* t = OneText(argc, a);
    if (!t) return;
    Digest d;
    d.Begin();
    auto feed = [&](const void* p, size_t n) { d.Feed(p, n); };
    if constexpr (From == Source::kUtf8) feed(t, std::strlen(t));
    else if constexpr (From == Source::kUtf16) FeedUtf16(t, feed);
    else if (!*t || !FeedFile(t, feed)) return;
    char hex[41];
    if (d.Finish(hex)) ScriptValue_SetString(r, hex);
}

}  // namespace

void F_Md5StringUnicode(ScriptValue* r, CInstance* s, CInstance* o, int argc, ScriptValue* a) {
    DigestOf<Md5Digest, Source::kUtf16>(r, s, o, argc, a);
}
void F_Md5StringUtf8(ScriptValue* r, CInstance* s, CInstance* o, int argc, ScriptValue* a) {
    DigestOf<Md5Digest, Source::kUtf8>(r, s, o, argc, a);
}
void F_Md5File(ScriptValue* r, CInstance* s, CInstance* o, int argc, ScriptValue* a) {
    DigestOf<Md5Digest, Source::kFile>(r, s, o, argc, a);
}
void F_Sha1StringUnicode(ScriptValue* r, CInstance* s, CInstance* o, int argc, ScriptValue* a) {
    DigestOf<Sha1Digest, Source::kUtf16>(r, s, o, argc, a);
}
void F_Sha1StringUtf8(ScriptValue* r, CInstance* s, CInstance* o, int argc, ScriptValue* a) {
    DigestOf<Sha1Digest, Source::kUtf8>(r, s, o, argc, a);
}
void F_Sha1File(ScriptValue* r, CInstance* s, CInstance* o, int argc, ScriptValue* a) {
    DigestOf<Sha1Digest, Source::kFile>(r, s, o, argc, a);
}
