/*
 * Computes MD5 and SHA-1 digests of data fed in pieces, and converts bytes to and from base64. A
 * digest's state, bit count and unfinished 64-byte block live in the caller's context, which is
 * initialised, fed as often as needed, finished and then read as hex text. Whole blocks are
 * compressed straight from the input, and only leftovers are copied into the context. SHA-1 runs
 * in hardware where the processor allows it, and g_sha1Hardware, shared by all contexts, can turn
 * that off.
 */
#include "Files/Base/Digest.h"

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

// The count n must be 1 to 31, since a shift by 32 is undefined for a 32-bit value.
inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
// Building words from single bytes makes the result independent of the machine's byte order and of
// alignment. Bytes 01 02 03 04 give 0x04030201 here and 0x01020304 in LoadBE; MD5 needs the first
// form, SHA-1 the second.
inline uint32_t LoadLE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline uint32_t LoadBE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}
inline void StoreLE(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

const char kHex[] = "0123456789abcdef";

}  // namespace

// ---- MD5 ------------------------------------------------------------------------------------

void MD5_Init(MD5Context* c) {
    std::memset(c, 0, sizeof *c);
    // The starting words fixed by the MD5 standard. The memset before them also zeroes the bit
    // count, from which MD5_Update works out how full the buffer is.
    c->state[0] = 0x67452301u;
    c->state[1] = 0xefcdab89u;
    c->state[2] = 0x98badcfeu;
    c->state[3] = 0x10325476u;
}

void MD5_Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE(block + 4 * i);
    // The steps work on copies, because the old state is still needed at the end, where the
    // results are added to it.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
