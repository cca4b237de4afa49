// Arithmetic, logic, shifts, comparisons and conversions of the VM. Every handler checks
// its operands before it touches the stack, so an error leaves the stack as it was and the
// run can be abandoned cleanly.
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Base/NumberText.h"
#include "Files/Code/Code_PostPass.h"
#include "Files/Code/VM_Internal.h"
#include "Platform/MemoryManager.h"

namespace {

// Resolved operand kinds.
enum : uint8_t { kD = 0, kF = 1, kI = 2, kL = 3, kB = 4, kS = 6, kBad = 15 };

// One operand as read from the stack. Only the field that matches the kind is filled, the rest
// stay zero. The text pointer still belongs to the stack slot until a handler frees it or hands it
// on, so an early return on error must leave it alone.
struct Operand {
    uint8_t kind;  // resolved kind
    // One such operand is enough to make an arithmetic result be written back as a value instead
    // of a bare slot.
    bool var;      // came from a variable value
    uint32_t size; // stack bytes
    double d;
    float f;
    int32_t i;
    int64_t l;
    char* s;
    size_t n;  // the text's byte length, kUnmeasured until needed
};
// Kept apart from 0, which is a real measured length, so an empty text is not measured again.
constexpr size_t kUnmeasured = SIZE_MAX;

// The byte length of a text operand.
size_t TextLength(Operand& o) {
    // The length is stored in the operand, so code that runs after this call may read n directly.
    // A null text measures 0.
    if (o.n == kUnmeasured) o.n = o.s ? std::strlen(o.s) : 0;
    return o.n;
}

// kNone alone does not mean the operand is usable: a type with no stack size also answers kNone,
// with the kind set to kBad.
enum class ResolveError { kNone, kMalformed, kUnderflow, kType };

// Reads the operand at p of stack type t without popping it.
ResolveError Resolve(const VMContext& c, uint8_t* p, uint32_t t, Operand& o) {
    o = Operand{};
    o.size = VM_StackSize(t);
    // Left to the caller to report, because binary operators, comparisons and conversions each
    // word this error differently. Every caller that can meet kBad has to test for it before using
    // size to find the next operand.
    if (o.size == 0) {
        o.kind = kBad;
        return ResolveError::kNone;
    }
    // The bounds come first, since the tag test and the copies below read at p.
    if (!VM_Has(c, p, o.size)) return ResolveError::kUnderflow;
    switch (t) {
        case Bc::kVar: {
            if (!VM_IsTag(c, p, kTagVal)) return ResolveError::kType;
            ScriptValue v;
            std::memcpy(&v, p, sizeof v);
            o.var = true;
            // Only the low 16 bits name the kind; higher bits are ignored here.
            int32_t k = v.kind & 0xFFFF;
            if (k == VALUE_REAL) {
                o.kind = kD;
                o.d = v.val;
            } else if (k == VALUE_STRING) {
                o.kind = kS;
                o.s = v.str;
                o.n = ScriptValue_Length(&v);
            } else {
                return ResolveError::kMalformed;
            }
            return ResolveError::kNone;
        }
        case Bc::kString:
            if (!VM_IsTag(c, p, kTagStr)) return ResolveError::kType;
            o.kind = kS;
            std::memcpy(&o.s, p, sizeof(char*));
            // A bare text slot carries no length, so strlen is put off until an operator needs it.
            // A text from a value brings its length along instead.
            o.n = kUnmeasured;
            return ResolveError::kNone;
        default:
            break;
    }
    if (!VM_IsTag(c, p, kTagNum)) return ResolveError::kType;
    // The type code becomes the kind unchanged, so the kind constants above must keep the same
    // numbers as the Bc types.
    o.kind = static_cast<uint8_t>(t);
    switch (t) {
        case Bc::kDouble: std::memcpy(&o.d, p, 8); break;
        case Bc::kFloat: std::memcpy(&o.f, p, 4); break;
        case Bc::kInt:
        // All four bytes are copied for a boolean too, which is why the logic operators and
        // conversions mask it with 0xFF before testing it.
        case Bc::kBool: std::memcpy(&o.i, p, 4); break;
        case Bc::kLong: std::memcpy(&o.l, p, 8); break;
        default: break;
    }
    return ResolveError::kNone;
}

// Call this only once no error can follow, as the stack slot still holds the same pointer.
// Clearing s makes a second call harmless.
void FreeOperand(Operand& o) {
    if (o.kind == kS && o.s) MEM_FREE(o.s);
    o.s = nullptr;
}

// Narrows in three bands, since casting a double outside the float range is undefined in C++. Up
// to FLT_MAX (about 3.4e38) it casts, up to twice that it clamps, and beyond it gives infinity:
// 5e38 becomes FLT_MAX and 1e39 becomes infinity.
float ToFloat(double d) {
    if (std::isnan(d)) return NAN;
    if (d > FLT_MAX) return d == INFINITY || d > static_cast<double>(FLT_MAX) * 2 ? INFINITY : FLT_MAX;
    if (d < -FLT_MAX) return d == -INFINITY || d < -static_cast<double>(FLT_MAX) * 2 ? -INFINITY : -FLT_MAX;
    return static_cast<float>(d);
}

// 32-bit integer from a text as the C runtime's atoi does, saturating instead of
// overflowing.
int32_t TextToInt(const char* s) {
    if (!s) return 0;
    // strtoll stops at the first character that is not a digit and itself saturates at 64 bits, so
    // the two tests below are enough. "12abc" gives 12, "abc" gives 0 and "3000000000" gives
    // 2147483647.
    long long v = std::strtoll(s, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The comparisons have no case of their own and share the name in the default.
const char* HandlerName(uint32_t op) {
    switch (op) {
        case Bc::kMul: return "DoMul";
        case Bc::kDiv: return "DoDiv";
        case Bc::kRem: return "DoRem";
        case Bc::kMod: return "DoMod";
        case Bc::kAdd: return "DoAdd";
        case Bc::kSub: return "DoSub";
        case Bc::kAnd: return "DoAnd";
        case Bc::kOr: return "DoOr";
        case Bc::kXor: return "DoXor";
        case Bc::kShl: return "DoShl";
        case Bc::kShr: return "DoShr";
        case Bc::kNeg: return "DoNeg";
        case Bc::kNot: return "DoNot";
        case Bc::kConv: return "DoConv";
        default: return "DoSet";
    }
}

// Turns a failed Resolve into its message and answers false, so a handler can return null at once.
// True still leaves kBad for the caller to check.
bool ReportResolve(VMContext& c, ResolveError e, uint32_t op) {
    switch (e) {
        case ResolveError::kNone: return true;
        case ResolveError::kMalformed:
            VM_Error(&c, "%s", op == Bc::kMul ? "Variable is malformed" : "Malformed variable");
            return false;
        case ResolveError::kUnderflow:
            VM_Error(&c, "%s :: Execution Error - Stack underflow", HandlerName(op));
            return false;
        case ResolveError::kType:
            VM_Error(&c, "%s :: Execution Error - Stack malformed", HandlerName(op));
            return false;
    }
    return false;
}

void PairError(VMContext& c, uint32_t op) {
    if (op == Bc::kSub)
        VM_Error(&c, "DoSub:: Execution Error");
    else
        VM_Error(&c, "%s :: Execution Error", HandlerName(op));
}

// Floats, int64s and booleans are not numbers in this sense, so VM_DoBinary refuses them for
// arithmetic and shifts with a pair error.
bool IsNum(uint8_t k) { return k == kD || k == kI; }
double AsDouble(const Operand& o) { return o.kind == kI ? static_cast<double>(o.i) : o.d; }
// A double (or a sign-extended int) truncated to 64 bits.
int64_t AsInt64(const Operand& o) { return o.kind == kI ? static_cast<int64_t>(o.i) : Real_TruncateToInt64(o.d); }

enum class RKind { kDouble, kInt, kBool, kString };
// The kind picks the live field: i serves both ints and booleans. A text in s is owned by the
// result and passes to the stack when it is written. Initialisers that stop before n leave it 0.
struct Result {
    RKind kind;
    double d;
    int32_t i;
    char* s;
    size_t n;  // the text's byte length
};

// Writes the result so that it ends at end; answers the new top.
uint8_t* WriteResult(VMContext& c, uint8_t* end, bool asValue, const Result& r) {
    // The stack grows toward lower addresses, so placing the result against end pops the operands
    // and pushes the answer in one step. Two values replaced by one value leave the top at the old
    // sp plus kValSize.
    if (asValue) {
        uint8_t* p = end - kValSize;
        ScriptValue v{};
        if (r.kind == RKind::kString) {
            v.kind = VALUE_STRING;
            v.str = r.s;
            if (r.s) v.textInfo = ScriptValue_KnownLength(r.n);
        } else {
            v.kind = VALUE_REAL;
            // A value holds its number as a double, so an int or boolean result is widened.
            v.val = r.kind == RKind::kDouble ? r.d : static_cast<double>(r.i);
        }
        std::memcpy(p, &v, sizeof v);
        VM_TagValue(c, p);
        return p;
    }
    uint8_t* p = end - Bc::kSlot;
    // An int fills only four bytes of the slot, so clearing it first keeps remains of the operands
    // out of the rest.
    std::memset(p, 0, Bc::kSlot);
    switch (r.kind) {
        case RKind::kDouble: std::memcpy(p, &r.d, 8); VM_TagScalar(c, p); break;
        case RKind::kInt:
        case RKind::kBool: std::memcpy(p, &r.i, 4); VM_TagScalar(c, p); break;
        case RKind::kString: std::memcpy(p, &r.s, sizeof(char*)); *c.Tag(p) = kTagStr; break;
    }
    return p;
}

// Texts made by + and * have the tree executor's limit, so both executors refuse the same
// texts, and a refused or failed allocation is an error, never a write through null.
char* TooLong(VMContext& c, bool* ok) {
    // Callers must judge failure by ok and not by the null pointer, because VM_NewText may also
    // give null for an empty text while ok stays true.
    VM_Error(&c, "String too long.");
    *ok = false;
    return nullptr;
}

char* Repeat(VMContext& c, const char* text, size_t len, double count, size_t* made, bool* ok) {
    *ok = true;
    *made = 0;
    // The count loses its fraction, so 2.9 repeats twice, while 0.5 and -3 both give the empty
    // text.
    int64_t n = Real_TruncateToInt64(count);
    // Besides answering the empty cases, this keeps len from being 0 in the division below.
    if (n <= 0 || len == 0) return VM_NewText("", 0);
    // The product is formed in 64 bits and capped, so a huge count is an error, never a
    // wrapped small allocation.
    if (static_cast<uint64_t>(n) > static_cast<uint64_t>(kMaxRepeatedString) / len) return TooLong(c, ok);
    // Dividing the limit gives the same verdict as multiplying would: with a limit of 10 and a
    // length of 3 the quotient is 3, so three copies (9 bytes) pass and four (12) are refused. The
    // total therefore fits here, with one byte more for the terminator.
    uint64_t total = static_cast<uint64_t>(n) * len;
    char* out = static_cast<char*>(MEM_ALLOC(static_cast<int64_t>(total) + 1, false));
    if (!out) return TooLong(c, ok);
    for (int64_t k = 0; k < n; ++k) std::memcpy(out + static_cast<uint64_t>(k) * len, text, len);
    out[total] = 0;
    *made = static_cast<size_t>(total);
    return out;
}

// Builds a new text and leaves both inputs with their owner, so on failure the operands are still
// intact on the stack.
char* Concat(VMContext& c, const char* a, size_t la, const char* b, size_t lb, bool* ok) {
    *ok = true;
    if (la + lb > static_cast<size_t>(kMaxRepeatedString)) return TooLong(c, ok);
    char* t = static_cast<char*>(MEM_ALLOC(static_cast<int64_t>(la + lb + 1), false));
    if (!t) return TooLong(c, ok);
    // A null text has length 0 and must not reach memcpy, which does not allow a null pointer even
    // for zero bytes.
    if (la) std::memcpy(t, a, la);
    if (lb) std::memcpy(t + la, b, lb);
    t[la + lb] = 0;
    return t;
}

int64_t Shift64(int64_t left, int64_t count, bool leftShift) {
    // C++ leaves shifts by a negative count or by 64 and more undefined, so they are answered here
    // as if every bit had been shifted out: a left shift gives 0, a right shift gives the sign, so
    // -8 becomes -1 and 8 becomes 0.
    if (count < 0 || count >= 64) return leftShift ? 0 : (left < 0 ? -1 : 0);
    // Shifting as unsigned lets bits fall off the top without signed overflow.
    if (leftShift) return static_cast<int64_t>(static_cast<uint64_t>(left) << count);
    return left >> count;
}

}  // namespace

// Copies exactly len bytes and adds the terminator, so text need not be terminated itself and is
// not read when len is 0 or less. The new block belongs to the caller and is released with
// MEM_FREE.
char* VM_NewText(const char* text, int64_t len) {
    if (len < 0) len = 0;
    char* p = static_cast<char*>(MEM_ALLOC(len + 1, false));
    // Out of memory: no text, which every reader takes as the empty one.
    if (!p) return nullptr;
    if (len > 0) std::memcpy(p, text, static_cast<size_t>(len));
    p[len] = 0;
    return p;
}

// Writes at most six significant digits, as %g does, cut to fit size with its terminator. 1234567
// first prints as 1.23457e+06 and leaves as 1.23457e+006.
void VM_FormatReal(char* out, int size, double d) {
    if (size <= 0) return;
    if (const char* special = Real_NonFiniteText(d)) {
        std::snprintf(out, static_cast<size_t>(size), "%s", special);
        return;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", d);
    // Exponents are written with at least three digits.
    char* e = std::strchr(buf, 'e');
    if (e && (e[1] == '+' || e[1] == '-')) {
        size_t digits = std::strlen(e + 2);
        if (digits < 3) {
            size_t pad = 3 - digits;
            // The digits move right to make room for the zeros, and the one extra byte carries the
            // terminator with them. For 1e+06 there are two digits, so pad is 1 and the text
            // becomes 1e+006. The ranges overlap, hence memmove.
            std::memmove(e + 2 + pad, e + 2, digits + 1);
            std::memset(e + 2, '0', pad);
        }
    }
    std::snprintf(out, static_cast<size_t>(size), "%s", buf);
}

// Takes the right operand at sp and the left one above it in memory, and answers the new top, or
// null once an error has been reported. Each case either fails before anything is freed or leaves
// its answer in res for the shared ending.
uint8_t* VM_DoBinary(VMContext& c, uint8_t* sp, uint32_t op) {
    uint32_t t1 = Bc::T1Of(c.word), t2 = Bc::T2Of(c.word);
    Operand r, l;
    if (!ReportResolve(c, Resolve(c, sp, t1, r), op)) return nullptr;
    if (r.kind == kBad) { PairError(c, op); return nullptr; }
    if (!ReportResolve(c, Resolve(c, sp + r.size, t2, l), op)) return nullptr;
    if (l.kind == kBad) { PairError(c, op); return nullptr; }
    // Just past the deeper operand, which is where the result has to end.
    uint8_t* end = sp + r.size + l.size;
    bool asValue = r.var || l.var;
    bool strings = l.kind == kS || r.kind == kS;
    // Texts are turned away here for all other operators, so the later cases only sort out which
    // numeric kinds go together. A text paired with an unsuitable partner under + or * still ends
    // in a pair error below.
    if (strings && op != Bc::kAdd && op != Bc::kMul) {
        VM_Error(&c, "%s :: Execution Engine - Cannot operate on string type", HandlerName(op));
        return nullptr;
    }
    Result res{RKind::kDouble, 0, 0, nullptr};
    bool bothInt = l.kind == kI && r.kind == kI;
    bool numeric = IsNum(l.kind) && IsNum(r.kind);
    switch (op) {
        case Bc::kAdd:
            if (l.kind == kS && r.kind == kS) {
                bool ok;
                char* t = Concat(c, l.s, TextLength(l), r.s, TextLength(r), &ok);
                if (!ok) return nullptr;
                // Both lengths were filled in by the TextLength calls just above, so they can be
                // summed without measuring again.
                res = {RKind::kString, 0, 0, t, l.n + r.n};
            } else if (bothInt) {
                res = {RKind::kInt, 0, Int_WrapAdd(l.i, r.i), nullptr};
            } else if (numeric) {
                res.d = vmc::Arith<Bc::kAdd>(AsDouble(l), AsDouble(r));
            } else {
                PairError(c, op);
                return nullptr;
            }
            break;
        case Bc::kSub:
        case Bc::kMul:
            // The count must be the left operand: 3 * "ab" gives "ababab", while "ab" * 3 matches
            // no branch and is a pair error.
            if (op == Bc::kMul && r.kind == kS && IsNum(l.kind)) {
                bool ok;
                size_t made;
                char* t = Repeat(c, r.s, TextLength(r), AsDouble(l), &made, &ok);
                if (!ok) return nullptr;
                res = {RKind::kString, 0, 0, t, made};
            } else if (bothInt) {
                res = {RKind::kInt, 0, op == Bc::kSub ? Int_WrapSub(l.i, r.i) : Int_WrapMul(l.i, r.i), nullptr};
            } else if (numeric) {
                res.d = vmc::Arith(op, AsDouble(l), AsDouble(r));
            } else {
                PairError(c, op);
                return nullptr;
            }
            break;
        case Bc::kDiv:
        case Bc::kRem:
        case Bc::kMod: {
            if (!numeric) { PairError(c, op); return nullptr; }
            // Tested before the int branch as well, since an integer division by 0 would be
            // undefined. Among reals 1e-11 is refused and 1e-9 is divided by.
            if (vmc::DivisorIsZero(AsDouble(r))) {
                if (op == Bc::kMod) VM_Error(&c, "DoMod :: Execution Error");
                else VM_Error(&c, "%s :: Divide by zero", HandlerName(op));
                return nullptr;
            }
            // Two ints stay whole under every divider: 7 and 2 give 3 for both kDiv and kRem, and
            // 1 for kMod. If either one is a double, kDiv gives 3.5 and kRem gives 3 as a double.
            if (bothInt) {
                int32_t q, m;
                if (l.i == INT32_MIN && r.i == -1) {
                    // The one quotient that does not fit: it wraps, and the remainder is 0.
                    q = INT32_MIN;
                    m = 0;
                } else {
                    q = l.i / r.i;
                    // The remainder takes the sign of the dividend, so -7 mod 2 is -1, as fmod
                    // gives for reals.
                    m = l.i % r.i;
                }
                res = {RKind::kInt, 0, op == Bc::kMod ? m : q, nullptr};
            } else {
                res.d = vmc::Arith(op, AsDouble(l), AsDouble(r));
            }
            break;
        }
        case Bc::kAnd:
        case Bc::kOr:
        case Bc::kXor:
            if (l.kind == kB && r.kind == kB) {
                bool a = (l.i & 0xFF) != 0, b = (r.i & 0xFF) != 0;
                bool v = op == Bc::kAnd ? (a && b) : op == Bc::kOr ? (a || b) : (a != b);
                res = {RKind::kBool, 0, v ? 1 : 0, nullptr};
            } else if (bothInt) {
                int32_t v = op == Bc::kAnd ? (l.i & r.i) : op == Bc::kOr ? (l.i | r.i) : (l.i ^ r.i);
                res = {RKind::kInt, 0, v, nullptr};
            } else if (numeric) {
                // Reals lose their fraction before the bits are combined: 6.9 and 3 under kAnd
                // become 6 & 3, which is 2, returned as a double. An int paired with a real is
                // sign-extended, so -1 keeps all 64 bits set.
                int64_t a = AsInt64(l), b = AsInt64(r);
                int64_t v = op == Bc::kAnd ? (a & b) : op == Bc::kOr ? (a | b) : (a ^ b);
                res.d = static_cast<double>(v);
            } else {
                PairError(c, op);
                return nullptr;
            }
            break;
        case Bc::kShl:
        case Bc::kShr: {
            bool leftShift = op == Bc::kShl;
            if (bothInt) {
                // For an int on the left only the low five bits of the count matter, so 33 shifts
                // by 1 and -1 shifts by 31. This also keeps the count within what C++ defines for
                // 32 bits.
                uint32_t n = static_cast<uint32_t>(r.i) & 31;
                int32_t v = leftShift ? static_cast<int32_t>(static_cast<uint32_t>(l.i) << n) : (l.i >> n);
                res = {RKind::kInt, 0, v, nullptr};
            } else if (l.kind == kI && r.kind == kD) {
                // A real count is truncated and then masked in the same way, so 33.7 shifts by 1.
                // The shift is still 32 bits wide; only the answer becomes a double.
                uint32_t n = static_cast<uint32_t>(VM_Truncate32(r.d)) & 31;
                int32_t v = leftShift ? static_cast<int32_t>(static_cast<uint32_t>(l.i) << n) : (l.i >> n);
                res.d = static_cast<double>(v);
            } else if (l.kind == kD && IsNum(r.kind)) {
                // A real on the left shifts in 64 bits and its count is not masked: 1.0 shifted
                // left by 33 gives 8589934592, where the int 1 gives 2.
                res.d = static_cast<double>(Shift64(Real_TruncateToInt64(l.d), AsInt64(r), leftShift));
            } else {
                PairError(c, op);
                return nullptr;
            }
            break;
        }
        default:
            PairError(c, op);
            return nullptr;
    }
    // Released only now, when the result no longer needs them: joined and repeated texts are fresh
    // copies. This must also come after the last possible error, or the stack would keep pointers
    // to freed texts.
    FreeOperand(r);
    FreeOperand(l);
    return WriteResult(c, end, asValue, res);
}

// Works in place: size, tag and type stay as they were, so the top does not move.
uint8_t* VM_DoNeg(VMContext& c, uint8_t* sp) {
    uint32_t t = Bc::T1Of(c.word);
    if (t > Bc::kString) return sp;
    Operand o;
    if (!ReportResolve(c, Resolve(c, sp, t, o), Bc::kNeg)) return nullptr;
    // Booleans are refused together with texts, under the same message.
    if (o.kind == kS || o.kind == kB) {
        VM_Error(&c, "DoNeg :: Execution Engine - Cannot operate on string type");
        return nullptr;
    }
    switch (t) {
        case Bc::kDouble: o.d = -o.d; std::memcpy(sp, &o.d, 8); break;
        case Bc::kFloat: o.f = -o.f; std::memcpy(sp, &o.f, 4); break;
        // The smallest int has no positive counterpart, and wrapping turns it into itself.
        case Bc::kInt: o.i = Int_WrapSub(0, o.i); std::memcpy(sp, &o.i, 4); break;
        case Bc::kLong: o.l = Int64_WrapSub(0, o.l); std::memcpy(sp, &o.l, 8); break;
        case Bc::kVar: {
            double d = -o.d;
            // Only the number inside the value is replaced, so its kind and tag remain valid.
            std::memcpy(sp + offsetof(ScriptValue, val), &d, 8);
            break;
        }
        default: break;
    }
    return sp;
}

// Inverts in place, logically for a boolean and bit by bit for numbers, after dropping any
// fraction: 5.7 becomes 5 and then -6.
uint8_t* VM_DoNot(VMContext& c, uint8_t* sp) {
    uint32_t t = Bc::T1Of(c.word);
    if (t > Bc::kString) return sp;
    Operand o;
    if (!ReportResolve(c, Resolve(c, sp, t, o), Bc::kNot)) return nullptr;
    if (o.kind == kS) {
        VM_Error(&c, "DoNot :: Execution Engine - Cannot operate on string type");
        return nullptr;
    }
    switch (t) {
        // Writing the whole int back also clears whatever the upper three bytes held.
        case Bc::kBool: o.i = (o.i & 0xFF) ? 0 : 1; std::memcpy(sp, &o.i, 4); break;
        case Bc::kInt: o.i = ~o.i; std::memcpy(sp, &o.i, 4); break;
        case Bc::kLong: o.l = ~o.l; std::memcpy(sp, &o.l, 8); break;
        case Bc::kDouble: o.d = static_cast<double>(~Real_TruncateToInt64(o.d)); std::memcpy(sp, &o.d, 8); break;
        // A float goes through 32 bits where a double goes through 64, so a float out of int range
        // is first taken as -2147483648.
        case Bc::kFloat: o.f = static_cast<float>(~VM_Truncate32(o.f)); std::memcpy(sp, &o.f, 4); break;
        case Bc::kVar: {
            double d = static_cast<double>(~Real_TruncateToInt64(o.d));
            std::memcpy(sp + offsetof(ScriptValue, val), &d, 8);
            break;
        }
        default: break;
    }
    return sp;
}

namespace {
// The (left, right) pairs a comparison knows, texts apart: reals against reals, ints and
// int64s; ints against reals and booleans; booleans against ints and booleans.
bool ComparablePair(uint8_t l, uint8_t r) {
    // The order of the pair matters: an int64 is known only on the right of a real. Kinds without
    // a case, floats among them, are refused on the left.
    switch (l) {
        case kD: return r == kD || r == kI || r == kL;
        case kI: return r == kD || r == kI || r == kB;
        case kB: return r == kI || r == kB;
        default: return false;
    }
}
}  // namespace

// Compares left with right and always leaves a boolean slot, even when both operands were values.
// The operands lie as in VM_DoBinary, the right one on top.
uint8_t* VM_DoSet(VMContext& c, uint8_t* sp, uint32_t op) {
    uint32_t t1 = Bc::T1Of(c.word), t2 = Bc::T2Of(c.word);
    Operand r, l;
    if (!ReportResolve(c, Resolve(c, sp, t1, r), op)) return nullptr;
    if (r.kind == kBad) { VM_Error(&c, "DoSet :: Invalid comparison type"); return nullptr; }
    if (!ReportResolve(c, Resolve(c, sp + r.size, t2, l), op)) return nullptr;
    if (l.kind == kBad) { VM_Error(&c, "DoSet :: Invalid comparison type"); return nullptr; }
    uint8_t* end = sp + r.size + l.size;
    bool v = false;
    if (l.kind == kS && r.kind == kS) {
        // A null text is the empty text, in order as in equality: whether an empty result is
        // held as null is the player's own business, never the game's.
        // memcmp compares as unsigned bytes; a text that is the start of the other is less.
        const size_t ln = TextLength(l), rn = TextLength(r);
        // With either side empty memcmp is skipped, which also keeps a null pointer away from it,
        // and the lengths alone decide.
        const int head = ln && rn ? std::memcmp(l.s, r.s, std::min(ln, rn)) : 0;
        // For "ab" against "abc" the shared part is equal, so the shorter length gives -1. The
        // operator is then applied to that sign against 0.
        const int cmp = head ? head : (ln < rn ? -1 : ln > rn ? 1 : 0);
        v = vmc::CompareExact(op, cmp, 0);
    } else if (!ComparablePair(l.kind, r.kind)) {
        VM_Error(&c, "DoSet :: Invalid comparison type");
        return nullptr;
    } else {
        auto integral = [](const Operand& o) { return o.kind == kI || o.kind == kB || o.kind == kL; };
        auto asInt = [](const Operand& o) { return o.kind == kL ? o.l : static_cast<int64_t>(o.i); };
        // Used when at least one side is not whole. 1.000001 against 1 differs by about 0.000001,
        // inside the margin of 0.00001, so the two are equal and neither is greater.
        auto asReal = [](const Operand& o) {
            switch (o.kind) {
                case kD: return o.d;
                case kF: return static_cast<double>(o.f);
                case kL: return static_cast<double>(o.l);
                default: return static_cast<double>(o.i);
            }
        };
        // Whole numbers compare exactly, reals within the margin.
        v = integral(l) && integral(r) ? vmc::CompareExact(op, asInt(l), asInt(r))
                                       : vmc::CompareWithin(op, asReal(l) - asReal(r));
    }
    // The texts have been compared by now, and the result is about to take the place of their
    // slots.
    FreeOperand(r);
    FreeOperand(l);
    return WriteResult(c, end, false, Result{RKind::kBool, 0, v ? 1 : 0, nullptr});
}

// Replaces the top of the stack with its converted form in two steps: the first switch reads the
// source into every form it may need, the second writes the one that the target type asks for.
uint8_t* VM_DoConv(VMContext& c, uint8_t* sp) {
    uint32_t from = Bc::T1Of(c.word), to = Bc::T2Of(c.word);
    Operand o;
    if (!ReportResolve(c, Resolve(c, sp, from, o), Bc::kConv)) return nullptr;
    uint32_t toSize = VM_StackSize(to);
    // A variable source converts by what it holds. Converting a type to itself is refused;
    // a variable holding a real may still become a double.
    uint32_t src = o.kind;
    if (o.kind == kBad || toSize == 0 || (from == to && from != Bc::kVar)) {
        VM_Error(&c, "DoConv :: Execution Error");
        return nullptr;
    }
    uint8_t* end = sp + o.size;
    // Source and target share their upper end, so the top moves by the difference in size, down
    // for a larger target and up for a smaller one.
    uint8_t* p = end - toSize;
    // Computed into locals first: the result may overlap the source.
    double d = 0;
    float f = 0;
    int32_t i = 0;
    int64_t l = 0;
    char* s = nullptr;
    bool isString = false;
    char buf[64];
    switch (src) {
        case kD:
            d = o.d; f = ToFloat(o.d); i = VM_Truncate32(o.d); l = Real_TruncateToInt64(o.d);
            // A real counts as true only above one half, so 0.5 and -1 are both false.
            if (to == Bc::kBool) i = o.d > 0.5;
            if (to == Bc::kString) { VM_FormatReal(buf, sizeof buf, o.d); s = VM_NewText(buf, static_cast<int64_t>(std::strlen(buf))); }
            break;
        case kF:
            // A float made double keeps only its whole part; made a value it keeps all of it.
            d = to == Bc::kDouble ? static_cast<double>(VM_Truncate32(o.f)) : static_cast<double>(o.f);
            f = o.f; i = VM_Truncate32(o.f); l = Real_TruncateToInt64(o.f);
            if (to == Bc::kBool) i = o.f > 0.5f;
            if (to == Bc::kString) { VM_FormatReal(buf, sizeof buf, static_cast<double>(o.f)); s = VM_NewText(buf, static_cast<int64_t>(std::strlen(buf))); }
            break;
        case kI:
            d = o.i; f = static_cast<float>(o.i); i = o.i; l = o.i;
            // An int is true whenever it is not 0, so -1 is true here although the real -1 is
            // false.
            if (to == Bc::kBool) i = o.i != 0;
            if (to == Bc::kString) { std::snprintf(buf, sizeof buf, "%d", o.i); s = VM_NewText(buf, static_cast<int64_t>(std::strlen(buf))); }
            break;
        case kL:
            // Made an int, an int64 keeps its low 32 bits instead of saturating: 4294967298
            // becomes 2.
            d = static_cast<double>(o.l); f = static_cast<float>(o.l); i = static_cast<int32_t>(static_cast<uint32_t>(o.l)); l = o.l;
            if (to == Bc::kBool) i = o.l != 0;
            if (to == Bc::kString) { std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(o.l)); s = VM_NewText(buf, static_cast<int64_t>(std::strlen(buf))); }
            break;
        case kB: {
            int32_t b = (o.i & 0xFF) != 0;
            d = b; f = static_cast<float>(b); i = b; l = b;
            if (to == Bc::kString) s = b ? VM_NewText("true", 4) : VM_NewText("false", 5);
            break;
        }
        case kS: {
            if (to == Bc::kVar || to == Bc::kString) {  // the text moves on; no number is read from it
                // Ownership passes from the source slot to the result, so this path must not free
                // the text.
                s = o.s;
                isString = true;
                break;
            }
            const char* t = o.s ? o.s : "";
            d = Real_FromText(t); f = ToFloat(d); i = TextToInt(t); l = TextToInt(t);
            // Only the exact text "true" makes a true boolean; "1" and "True" give false.
            if (to == Bc::kBool) i = std::strcmp(t, "true") == 0;
            // Every read of t has to come before this, as t points into the text being freed.
            FreeOperand(o);
            break;
        }
        default:
            break;
    }
    switch (to) {
        case Bc::kVar: {
            ScriptValue v{};
            if (isString) {
                v.kind = VALUE_STRING;
                v.str = s;
                // The length is known only if the text came out of a value; one from a bare text
                // slot was never measured, and textInfo stays zero.
                if (s && o.n != kUnmeasured) v.textInfo = ScriptValue_KnownLength(o.n);
            }
            else { v.kind = VALUE_REAL; v.val = src == kB ? static_cast<double>(i) : d; }
            std::memcpy(p, &v, sizeof v);
            VM_TagValue(c, p);
            return p;
        }
        case Bc::kString:
            std::memcpy(p, &s, sizeof(char*));
            *c.Tag(p) = kTagStr;
            return p;
        default:
            break;
    }
    // Clears the slot only after the source has been read into locals, since both may occupy the
    // same bytes.
    std::memset(p, 0, Bc::kSlot);
    switch (to) {
        case Bc::kDouble: std::memcpy(p, &d, 8); break;
        case Bc::kFloat: std::memcpy(p, &f, 4); break;
        case Bc::kInt:
        case Bc::kBool: std::memcpy(p, &i, 4); break;
        case Bc::kLong: std::memcpy(p, &l, 8); break;
        default: break;
    }
    VM_TagScalar(c, p);
    return p;
}
