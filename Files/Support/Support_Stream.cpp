#include "Files/Support/Support_Stream.h"

#include "Files/IO/Win32/LoadSave.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/FileReplace.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int kChunk = 16384;

voidpf ZAlloc(voidpf, uInt items, uInt size) {
    uint64_t bytes = static_cast<uint64_t>(items) * size;
    if (bytes == 0 || bytes > static_cast<uint64_t>(CStream::kMaxSize)) return Z_NULL;
    return MemoryManager::Alloc(static_cast<int64_t>(bytes), __FILE__, __LINE__, true);
}

void ZFree(voidpf, voidpf p) { MemoryManager::Free(p); }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Inflates n bytes of one zlib stream into out. Success only when the end of the zlib stream
// is reached within the limit; bytes after it are ignored.
bool Inflate(const uint8_t* in, int64_t n, CStream* out, int64_t limit) {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    zs.zalloc = ZAlloc;
    zs.zfree = ZFree;
    if (inflateInit(&zs) != Z_OK) return false;
    unsigned char chunk[kChunk];
    int64_t produced = 0;
    int64_t consumed = 0;
    bool ok = false, failed = false;
    while (!ok && !failed && consumed < n) {
        int64_t take = n - consumed < kChunk ? n - consumed : kChunk;
        zs.next_in = const_cast<Bytef*>(in + consumed);
        zs.avail_in = static_cast<uInt>(take);
        consumed += take;
        do {
            zs.next_out = chunk;
            zs.avail_out = kChunk;
            int rc = inflate(&zs, Z_NO_FLUSH);
            if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
                failed = true;
                break;
            }
            int64_t have = kChunk - static_cast<int64_t>(zs.avail_out);
            if (have > 0) {
                if (produced + have > limit || out->Write(chunk, have) != have) {
                    failed = true;
                    break;
                }
                produced += have;
            }
            if (rc == Z_STREAM_END) {
                ok = true;
                break;
            }
        } while (zs.avail_out == 0);
    }
    inflateEnd(&zs);
    return ok && !failed;
}

// Deflates n bytes at the default level into out.
bool Deflate(const uint8_t* in, int64_t n, CStream* out) {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    zs.zalloc = ZAlloc;
    zs.zfree = ZFree;
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
    unsigned char chunk[kChunk];
    int64_t consumed = 0;
    bool ok = true;
    int flush;
    do {
        int64_t take = n - consumed < kChunk ? n - consumed : kChunk;
        zs.next_in = const_cast<Bytef*>(in ? in + consumed : nullptr);
        zs.avail_in = static_cast<uInt>(take);
        consumed += take;
        flush = consumed >= n ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs.next_out = chunk;
            zs.avail_out = kChunk;
            if (deflate(&zs, flush) == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            int64_t have = kChunk - static_cast<int64_t>(zs.avail_out);
            if (have > 0 && out->Write(chunk, have) != have) {
                ok = false;
                break;
            }
        } while (zs.avail_out == 0);
    } while (ok && flush != Z_FINISH);
    deflateEnd(&zs);
    return ok;
}

}  // namespace

bool Stream_BuildScrambleTable(uint32_t seed, const StreamScrambleParams& params, uint8_t table[256]) {
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    if (params.divisor == 0 || params.range == 0 || params.range > 254) return false;
    uint32_t stride = seed % params.divisor + params.strideOffset;
    uint32_t running = seed / params.divisor;
    for (uint32_t k = 0; k < params.swapCount; ++k) {
        uint32_t at = running % params.range + 1;
        uint8_t t = table[at];
        table[at] = table[at + 1];
        table[at + 1] = t;
        running += stride;
    }
    return true;
}

CStream::CStream(int64_t capacity) {
    if (capacity > 0 && capacity <= kMaxSize) {
        buffer_ = static_cast<uint8_t*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, true));
        if (buffer_) size_ = capacity;
    }
}

CStream::~CStream() { FreeBuffer(); }

void CStream::Delete(CStream* stream) { delete stream; }