// Takes the bit of y where x has a 1 and the bit of z where x has a 0, without needing the
// complement of x.
#define TAV_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define TAV_G(x, y, z) (((x) & (z)) + ((y) & ~(z)))  // disjoint bits: the sum is the or, and adds overlap better
#define TAV_H(x, y, z) ((x) ^ (y) ^ (z))
#define TAV_I(x, y, z) ((y) ^ ((x) | ~(z)))
// One step changes only its first argument. The calls below rotate the order of the letters
// instead of moving values between variables, and after four steps the order is a, b, c, d again.
#define TAV_STEP(f, a, b, c, d, k, s, t) \
    a += f(b, c, d) + x[k] + (t);        \
    a = Rol(a, s) + b;
    // Four rounds of 16 steps, each using every input word once. The word index goes up by 1 from
    // 0, then by 5 from 1, by 3 from 5 and by 7 from 0, modulo 16: the second round reads 1, 6,
    // 11, 0 and so on.
    TAV_STEP(TAV_F, a, b, c, d, 0, 7, 0xd76aa478u) TAV_STEP(TAV_F, d, a, b, c, 1, 12, 0xe8c7b756u)
    TAV_STEP(TAV_F, c, d, a, b, 2, 17, 0x242070dbu) TAV_STEP(TAV_F, b, c, d, a, 3, 22, 0xc1bdceeeu)
    TAV_STEP(TAV_F, a, b, c, d, 4, 7, 0xf57c0fafu) TAV_STEP(TAV_F, d, a, b, c, 5, 12, 0x4787c62au)
    TAV_STEP(TAV_F, c, d, a, b, 6, 17, 0xa8304613u) TAV_STEP(TAV_F, b, c, d, a, 7, 22, 0xfd469501u)
    TAV_STEP(TAV_F, a, b, c, d, 8, 7, 0x698098d8u) TAV_STEP(TAV_F, d, a, b, c, 9, 12, 0x8b44f7afu)
    TAV_STEP(TAV_F, c, d, a, b, 10, 17, 0xffff5bb1u) TAV_STEP(TAV_F, b, c, d, a, 11, 22, 0x895cd7beu)
    TAV_STEP(TAV_F, a, b, c, d, 12, 7, 0x6b901122u) TAV_STEP(TAV_F, d, a, b, c, 13, 12, 0xfd987193u)
    TAV_STEP(TAV_F, c, d, a, b, 14, 17, 0xa679438eu) TAV_STEP(TAV_F, b, c, d, a, 15, 22, 0x49b40821u)
    TAV_STEP(TAV_G, a, b, c, d, 1, 5, 0xf61e2562u) TAV_STEP(TAV_G, d, a, b, c, 6, 9, 0xc040b340u)
    TAV_STEP(TAV_G, c, d, a, b, 11, 14, 0x265e5a51u) TAV_STEP(TAV_G, b, c, d, a, 0, 20, 0xe9b6c7aau)
    TAV_STEP(TAV_G, a, b, c, d, 5, 5, 0xd62f105du) TAV_STEP(TAV_G, d, a, b, c, 10, 9, 0x02441453u)
    TAV_STEP(TAV_G, c, d, a, b, 15, 14, 0xd8a1e681u) TAV_STEP(TAV_G, b, c, d, a, 4, 20, 0xe7d3fbc8u)
    TAV_STEP(TAV_G, a, b, c, d, 9, 5, 0x21e1cde6u) TAV_STEP(TAV_G, d, a, b, c, 14, 9, 0xc33707d6u)
    TAV_STEP(TAV_G, c, d, a, b, 3, 14, 0xf4d50d87u) TAV_STEP(TAV_G, b, c, d, a, 8, 20, 0x455a14edu)
    TAV_STEP(TAV_G, a, b, c, d, 13, 5, 0xa9e3e905u) TAV_STEP(TAV_G, d, a, b, c, 2, 9, 0xfcefa3f8u)
    TAV_STEP(TAV_G, c, d, a, b, 7, 14, 0x676f02d9u) TAV_STEP(TAV_G, b, c, d, a, 12, 20, 0x8d2a4c8au)
    TAV_STEP(TAV_H, a, b, c, d, 5, 4, 0xfffa3942u) TAV_STEP(TAV_H, d, a, b, c, 8, 11, 0x8771f681u)
    TAV_STEP(TAV_H, c, d, a, b, 11, 16, 0x6d9d6122u) TAV_STEP(TAV_H, b, c, d, a, 14, 23, 0xfde5380cu)
    TAV_STEP(TAV_H, a, b, c, d, 1, 4, 0xa4beea44u) TAV_STEP(TAV_H, d, a, b, c, 4, 11, 0x4bdecfa9u)
    TAV_STEP(TAV_H, c, d, a, b, 7, 16, 0xf6bb4b60u) TAV_STEP(TAV_H, b, c, d, a, 10, 23, 0xbebfbc70u)
    TAV_STEP(TAV_H, a, b, c, d, 13, 4, 0x289b7ec6u) TAV_STEP(TAV_H, d, a, b, c, 0, 11, 0xeaa127fau)
    TAV_STEP(TAV_H, c, d, a, b, 3, 16, 0xd4ef3085u) TAV_STEP(TAV_H, b, c, d, a, 6, 23, 0x04881d05u)
    TAV_STEP(TAV_H, a, b, c, d, 9, 4, 0xd9d4d039u) TAV_STEP(TAV_H, d, a, b, c, 12, 11, 0xe6db99e5u)
    TAV_STEP(TAV_H, c, d, a, b, 15, 16, 0x1fa27cf8u) TAV_STEP(TAV_H, b, c, d, a, 2, 23, 0xc4ac5665u)
    TAV_STEP(TAV_I, a, b, c, d, 0, 6, 0xf4292244u) TAV_STEP(TAV_I, d, a, b, c, 7, 10, 0x432aff97u)
    TAV_STEP(TAV_I, c, d, a, b, 14, 15, 0xab9423a7u) TAV_STEP(TAV_I, b, c, d, a, 5, 21, 0xfc93a039u)
    TAV_STEP(TAV_I, a, b, c, d, 12, 6, 0x655b59c3u) TAV_STEP(TAV_I, d, a, b, c, 3, 10, 0x8f0ccc92u)
    TAV_STEP(TAV_I, c, d, a, b, 10, 15, 0xffeff47du) TAV_STEP(TAV_I, b, c, d, a, 1, 21, 0x85845dd1u)
    TAV_STEP(TAV_I, a, b, c, d, 8, 6, 0x6fa87e4fu) TAV_STEP(TAV_I, d, a, b, c, 15, 10, 0xfe2ce6e0u)
    TAV_STEP(TAV_I, c, d, a, b, 6, 15, 0xa3014314u) TAV_STEP(TAV_I, b, c, d, a, 13, 21, 0x4e0811a1u)
    TAV_STEP(TAV_I, a, b, c, d, 4, 6, 0xf7537e82u) TAV_STEP(TAV_I, d, a, b, c, 11, 10, 0xbd3af235u)
    TAV_STEP(TAV_I, c, d, a, b, 2, 15, 0x2ad7d2bbu) TAV_STEP(TAV_I, b, c, d, a, 9, 21, 0xeb86d391u)
