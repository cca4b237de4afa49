/*
 * Gives a buffer its own memory-manager block, copied from the caller's bytes or zeroed.
 */
#include "Files/Code/VMBuffer.h"

#include <cstring>

#include "Platform/MemoryManager.h"

VMBuffer::VMBuffer(const void* bytes, int32_t n) {
    // A zero or negative count leaves data null and size 0.
    if (n <= 0) return;
    data = static_cast<uint8_t*>(MEM_ALLOC(n, false));
    if (bytes) std::memcpy(data, bytes, static_cast<size_t>(n));
    else std::memset(data, 0, static_cast<size_t>(n));
    size = n;
}

VMBuffer::~VMBuffer() {
    if (data) MEM_FREE(data);
}