int64_t CStream::Seek(int64_t offset, int origin) {
    switch (origin) {
        case 0: position_ = offset; break;
        case 1: position_ = Int64_WrapAdd(position_, offset); break;
        case 2: position_ = Int64_WrapAdd(size_, offset); break;
        default: break;
    }
    return position_;
}

void CStream::FreeBuffer() {
    if (borrowed_) return;
    MemoryManager::Free(buffer_);
    buffer_ = nullptr;
    size_ = 0;
}

// A borrowed buffer is another stream's; before this stream takes a buffer of its own it lets
// go of it.
void CStream::Detach() {
    if (borrowed_) {
        borrowed_ = 0;
        buffer_ = nullptr;
        size_ = 0;
    } else {
        FreeBuffer();
    }
}

bool CStream::Reserve(int64_t end) {
    if (position_ < 0 || end > kMaxSize) return false;
    if (end <= size_) return true;
    if (borrowed_) return false;  // a borrowed buffer cannot grow
    int64_t want = 2 * size_;
    if (want < end || want > kMaxSize) want = end;
    void* p = MemoryManager::ReAlloc(buffer_, want, __FILE__, __LINE__);
    if (!p) return false;
    buffer_ = static_cast<uint8_t*>(p);
    size_ = want;
    return true;
}

int64_t CStream::Write(const void* source, int64_t n) {
    if (!source || n <= 0 || position_ < 0 || n > kMaxSize - position_) return 0;
    // The source may lie inside this stream's own buffer, which growing moves.
    const auto* src = static_cast<const uint8_t*>(source);
    int64_t inside = -1;
    if (buffer_ && src >= buffer_ && src < buffer_ + size_) inside = src - buffer_;
    if (!Reserve(position_ + n)) return 0;
    if (inside >= 0) src = buffer_ + inside;
    std::memmove(buffer_ + position_, src, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t CStream::Read(void* target, int64_t n) {
    if (!target || position_ < 0 || !buffer_) return 0;
    int64_t k = size_ - position_;
    if (n < k) k = n;
    if (k <= 0) return 0;
    std::memcpy(target, buffer_ + position_, static_cast<size_t>(k));
    position_ += k;
    return k;
}

bool CStream::WriteInt(int32_t v) {
    if (!Reserve(position_ + 4)) return false;
    std::memcpy(buffer_ + position_, &v, 4);
    position_ += 4;
    return true;
}

bool CStream::WriteDouble(double v) {
    if (!Reserve(position_ + 8)) return false;
    std::memcpy(buffer_ + position_, &v, 8);
    position_ += 8;
    return true;
}

bool CStream::WriteBool(bool b) { return WriteInt(b ? 1 : 0); }

bool CStream::WriteString(const char* text) {
    size_t len = text ? std::strlen(text) : 0;
    if (len > static_cast<size_t>(kMaxSize)) return false;
    int64_t n = static_cast<int64_t>(len);
    if (position_ < 0 || n > kMaxSize - 4 - position_ || !Reserve(position_ + 4 + n)) return false;
    if (!WriteInt(static_cast<int32_t>(n))) return false;
    if (n > 0) Write(text, n);
    return true;
}

int32_t CStream::ReadRawInt() {
    int32_t v;
    if (position_ >= 0 && size_ - position_ >= 4) {
        std::memcpy(&v, buffer_ + position_, 4);
        position_ += 4;
        return v;
    }
    uint8_t b[4] = {0, 0, 0, 0};
    if (buffer_ && position_ >= 0 && position_ < size_) {
        int64_t k = size_ - position_ < 4 ? size_ - position_ : 4;
        std::memcpy(b, buffer_ + position_, static_cast<size_t>(k));
    }
    position_ += 4;
    std::memcpy(&v, b, 4);
    return v;
}

int32_t CStream::ReadInt() { return ReadRawInt(); }

double CStream::ReadDouble() {
    double v;
    if (position_ >= 0 && size_ - position_ >= 8) {
        std::memcpy(&v, buffer_ + position_, 8);
        position_ += 8;
        return v;
    }
    uint8_t b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (buffer_ && position_ >= 0 && position_ < size_) {
        int64_t k = size_ - position_ < 8 ? size_ - position_ : 8;
        std::memcpy(b, buffer_ + position_, static_cast<size_t>(k));
    }
    position_ += 8;
    std::memcpy(&v, b, 8);
    return v;
}

bool CStream::ReadBool() { return ReadRawInt() != 0; }

int64_t CStream::ReadLength() {
    int64_t remaining = size_ - position_;
    if (!buffer_ || position_ < 0 || remaining <= 0) return 0;
    if (remaining >= 4) return ReadRawInt();
    // A partial word: its bytes are the low bytes of the length.
    int32_t v = ReadRawInt();
    position_ = size_;
    return v;
}

bool CStream::LengthFits(int64_t n) {
    int64_t remaining = (buffer_ && position_ >= 0 && position_ < size_) ? size_ - position_ : 0;
    if (n >= 0 && n <= remaining) return true;
    if (position_ < size_) position_ = size_;
    return false;
}

bool CStream::ReadString(char** out) {
    char* discard = nullptr;
    if (!out) out = &discard;
    *out = nullptr;
    int64_t n = ReadLength();
    if (n == 0) return true;
    if (!LengthFits(n)) return false;
    auto* text = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, true));
    if (!text) {
        position_ += n;
        return false;
    }
    Read(text, n);
    if (out == &discard) MemoryManager::Free(text);
    else *out = text;
    return true;
}

