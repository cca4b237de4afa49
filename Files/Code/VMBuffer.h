// A bytecode or debug-pair buffer: a size in bytes and the data. The bytecode writer of the
// generator derives from it.
#pragma once
#include <cstdint>
#include <vector>

class VMBuffer {
public:
    VMBuffer() = default;
    // owned: the buffer frees data (a memory-manager block) when it goes; otherwise the data
    // belongs to someone else (for example the game file's code chunk).
    VMBuffer(uint8_t* data, int32_t size, bool owned) : size(size), data(data), owned(owned) {}
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    int32_t size = 0;
    uint8_t* data = nullptr;
    bool owned = true;
    // Whether the VM has checked the code (0 not yet, 1 accepted, -1 refused); whoever
    // rewrites the bytes sets it back to 0.
    mutable int8_t verified = 0;
    // The VM's handler choice for the instruction at each byte offset, made when the code is checked.
    mutable std::vector<uint8_t> decoded;
};
