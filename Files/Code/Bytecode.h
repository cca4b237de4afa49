// The instruction word of the player's bytecode, shared by the game-file fix-ups, the
// bytecode generator, the VM, the listing and the fixture writer's assembler.
//
// A word: opcode in bits 24-31, first type in bits 16-19, second type in bits 20-23 and a
// signed 16-bit immediate in bits 0-15. Branches use bits 0-23 as a signed word offset.
// Opcode bit 0x40: an operand of VM_GetOperandSize(t1) bytes follows the word.
#pragma once
#include <cstdint>

namespace Bc {

enum Type : uint32_t {
    kDouble = 0,
    kFloat = 1,
    kInt = 2,
    kLong = 3,
    kBool = 4,
    kVar = 5,
    kString = 6,
    kImm = 15,  // .e: the word's immediate used as a 32-bit integer
};

enum Op : uint32_t {
    kConv = 0x03,
    kMul = 0x04,
    kDiv = 0x05,
    kRem = 0x06,  // the language's div
    kMod = 0x07,
    kAdd = 0x08,
    kSub = 0x09,
    kAnd = 0x0A,
    kOr = 0x0B,
    kXor = 0x0C,
    kNeg = 0x0D,
    kNot = 0x0E,
    kShl = 0x0F,
    kShr = 0x10,
    kSlt = 0x11,
    kSle = 0x12,
    kSeq = 0x13,
    kSne = 0x14,
    kSge = 0x15,
    kSgt = 0x16,
    kPop = 0x41,
    kDup = 0x82,
    kRet = 0x9D,
    kExit = 0x9E,
    kPopz = 0x9F,
    kB = 0xB7,
    kBt = 0xB8,
    kBf = 0xB9,
    kPushEnv = 0xBB,
    kPopEnv = 0xBC,
    kPush = 0xC0,
    kCall = 0xDA,
    kBreak = 0xFF,
};

constexpr uint32_t kOpHasOperand = 0x40;
constexpr uint32_t kOpOneType = 0x80;
constexpr uint32_t kOpBranchBit = 0x20;

// Words the generator emits verbatim.
constexpr uint32_t kExitWord = 0x9E020000u;
constexpr uint32_t kRetWord = 0x9D050000u;
constexpr uint32_t kPopEnvBreakWord = 0xBCF00000u;

// Variable reference (operand of push.v and pop).
constexpr uint32_t kVarIdMask = 0x1FFFFFFFu;
constexpr uint32_t kVarInstImmediate = 1u << 29;  // instance is the immediate
constexpr uint32_t kVarInstIdOffset = 1u << 30;   // add 100000 to the immediate instance
constexpr uint32_t kVarNoIndex = 1u << 31;        // no array index on the stack

constexpr inline uint32_t OpOf(uint32_t w) { return w >> 24; }
constexpr inline uint32_t T1Of(uint32_t w) { return (w >> 16) & 0xF; }
constexpr inline uint32_t T2Of(uint32_t w) { return (w >> 20) & 0xF; }
constexpr inline int32_t ImmOf(uint32_t w) { return static_cast<int16_t>(w & 0xFFFF); }
// Signed 24-bit word offset of a branch.
constexpr inline int32_t BranchOf(uint32_t w) {
    return static_cast<int32_t>((w & 0xFFFFFFu) ^ 0x800000u) - 0x800000;
}
constexpr inline bool IsBranchOp(uint32_t op) { return (op & kOpOneType) && (op & kOpBranchBit); }
constexpr inline bool HasOperand(uint32_t op) { return (op & kOpHasOperand) != 0; }

constexpr inline uint32_t OperandSize(uint32_t type) {
    switch (type & 0xF) {
        case kDouble:
        case kLong:
            return 8;
        case kFloat:
        case kInt:
        case kBool:
        case kVar:
        case kString:
            return 4;
        default:
            return 0;
    }
}

// Byte size of the instruction at word w, operand included.
constexpr inline uint32_t InstrSize(uint32_t w) {
    return 4 + (HasOperand(OpOf(w)) ? OperandSize(T1Of(w)) : 0);
}

constexpr inline uint32_t Make(uint32_t op, uint32_t t1, uint32_t t2, int32_t imm) {
    return (op << 24) | ((t2 & 0xF) << 20) | ((t1 & 0xF) << 16) | (static_cast<uint32_t>(imm) & 0xFFFF);
}
constexpr inline uint32_t MakeBranch(uint32_t op, int32_t wordOffset) {
    return (op << 24) | (static_cast<uint32_t>(wordOffset) & 0xFFFFFFu);
}

// How an opcode's word is read: a branch carries a word offset, the others one or two types.
constexpr inline bool HasOneType(uint32_t op) { return (op & kOpOneType) && !(op & kOpBranchBit); }
constexpr inline bool HasTwoTypes(uint32_t op) { return !(op & kOpOneType) && !(op & kOpBranchBit); }

// Size of a value of the given type on the VM stack. Scalars take one 8-byte slot and a
// variable value a whole ScriptValue, so a built-in can be handed the stack itself.
constexpr uint32_t kSlot = 8;

// The listing's mnemonic of an opcode, "unknown" for any other byte.
constexpr inline const char* OpName(uint32_t op) {
    switch (op) {
        case kConv: return "conv";
        case kMul: return "mul";
        case kDiv: return "div";
        case kRem: return "rem";
        case kMod: return "mod";
        case kAdd: return "add";
        case kSub: return "sub";
        case kAnd: return "and";
        case kOr: return "or";
        case kXor: return "xor";
        case kNeg: return "neg";
        case kNot: return "not";
        case kShl: return "shl";
        case kShr: return "shr";
        case kSlt: return "slt";
        case kSle: return "sle";
        case kSeq: return "seq";
        case kSne: return "sne";
        case kSge: return "sge";
        case kSgt: return "sgt";
        case kPop: return "pop";
        case kDup: return "dup";
        case kRet: return "ret";
        case kExit: return "exit";
        case kPopz: return "popz";
        case kB: return "b";
        case kBt: return "bt";
        case kBf: return "bf";
        case kPushEnv: return "pushenv";
        case kPopEnv: return "popenv";
        case kPush: return "push";
        case kCall: return "call";
        case kBreak: return "break";
        default: return "unknown";
    }
}

// The listing's suffix of a type (only the low four bits count), empty for unnamed codes.
constexpr inline const char* TypeSuffix(uint32_t type) {
    switch (type & 0xF) {
        case kDouble: return ".d";
        case kFloat: return ".f";
        case kInt: return ".i";
        case kLong: return ".l";
        case kBool: return ".b";
        case kVar: return ".v";
        case kString: return ".s";
        case kImm: return ".e";
        default: return "";
    }
}

}  // namespace Bc

inline uint32_t VM_GetOperandSize(uint32_t type) { return Bc::OperandSize(type); }