char* CStream::ReadNewString() {
    char* text = nullptr;
    ReadString(&text);
    return text;
}

int64_t CStream::AssignFrom(CStream* source, int64_t n, bool share) {
    if (!source || source == this) return 0;
    if (n == 0) {
        // The source's whole buffer is copied in.
        if (borrowed_) Detach();
        source->position_ = 0;
        int64_t written = source->buffer_ ? Write(source->buffer_, source->size_) : 0;
        source->position_ = source->size_;
        return written;
    }
    int64_t remaining = (source->buffer_ && source->position_ >= 0 && source->position_ < source->size_)
                            ? source->size_ - source->position_
                            : 0;
    if (share) {
        if (n < 0 || n > remaining) return 0;
        Detach();
        borrowed_ = 1;
        buffer_ = source->buffer_ + source->position_;
        size_ = n;
        position_ = n;
        source->position_ += n;
        return n;
    }
    if (borrowed_) Detach();
    if (n > remaining) n = remaining;
    if (n <= 0) return 0;
    int64_t written = Write(source->buffer_ + source->position_, n);
    source->position_ += n;
    return written;
}

CStream* CStream::ReadSubStream() {
    int64_t n = ReadLength();
    if (!LengthFits(n)) return nullptr;
    auto* sub = new CStream(0);
    if (n > 0 && sub->AssignFrom(this, n, false) != n) {
        delete sub;
        return nullptr;
    }
    sub->position_ = 0;
    return sub;
}

CStream* CStream::ReadCompressed(int64_t limit) {
    int64_t n = ReadLength();
    if (!LengthFits(n)) return nullptr;
    const uint8_t* in = buffer_ ? buffer_ + position_ : nullptr;
    position_ += n;
    g_pConsole->Output("ZDecompressStream %d\n", static_cast<int>(n));
    auto* out = new CStream(0);
    if (!in || !Inflate(in, n, out, limit)) {
        delete out;
        return nullptr;
    }
    g_pConsole->Output("Done ZDecompressStream\n");
    // A stream that is read ends at its size: make that the inflated length.
    out->size_ = out->position_;
    out->position_ = 0;
    return out;
}