#undef TAV_STEP
#undef TAV_I
#undef TAV_H
#undef TAV_G
#undef TAV_F
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5_Update(MD5Context* c, const void* bytes, uint64_t count) {
    const auto* in = static_cast<const uint8_t*>(bytes);
    uint64_t bits = (static_cast<uint64_t>(c->countHigh) << 32 | c->countLow);
    // The fill of the buffer is not stored but follows from the bit count: after 70 bytes the
    // count is 560, and 560 >> 3 = 70, & 63 leaves 6 bytes waiting.
    size_t have = static_cast<size_t>((bits >> 3) & 63);
    bits += count << 3;  // modulo 2^64, as the two words carry
    c->countLow = static_cast<uint32_t>(bits);
    c->countHigh = static_cast<uint32_t>(bits >> 32);
    if (have) {
        size_t need = 64 - have;
        // Too little to complete the block: the bytes are only put aside, and the count already
        // includes them.
        if (count < need) {
            std::memcpy(c->buffer + have, in, static_cast<size_t>(count));
            return;
        }
        std::memcpy(c->buffer + have, in, need);
        MD5_Transform(c->state, c->buffer);
        in += need;
        count -= need;
    }
    for (; count >= 64; in += 64, count -= 64) MD5_Transform(c->state, in);
    // The tail goes to the start of the buffer, where the next call finds it through the bit
    // count.
    if (count) std::memcpy(c->buffer, in, static_cast<size_t>(count));
}

void MD5_Final(MD5Context* c) {
    uint8_t length[8];
    // The length must be saved before padding, because MD5_Update counts the padding bytes as
    // well.
    StoreLE(length, c->countLow);
    StoreLE(length + 4, c->countHigh);
    size_t have = (c->countLow >> 3) & 63;
    static const uint8_t kPad[64] = {0x80};
    // Pads with 0x80 and zeros until 56 bytes of a block are filled, so that the 8 length bytes
    // complete it and trigger the last transform. With 3 bytes waiting, 53 are added; with 55,
    // one; with 56 there is no room left for the length, so 64 are added and the padding runs into
    // a further block.
    MD5_Update(c, kPad, have < 56 ? 56 - have : 120 - have);
    MD5_Update(c, length, 8);
    // The state has now taken in the padding, so the context needs MD5_Init before it can serve
    // another message.
    for (int i = 0; i < 4; ++i) StoreLE(c->digest + 4 * i, c->state[i]);
}

// Reads the digest field, which MD5_Final fills; out takes 32 digits and a terminator.
void MD5_Hex(const MD5Context* c, char out[33]) {
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = kHex[c->digest[i] >> 4];
        out[2 * i + 1] = kHex[c->digest[i] & 15];
    }
    out[32] = 0;
}

