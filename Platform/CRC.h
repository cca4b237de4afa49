// CRC-32 over the reflected polynomial 0xEDB88320, table driven. The hashes start from
// 0xFFFFFFFF and apply no final inversion, so they are the complement of the usual CRC-32; the
// ds_map keys are hashed this way, and stored data may depend on it.
#pragma once
#include <cstdint>

// Fills the table. The table is also complete before start-up, so hashing never depends on
// this having run.
void CRC_InitTable();
uint32_t CRC_HashString(const char* text);
uint32_t CRC_HashBuffer(const void* data, int32_t n);
// CRC_HashBuffer of exactly eight bytes (a real key), folded in one step.
uint32_t CRC_Hash8(const void* data);
uint32_t CRC_UpdateString(const char* text, uint32_t crc);
uint32_t CRC_UpdateBuffer(const void* data, int32_t n, uint32_t crc);
// True when every entry matches a fresh computation.
bool CRC_CheckTable();
