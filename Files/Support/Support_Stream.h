// CStream: the growable in-memory byte stream through which saved games, resource records,
// script texts, included files and the ds_* text forms are read and written.
//
// Byte forms (little-endian): int32 (4 bytes), double (8 bytes, IEEE 754), bool (an int32, 1 or
// 0; any non-zero reads as true), string (int32 length, then the bytes without a terminator; a
// null text has length 0), plain block (int32 n, n bytes), compressed block (int32 n, then n
// bytes of one zlib stream), hex text (two upper-case digits per byte).
//
// A stream being written grows ahead of its data, so the data ends at the position while the
// size may be larger; a stream being read ends at its size. Reads never leave the buffer: a
// value read past the end gives zero for the missing bytes, and a length read from the data
// (text, block, sub-stream) that is negative or longer than what remains fails the read and
// moves the position to the end.
#pragma once
#include <cstdint>

#include "Platform/MemoryManager.h"

// The constants of the seeded byte scrambling scheme. They must match those used by the tool
// that stored the data.
struct StreamScrambleParams {
    uint32_t divisor;        // the scrambling seed's remainder and quotient by this give stride and start
    uint32_t strideOffset;   // added to the remainder to make the stride
    uint32_t swapCount;      // number of adjacent swaps
    uint32_t range;          // swaps happen at 1 + running value modulo range (1 to 254)
};

// The scheme the player and its game writer share for scrambled blocks (script sources).
inline constexpr StreamScrambleParams kStreamScrambleScheme = {250, 6, 10000, 254};

// Builds the scrambling permutation of a seed: table[b] is what the byte b was turned into.
// False (and the identity) when the parameters are unusable.
bool Stream_BuildScrambleTable(uint32_t seed, const StreamScrambleParams& params, uint8_t table[256]);

class CStream {
public:
    // Inflating stops with failure beyond this many output bytes unless the caller allows more.
    static constexpr int64_t kDefaultInflateLimit = 0x20000000;  // 512 MiB
    // The largest buffer a stream holds (what one memory-manager block can be).
    static constexpr int64_t kMaxSize = MemoryManager::kMaxBlock;

    explicit CStream(int64_t capacity = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Frees the buffer (unless borrowed) and deletes the stream; null is ignored.
    static void Delete(CStream* stream);

    void SetPosition(int64_t p) { position_ = p; }
    int64_t GetPosition() const { return position_; }
    int64_t GetSize() const { return size_; }
    uint8_t* GetBuffer() const { return buffer_; }
    bool IsBorrowed() const { return borrowed_ != 0; }
    // origin 0: from the start, 1: from the position, 2: from the size; others change nothing.
    int64_t Seek(int64_t offset, int origin);
    // Unless borrowed: frees the buffer, size 0. The position stays.
    void FreeBuffer();

    // Copies n bytes to the position, growing the buffer to at least position + n (twice the
    // size when that is more). Answers n, or 0 when nothing was written.
    int64_t Write(const void* source, int64_t n);
    int64_t WriteBytes(const void* source, int64_t n) { return Write(source, n); }
    // Copies up to n bytes from the position; answers the count copied.
    int64_t Read(void* target, int64_t n);
    int64_t ReadBytes(void* target, int64_t n) { return Read(target, n); }

    bool WriteInt(int32_t v);
    bool WriteDouble(double v);
    bool WriteBool(bool b);
    bool WriteString(const char* text);

    int32_t ReadInt();
    double ReadDouble();
    bool ReadBool();
    // Reads a string into a new block owned by the caller; length 0 gives null. False (out
    // null) when the length does not fit in what remains.
    bool ReadString(char** out);
    char* ReadNewString();

    // share: this stream borrows n bytes of the source's buffer at its position (size n,
    // position n); without share the bytes are copied in at this stream's position, cut to what
    // remains in the source. The source's position advances past them. n = 0 copies the source's
    // whole buffer. Answers the byte count taken, 0 when a shared range lies outside the source.
    int64_t AssignFrom(CStream* source, int64_t n, bool share);
    int64_t CopyFrom(CStream* source, int64_t n) { return AssignFrom(source, n, false); }

    // A plain block as a new stream at position 0 (empty for length 0); null for a bad length.
    CStream* ReadSubStream();
    // A compressed block inflated into a new stream at position 0 whose size is the inflated
    // length; null when the length is bad, the data is not one whole zlib stream or it inflates
    // beyond the limit.
    CStream* ReadCompressed(int64_t limit = kDefaultInflateLimit);
    // Deflates the source from its start to its size and writes it as a compressed block. The
    // source's position is kept.
    bool WriteCompressed(CStream* source);

    // Replaces the contents with the file's bytes from offset on; the position stays. False, and
    // an empty stream, when the file cannot be read or the offset lies outside it.
    bool LoadFromFile(const char* name, int64_t offset = 0);
    // Writes the data written so far (the first position bytes).
    bool SaveToFile(const char* name) const;
    // A new text (memory-manager block) of two hex digits for each of the first position bytes;
    // null when there are none. Answers the byte count.
    int64_t ToHexString(char** out) const;
    // Replaces the contents by the bytes of the hex digit pairs of the text (either case), at
    // position 0. Pairs that are not two hex digits are skipped, as is an odd last digit.
    bool FromHexString(const char* text);

    // Replaces each byte from start for length bytes (length <= 0: up to the size) by its entry
    // in the inverse of the scrambling table made from the scrambling seed.
    bool Unscramble(uint32_t seed, int64_t start, int64_t length, const StreamScrambleParams& params);

private:
    bool Reserve(int64_t end);
    void Detach();
    // The int32 at the position with zeros for missing bytes; position += 4.
    int32_t ReadRawInt();
    // A length word: a partial word at the end gives its bytes as the low bytes and moves the
    // position to the end; nothing left gives 0.
    int64_t ReadLength();
    // Validates a length just read; on failure the position moves to the end.
    bool LengthFits(int64_t n);

    uint8_t borrowed_ = 0;
    int64_t size_ = 0;
    int64_t position_ = 0;
    uint8_t* buffer_ = nullptr;
};