// ---- SHA-1 ----------------------------------------------------------------------------------

namespace {
void Sha1Compress(uint32_t h[5], const uint8_t* block) {
    // Schedule word t depends on words t-3, t-8, t-14 and t-16, so 16 slots are enough. TAV_W
    // finds them by adding 13, 8, 2 and 0 modulo 16: for t = 16 it mixes slots 13, 8, 2 and 0 and
    // stores the result in slot 0, whose old word is no longer needed.
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = LoadBE(block + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    // The 80-word schedule is kept as a ring of 16.
#define TAV_W(t) (w[(t) & 15] = Rol(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))
// The wt argument must appear once in the body, because TAV_W overwrites a ring slot as it is
// evaluated; a second expansion would spoil the schedule.
#define TAV_R(a, b, c, d, e, f, k, wt)            \
    e += Rol(a, 5) + (f) + (k) + (wt);            \
    b = Rol(b, 30);
#define TAV_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define TAV_F2(b, c, d) ((b) ^ (c) ^ (d))
// Majority: a result bit is 1 where at least two of the three inputs have a 1.
#define TAV_F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
// Five rounds bring the rotating letters back to their first order, so these groups can follow one
// another without moving values.
#define TAV_FIVE(f, k, t, W)                       \
    TAV_R(a, b, c, d, e, f(b, c, d), k, W(t))      \
    TAV_R(e, a, b, c, d, f(a, b, c), k, W(t + 1))  \
    TAV_R(d, e, a, b, c, f(e, a, b), k, W(t + 2))  \
    TAV_R(c, d, e, a, b, f(d, e, a), k, W(t + 3))  \
    TAV_R(b, c, d, e, a, f(c, d, e), k, W(t + 4))
#define TAV_W0(t) w[t]
    // Rounds 0 to 19 share one function and constant, but rounds 0 to 15 take the loaded words as
    // they are, while from round 16 the words come from the ring. The change falls inside a group
    // of five, so rounds 15 to 19 are written out singly.
    TAV_FIVE(TAV_F1, 0x5A827999u, 0, TAV_W0)
    TAV_FIVE(TAV_F1, 0x5A827999u, 5, TAV_W0)
    TAV_FIVE(TAV_F1, 0x5A827999u, 10, TAV_W0)
    TAV_R(a, b, c, d, e, TAV_F1(b, c, d), 0x5A827999u, w[15])
    TAV_R(e, a, b, c, d, TAV_F1(a, b, c), 0x5A827999u, TAV_W(16))
    TAV_R(d, e, a, b, c, TAV_F1(e, a, b), 0x5A827999u, TAV_W(17))
    TAV_R(c, d, e, a, b, TAV_F1(d, e, a), 0x5A827999u, TAV_W(18))
    TAV_R(b, c, d, e, a, TAV_F1(c, d, e), 0x5A827999u, TAV_W(19))
    TAV_FIVE(TAV_F2, 0x6ED9EBA1u, 20, TAV_W)
    TAV_FIVE(TAV_F2, 0x6ED9EBA1u, 25, TAV_W)
    TAV_FIVE(TAV_F2, 0x6ED9EBA1u, 30, TAV_W)
    TAV_FIVE(TAV_F2, 0x6ED9EBA1u, 35, TAV_W)
    TAV_FIVE(TAV_F3, 0x8F1BBCDCu, 40, TAV_W)
    TAV_FIVE(TAV_F3, 0x8F1BBCDCu, 45, TAV_W)
    TAV_FIVE(TAV_F3, 0x8F1BBCDCu, 50, TAV_W)
    TAV_FIVE(TAV_F3, 0x8F1BBCDCu, 55, TAV_W)
    TAV_FIVE(TAV_F2, 0xCA62C1D6u, 60, TAV_W)
    TAV_FIVE(TAV_F2, 0xCA62C1D6u, 65, TAV_W)
    TAV_FIVE(TAV_F2, 0xCA62C1D6u, 70, TAV_W)
    TAV_FIVE(TAV_F2, 0xCA62C1D6u, 75, TAV_W)
#undef TAV_W0
#undef TAV_FIVE
#undef TAV_F3
#undef TAV_F2
#undef TAV_F1
#undef TAV_R
#undef TAV_W
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

#if defined(__x86_64__)
// Processors with the SHA extensions run the compression in hardware, several times faster.
#define TAV_G(k, Ea, Eb, M0, M1, M2, M3, f)       \
    Ea = _mm_sha1nexte_epu32(Ea, M0);             \
    Eb = abcd;                                    \
    M1 = _mm_sha1msg2_epu32(M1, M0);              \
    abcd = _mm_sha1rnds4_epu32(abcd, Ea, f);      \
    M3 = _mm_sha1msg1_epu32(M3, M0);              \
    M2 = _mm_xor_si128(M2, M0);
// The target attribute lets this one function use the SHA instructions while the rest is built for
// any x86-64 processor, so HasShaExtensions must be asked before calling it. It gives the same
// hash as Sha1Compress.
__attribute__((target("sha,sse4.1"))) void Sha1CompressNi(uint32_t h[5], const uint8_t* data, uint64_t blocks) {
    // Reverses the 16 bytes of a register, which turns the big-endian words into native ones and
    // puts the first word in the highest lane, where the SHA instructions expect it.
    const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // The order 0x1B reverses the four lanes so that h[0] is on top; the same shuffle undoes this
    // when the state is stored. The fifth word travels alone in the top lane of e0.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(h[4]), 0, 0, 0), e1;
    for (; blocks; --blocks, data += 64) {
        const __m128i abcdSave = abcd, e0Save = e0;
        __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), mask);
        __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16)), mask);
        __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 32)), mask);
        __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 48)), mask);
        // Rounds 0-11.
        e0 = _mm_add_epi32(e0, m0);
        // The e for the next four rounds comes from the a before these ones, so abcd is kept
        // before sha1rnds4 changes it. The two variables e0 and e1 take turns in this role through
        // all 80 rounds.
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        e1 = _mm_sha1nexte_epu32(e1, m1);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
        m0 = _mm_sha1msg1_epu32(m0, m1);
        e0 = _mm_sha1nexte_epu32(e0, m2);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        m1 = _mm_sha1msg1_epu32(m1, m2);
        m0 = _mm_xor_si128(m0, m2);
        // Rounds 12-67, four at a time, the schedule words turning round.
        TAV_G(3, e1, e0, m3, m0, m1, m2, 0)
        TAV_G(4, e0, e1, m0, m1, m2, m3, 0)
        TAV_G(5, e1, e0, m1, m2, m3, m0, 1)
        TAV_G(6, e0, e1, m2, m3, m0, m1, 1)
        TAV_G(7, e1, e0, m3, m0, m1, m2, 1)
        TAV_G(8, e0, e1, m0, m1, m2, m3, 1)
        TAV_G(9, e1, e0, m1, m2, m3, m0, 1)
        TAV_G(10, e0, e1, m2, m3, m0, m1, 2)
        TAV_G(11, e1, e0, m3, m0, m1, m2, 2)
        TAV_G(12, e0, e1, m0, m1, m2, m3, 2)
        TAV_G(13, e1, e0, m1, m2, m3, m0, 2)
        TAV_G(14, e0, e1, m2, m3, m0, m1, 2)
        TAV_G(15, e1, e0, m3, m0, m1, m2, 3)
        TAV_G(16, e0, e1, m0, m1, m2, m3, 3)
        // Rounds 68-79: the last schedule words need no more new ones.
        e1 = _mm_sha1nexte_epu32(e1, m1);
        e0 = abcd;
        m2 = _mm_sha1msg2_epu32(m2, m1);
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
        m3 = _mm_xor_si128(m3, m1);
        e0 = _mm_sha1nexte_epu32(e0, m2);
        e1 = abcd;
        m3 = _mm_sha1msg2_epu32(m3, m2);
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 3);
        e1 = _mm_sha1nexte_epu32(e1, m3);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
        // Derives the final e from the kept a and adds the block's starting e in one instruction;
        // the next line does the same addition for the other four words.
        e0 = _mm_sha1nexte_epu32(e0, e0Save);
        abcd = _mm_add_epi32(abcd, abcdSave);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1B));
    h[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}
