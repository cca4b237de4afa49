// MD5, SHA-1 and base64 on raw bytes. Words are 32-bit and sizes 64-bit throughout; which bytes
// go in and how digests are printed is up to the callers.
#pragma once
#include <cstddef>
#include <cstdint>

struct MD5Context {
    uint32_t countLow;   // bits processed, modulo 2^64
    uint32_t countHigh;
    uint32_t state[4];
    uint8_t buffer[64];  // the pending part of a block
    uint8_t digest[16];  // filled by MD5_Final
};
void MD5_Init(MD5Context* c);
void MD5_Update(MD5Context* c, const void* bytes, uint64_t count);
void MD5_Final(MD5Context* c);
void MD5_Transform(uint32_t state[4], const uint8_t block[64]);

struct SHA1Context {
    uint32_t intermediateHash[5];  // the digest words H0..H4 once computed
    uint32_t lengthLow;            // message length in bits
    uint32_t lengthHigh;
    uint8_t messageBlock[64];
    int32_t messageBlockIndex;
    int32_t computed;
    int32_t corrupted;             // input after the result, or a length past 2^64 bits
};
void SHA1_Reset(SHA1Context* c);
// Input after SHA1_Result (or to a corrupted context) marks it corrupted and is ignored.
void SHA1_Input(SHA1Context* c, const void* bytes, uint64_t count);
// False for a corrupted context; pads and finishes the first time.
bool SHA1_Result(SHA1Context* c);
void SHA1_PadMessage(SHA1Context* c);
void SHA1_ProcessMessageBlock(SHA1Context* c);
// The processor's SHA instructions are used where it has them; false keeps to the portable
// compression (which the tests check as well). Answers the previous setting.
bool SHA1_UseHardware(bool on);

// The room Base64_Encode needs for count bytes, terminator included.
inline uint64_t Base64_EncodedSize(uint64_t count) { return (count + 2) / 3 * 4 + 1; }
// Standard alphabet, the last group completed with '='; always terminated. Answers the
// characters written (without the terminator).
uint64_t Base64_Encode(const void* bytes, uint64_t count, char* text);
// Decodes up to the first '=', blank, stray character or the end of the text; writes at most
// capacity - 1 bytes and a zero after them. Answers the bytes written (without the zero).
uint64_t Base64_Decode(const char* text, uint64_t capacity, uint8_t* bytes);

// Lower-case hex of the digests: 32 and 40 digits and a terminator.
void MD5_Hex(const MD5Context* c, char out[33]);
void SHA1_Hex(const SHA1Context* c, char out[41]);
