// A bytecode or debug-pair buffer: a size in bytes and the data. The bytecode writer of the
// generator derives from it.
#pragma once
#include <cstdint>
#include <vector>

struct VariableNode;

// What the VM keeps for one instruction that reads or writes a local: the local's node as the
// last run of the code found it (good while `stamp` names that run's locals), and, for the
// steps and tests of a local against a constant, the constant and where to go on.
struct VMSite {
    VariableNode* node = nullptr;
    uint64_t stamp = 0;  // 0: nothing kept
    double k = 0;        // the step (negative for -=) or the constant compared with
    int32_t next = 0;    // the offset after the step, or after the test when its branch is not taken
    int32_t taken = 0;   // for a test: where the branch goes
    uint32_t op = 0;     // for a test: the comparison
    bool branchIfTrue = false;
};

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
    // Whether the code can reach a local at all (a local named in an instruction, or an
    // instance taken from the stack, which may turn out to be the locals): a script whose
    // code cannot runs without a locals list of its own. Found when the code is checked.
    mutable bool usesLocals = true;
    // The VM's handler choice for the instruction at each byte offset, made when the code is checked.
    mutable std::vector<uint8_t> decoded;
    // The kept sites of the instructions that touch locals; an instruction's site, as a byte
    // offset into the table, is in the decoded bytes of its operand word (the first site, at 0,
    // never keeps anything).
    mutable std::vector<VMSite> sites;
};