#undef TAV_G

bool HasShaExtensions() {
    // The processor is asked on the first call, and the static keeps the answer for later ones.
    static const bool has = [] {
        unsigned a, b, c, d;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
        // This bit is saved before the second query, which overwrites b.
        bool sha = (b >> 29) & 1;
        if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
        // The byte shuffle needs SSSE3 and the extraction of h[4] needs SSE4.1, so the SHA bit
        // alone is not enough.
        return sha && ((c >> 19) & 1) && ((c >> 9) & 1);  // with SSE4.1 and SSSE3
    }();
    return has;
}
#endif

bool g_sha1Hardware = true;

void Sha1Blocks(uint32_t h[5], const uint8_t* data, uint64_t blocks) {
#if defined(__x86_64__)
    if (g_sha1Hardware && HasShaExtensions()) {
        Sha1CompressNi(h, data, blocks);
        return;
    }
#endif
    for (; blocks; --blocks, data += 64) Sha1Compress(h, data);
}
}  // namespace

// Returns the former setting so that a caller can put it back. Turning it on does not force the
// hardware path, as Sha1Blocks still asks the processor.
bool SHA1_UseHardware(bool on) {
    bool was = g_sha1Hardware;
    g_sha1Hardware = on;
    return was;
}

void SHA1_Reset(SHA1Context* c) {
    std::memset(c, 0, sizeof *c);
    c->intermediateHash[0] = 0x67452301u;
    c->intermediateHash[1] = 0xEFCDAB89u;
    c->intermediateHash[2] = 0x98BADCFEu;
    c->intermediateHash[3] = 0x10325476u;
    c->intermediateHash[4] = 0xC3D2E1F0u;
}