bool CStream::WriteCompressed(CStream* source) {
    if (!source) return false;
    int64_t keep = source->position_;
    source->position_ = 0;
    CStream packed(0);
    bool ok = Deflate(source->buffer_, source->buffer_ ? source->size_ : 0, &packed);
    source->position_ = keep;
    if (!ok || packed.position_ > kMaxSize) return false;
    int64_t n = packed.position_;
    if (position_ < 0 || n > kMaxSize - 4 - position_ || !Reserve(position_ + 4 + n)) return false;
    WriteInt(static_cast<int32_t>(n));
    Write(packed.buffer_, n);
    return true;
}

bool CStream::LoadFromFile(const char* name, int64_t offset) {
    Detach();
    if (!name || offset < 0) return false;
    // Game code names most of the files read here: the sandbox's open checks what it opens.
    FILE* f = LoadSave_OpenRegularFile(name, "rb");
    if (!f) return false;
    struct stat st;
    bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && offset <= st.st_size &&
              st.st_size - offset <= kMaxSize;
    int64_t n = ok ? static_cast<int64_t>(st.st_size) - offset : 0;
    uint8_t* data = nullptr;
    if (ok && n > 0) {
        data = static_cast<uint8_t*>(MemoryManager::Alloc(n, __FILE__, __LINE__, true));
        ok = data && fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 &&
             std::fread(data, 1, static_cast<size_t>(n), f) == static_cast<size_t>(n);
    }
    std::fclose(f);
    if (!ok) {
        MemoryManager::Free(data);
        return false;
    }
    buffer_ = data;
    size_ = data ? n : 0;
    return true;
}

bool CStream::SaveToFile(const char* name) const {
    if (!buffer_ || !name) return false;
    const int64_t n = position_ < 0 ? 0 : (position_ > size_ ? size_ : position_);
    return FileReplace_WriteWhole(name, buffer_, static_cast<size_t>(n));
}

int64_t CStream::ToHexString(char** out) const {
    if (!out) return 0;
    *out = nullptr;
    int64_t n = position_ > size_ ? size_ : position_;
    if (n <= 0 || !buffer_ || n > (kMaxSize - 1) / 2) return 0;
    auto* text = static_cast<char*>(MemoryManager::Alloc(2 * n + 1, __FILE__, __LINE__, false));
    if (!text) return 0;
    static const char kDigits[] = "0123456789ABCDEF";
    for (int64_t i = 0; i < n; ++i) {
        text[2 * i] = kDigits[buffer_[i] >> 4];
        text[2 * i + 1] = kDigits[buffer_[i] & 15];
    }
    text[2 * n] = 0;
    *out = text;
    return n;
}

bool CStream::FromHexString(const char* text) {
    if (!text || !*text) return true;
    size_t len = std::strlen(text);
    int64_t count = 0;
    for (size_t i = 0; i + 1 < len; i += 2)
        if (HexValue(text[i]) >= 0 && HexValue(text[i + 1]) >= 0) ++count;
    if (count > kMaxSize) return false;
    uint8_t* data = nullptr;
    if (count > 0) {
        data = static_cast<uint8_t*>(MemoryManager::Alloc(count, __FILE__, __LINE__, false));
        if (!data) return false;
        int64_t k = 0;
        for (size_t i = 0; i + 1 < len; i += 2) {
            int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
            if (hi >= 0 && lo >= 0) data[k++] = static_cast<uint8_t>(hi << 4 | lo);
        }
    }
    Detach();
    buffer_ = data;
    size_ = count;
    position_ = 0;
    return true;
}

bool CStream::Unscramble(uint32_t seed, int64_t start, int64_t length, const StreamScrambleParams& params) {
    if (start < 0 || start > size_ || !buffer_) return false;
    uint8_t table[256];
    if (!Stream_BuildScrambleTable(seed, params, table)) return false;
    uint8_t inverse[256];
    for (int i = 0; i < 256; ++i) inverse[table[i]] = static_cast<uint8_t>(i);
    int64_t end = (length <= 0 || length > size_ - start) ? size_ : start + length;
    for (int64_t i = start; i < end; ++i) buffer_[i] = inverse[buffer_[i]];
    return true;
}
