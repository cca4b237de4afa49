// A unit of bytecode or a table of debug pairs: a byte length and the bytes. Code units are
// checked once before they first run (VM_Verify) and remember the answer.
#pragma once
#include <cstdint>

class VMBuffer {
public:
    VMBuffer() = default;
    // Takes a copy of size bytes.
    VMBuffer(const void* bytes, int32_t size);
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    int32_t size = 0;         // bytes
    uint8_t* data = nullptr;  // memory-manager block, owned
    // 0 not yet checked, 1 accepted, -1 refused. Cleared by anyone who rewrites the bytes.
    mutable int8_t verified = 0;
};