void SHA1_ProcessMessageBlock(SHA1Context* c) {
    Sha1Blocks(c->intermediateHash, c->messageBlock, 1);
    // An index of 0 marks the buffer as empty; SHA1_Input and SHA1_PadMessage both rely on it to
    // go on at the start of the block.
    c->messageBlockIndex = 0;
}

void SHA1_Input(SHA1Context* c, const void* bytes, uint64_t count) {
    if (count == 0) return;
    // Once the result has been taken the state includes the padding, so further bytes mark the
    // context corrupted and SHA1_Result returns false until SHA1_Reset. An empty input has already
    // returned above and does no harm.
    if (c->computed || c->corrupted) {
        c->corrupted = 1;
        return;
    }
    const auto* in = static_cast<const uint8_t*>(bytes);
    uint64_t bits = static_cast<uint64_t>(c->lengthHigh) << 32 | c->lengthLow;
    // The bytes that still fit under 2^64 bits are taken; the one that would pass it corrupts.
    uint64_t room = (UINT64_MAX - bits) >> 3;
    // The room is counted in whole bytes: with bits at 2^64 - 16, the difference is 15 and 15 >> 3
    // leaves room for one byte.
    bool overflow = count > room;
    if (overflow) count = room;
    bits += count << 3;
    c->lengthLow = static_cast<uint32_t>(bits);
    c->lengthHigh = static_cast<uint32_t>(bits >> 32);
    size_t have = static_cast<size_t>(c->messageBlockIndex);
    if (have) {
        size_t need = 64 - have;
        size_t take = count < need ? static_cast<size_t>(count) : need;
        std::memcpy(c->messageBlock + have, in, take);
        c->messageBlockIndex += static_cast<int32_t>(take);
        in += take;
        count -= take;
        if (c->messageBlockIndex == 64) SHA1_ProcessMessageBlock(c);
    }
    uint64_t blocks = count / 64;
    if (blocks) Sha1Blocks(c->intermediateHash, in, blocks);
    in += blocks * 64;
    count -= blocks * 64;
    if (count) {
        // If bytes are left at this point the buffer is empty, since a partial block above has
        // either taken the whole input or been completed, so the tail can start at offset 0.
        std::memcpy(c->messageBlock, in, static_cast<size_t>(count));
        c->messageBlockIndex = static_cast<int32_t>(count);
    }
    if (overflow) c->corrupted = 1;
}

