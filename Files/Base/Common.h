// Small helpers that everything leans on: number conversion, the random generator, owned
// string helpers and the modal message box.
#pragma once
#include <cstdint>
#include <string>

// Script real to integer: nearest, halves to even; NaN or out of the 32-bit range gives
// -2147483648.
int32_t Real_ToInt(double d);
// Truncation toward zero with the same out-of-range answer.
int32_t Real_Truncate(double d);
// 64-bit truncation toward zero; NaN or out of range gives INT64_MIN.
int64_t Real_TruncateToInt64(double d);
// Nearest 64-bit integer for amounts that only grow with the value (durations, sizes):
// beyond the range the nearest end of it, NaN gives 0.
int64_t Real_RoundSaturated(double d);
// A position, count or size from game code: nearest, halves to even, held within +-2^62 so that
// a huge one reads as past any end (never as the -2^31 above) and a sum of two cannot overflow;
// NaN gives 0.
int64_t Real_ToPosition(double d);
// Reads a decimal number the way the player's runtime reads text: blanks, an optional sign,
// digits with an optional point and an optional exponent. Hexadecimal, "inf" and "nan" are not
// numbers. Reads at most len bytes (no terminator needed); *used (may be null) gets the bytes
// read, 0 when no number starts there, and the answer is then 0.
double Real_FromText(const char* text, size_t len, size_t* used = nullptr);
// The same over a terminated text.
double Real_FromText(const char* text);

// Wrapping 32-bit integer arithmetic, done in unsigned types.
inline int32_t Int_WrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t Int_WrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t Int_WrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int64_t Int64_WrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline int64_t Int64_WrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }

// The player's own random generator (state x 214013 + 2531011, bits 16..30 of the state).
constexpr int kRandMax = 32767;
void Random_SetSeed(uint32_t seed);
uint32_t Random_GetSeed();
int Random_Next();  // 0 .. 32767
float Random_Real();
int32_t Random_Below(int32_t n);

// Concatenates up to ten texts onto dst (which may itself be one of them). Null and empty
// texts are skipped; with nothing to add, dst is returned untouched (null when it was null).
char* String_Chain(char* dst, const char* t1, const char* t2 = nullptr, const char* t3 = nullptr,
                   const char* t4 = nullptr, const char* t5 = nullptr, const char* t6 = nullptr,
                   const char* t7 = nullptr, const char* t8 = nullptr, const char* t9 = nullptr,
                   const char* t10 = nullptr);
char16_t* String_ToWide(const char* text);
char* String_FromWide(const char16_t* text);
int32_t String_Position(const char* needle, const char* haystack);
// Stores a copy of text without leading and trailing bytes that are <= 32 as signed bytes.
void String_AssignTrimmed(char** holder, const char* text);
// Copies text into *holder by the reuse rule (keep the block when large enough).
void String_Assign(char** holder, const char* text);

// Modal message box with the main window's caption; start-up problems and message built-ins.
void Message_Show(const char* utf8);
// The caption that Message_Show uses (set by the window code).
void Message_SetCaptionSource(const char* (*caption)());