void SHA1_PadMessage(SHA1Context* c) {
    // A reference, so that the reset to 0 in SHA1_ProcessMessageBlock shows up in i as well.
    int32_t& i = c->messageBlockIndex;
    c->messageBlock[i++] = 0x80;
    // The last 8 bytes of the final block belong to the length. With 55 bytes waiting, the 0x80
    // brings i to 56 and one block is enough; with 56 it reaches 57, so this block is filled with
    // zeros and processed, and the length goes into another one.
    if (i > 56) {
        std::memset(c->messageBlock + i, 0, static_cast<size_t>(64 - i));
        SHA1_ProcessMessageBlock(c);
    }
    std::memset(c->messageBlock + i, 0, static_cast<size_t>(56 - i));
    // The length is stored high word and high byte first, the reverse of MD5. Padding is written
    // straight into the buffer rather than through SHA1_Input, so it does not change these counts.
    uint32_t words[2] = {c->lengthHigh, c->lengthLow};
    for (int k = 0; k < 2; ++k)
        for (int b = 0; b < 4; ++b) c->messageBlock[56 + 4 * k + b] = static_cast<uint8_t>(words[k] >> (24 - 8 * b));
    SHA1_ProcessMessageBlock(c);
}

bool SHA1_Result(SHA1Context* c) {
    if (c->corrupted) return false;
    // Padding changes the hash, so it may run only once; computed lets later calls return true
    // without touching the state.
    if (!c->computed) {
        SHA1_PadMessage(c);
        c->computed = 1;
    }
    return true;
}

// Reads the running state itself, so it gives the digest only after SHA1_Result has returned true.
// The shift goes from 28 down to 0, the highest four bits first.
void SHA1_Hex(const SHA1Context* c, char out[41]) {
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 8; ++k) out[8 * i + k] = kHex[(c->intermediateHash[i] >> (28 - 4 * k)) & 15];
    out[40] = 0;
}

// ---- base64 ---------------------------------------------------------------------------------

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12 input bits, and each character's six bits back.
struct Base64Tables {
    // Indexed by 12 bits, the high six giving the first character. The two characters are copied
    // in and out as bytes, so their order in the text does not depend on the machine's byte order.
    uint16_t pair[4096];
    int8_t value[256];
    Base64Tables() {
        for (int i = 0; i < 4096; ++i) {
            char two[2] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
            std::memcpy(&pair[i], two, 2);
        }
        // The value -1 marks bytes outside the alphabet, among them '=' and the terminator, and is
        // what makes Base64_Decode stop.
        std::memset(value, -1, sizeof value);
        for (int i = 0; i < 64; ++i) value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    }
};
const Base64Tables& Tables() {
    static const Base64Tables t;
    return t;
}
}  // namespace

// The text needs 4 characters for each 3 bytes begun, plus a terminator: 5 bytes take 8 characters
// and so 9 bytes of space. The returned length leaves out the terminator.
uint64_t Base64_Encode(const void* bytes, uint64_t count, char* text) {
    const auto* in = static_cast<const uint8_t*>(bytes);
    const Base64Tables& t = Tables();
    char* out = text;
    uint64_t whole = count / 3 * 3;
    for (uint64_t i = 0; i < whole; i += 3, out += 4) {
        // The bytes 4D 61 6E make v = 0x4D616E; its upper half 0x4D6 splits into 19 and 22, "TW",
        // and its lower half 0x16E into 5 and 46, "Fu".
        uint32_t v = static_cast<uint32_t>(in[i]) << 16 | static_cast<uint32_t>(in[i + 1]) << 8 | in[i + 2];
        std::memcpy(out, &t.pair[v >> 12], 2);
        std::memcpy(out + 2, &t.pair[v & 0xFFF], 2);
    }
    uint64_t left = count - whole;
    if (left) {
        // A single byte left over gives two characters and "==", two bytes give three and "=". The
        // byte 4D becomes 19 and 16, so "TQ==".
        uint32_t b0 = in[whole], b1 = left > 1 ? in[whole + 1] : 0;
        out[0] = kAlphabet[b0 >> 2];
        out[1] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out[2] = left > 1 ? kAlphabet[(b1 & 15) << 2] : '=';
        out[3] = '=';
        out += 4;
    }
    *out = 0;
    return static_cast<uint64_t>(out - text);
}

// The capacity includes the terminator, so at most capacity - 1 bytes are decoded and longer input
// is cut off. Decoding ends at the first character outside the alphabet, line breaks included, and
// the return value is the number of bytes written before the terminator.
uint64_t Base64_Decode(const char* text, uint64_t capacity, uint8_t* bytes) {
    if (capacity == 0) return 0;
    const int8_t* value = Tables().value;
    const auto* in = reinterpret_cast<const uint8_t*>(text);
    uint64_t room = capacity - 1, n = 0;
    // Whole groups of four valid characters while there is room for their three bytes; a
    // terminator, '=' or stray character in the group falls through to the careful path.
    while (n + 3 <= room) {
        // The terminator reads as a stray character, so no byte past it is looked at.
        int32_t a = value[in[0]];
        if (a < 0) break;
        int32_t b = value[in[1]];
        if (b < 0) break;
        int32_t c = value[in[2]];
        if (c < 0) break;
        int32_t d = value[in[3]];
        if (d < 0) break;
        uint32_t v = static_cast<uint32_t>(a) << 18 | static_cast<uint32_t>(b) << 12 | static_cast<uint32_t>(c) << 6 |
                     static_cast<uint32_t>(d);
        bytes[n] = static_cast<uint8_t>(v >> 16);
        bytes[n + 1] = static_cast<uint8_t>(v >> 8);
        bytes[n + 2] = static_cast<uint8_t>(v);
        n += 3;
        in += 4;
    }
    // The rest one character at a time: up to four indices, then their bytes, the final
    // group completed with zero characters.
    int32_t group[4];
    int k = 0;
    auto flush = [&](int count) {
        uint8_t out[3] = {static_cast<uint8_t>((group[0] << 2) | ((group[1] >> 4) & 3)),
                          static_cast<uint8_t>(((group[1] & 15) << 4) | ((group[2] >> 2) & 15)),
                          static_cast<uint8_t>((group[2] << 6) + group[3])};
        // The room test cuts a group short when the output is nearly full, so n cannot pass
        // capacity - 1.
        for (int i = 0; i < count && n < room; ++i) bytes[n++] = out[i];
    };
    // The fast loop moves in and n only after a complete group, so a group it gave up on is read
    // again here from its first character.
    for (; *in; ++in) {
        int32_t v = value[*in];
        if (v < 0) break;
        group[k++] = v;
        if (k == 4) {
            flush(3);
            k = 0;
        }
    }
    if (k) {
        // The unused places are zeroed because flush reads all four. Two characters then yield one
        // byte and three yield two, while a lone character yields none: "TQ" gives (19 << 2) | 1 =
        // 0x4D.
        for (int i = k; i < 4; ++i) group[i] = 0;
        flush(k - 1);
    }
    bytes[n] = 0;
    return n;
}
