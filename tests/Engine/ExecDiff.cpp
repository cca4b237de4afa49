/*
 * Random script programs are written here, packed into one game and played by the real player once
 * per execution mode, and the printed lines are compared. Generate builds a program from a seed:
 * the helper scripts first, then a main script that may call them. Every expression carries bounds
 * on its value, which the generator uses to keep the text where the executors are meant to agree.
 * CheckPrograms drives the rest: PackGame writes the game, Play runs it and sorts its output into
 * lines and traces, and Difference finds the first mismatch, whose program is then shown with its
 * source.
 */
#include "tests/Engine/ExecDiff.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "writer/GameChunksWriter.h"
#include "writer/GameWriter.h"
#include "writer/ObjectRoomWriter.h"

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace execdiff {

namespace {

// ---- randomness that is the same on every machine ------------------------------------------
struct Rng {
    // The state moves on by a fixed odd step, and Next mixes a copy of it. Unsigned arithmetic
    // wraps at 64 bits by definition, whereas the standard library's distributions may give
    // different numbers from one implementation to another.
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    uint64_t Next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Both ends are included: Int(0, 9) takes the remainder by 10. hi must not be below lo, since
    // hi == lo - 1 would divide by 0.
    int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
    bool Chance(int percent) { return Int(0, 99) < percent; }
    // The list must not be empty, because an empty one would ask Int for the range 0 to -1.
    template <typename T>
    const T& Pick(const std::vector<T>& v) { return v[static_cast<size_t>(Int(0, static_cast<int>(v.size()) - 1))]; }
};

// ---- expressions ------------------------------------------------------------------------------
// An expression's text with what is known of its value: for numbers the bounds (whole numbers
// in an int expression), for texts the greatest length (in hi). vmInt: the compiler types it
// as an int or a boolean (a whole constant, a bitwise result, a comparison), so that two of
// them combine in 32-bit integer arithmetic on the VM. vmBool: it types it as a boolean (a
// truth value used as a number), which `-` and `~` treat by each executor's own rule: the VM
// refuses to negate one and complements it as a truth value, the tree executor takes 1 and 0.
struct Ex {
    // Expressions are built by position, as {text, lo, hi, vmInt, vmBool}, so the order of these
    // fields matters. Bounds may be wider than the real range, which costs at most a needless
    // wrap; bounds that are too narrow would let an overflow or a bad index through.
    std::string s;
    double lo = 0, hi = 0;
    bool vmInt = false;
    bool vmBool = false;
};

constexpr double kIntBound = 10007;  // int variables hold values within this
constexpr double kRealBound = 1e9;   // real variables
// Doubles hold whole numbers exactly up to 2^53, about 9e15, so whole-number results within this
// limit are not rounded.
constexpr double kExact = 1e12;      // no intermediate number grows beyond this
constexpr double kInt32 = 2147483647.0;
constexpr double kTextBound = 60;

// Seventeen digits bring the same double back when the text is read. A negative number gets
// parentheses so that it can follow any operator: -2.75 becomes (-2.75), and a subtraction of it
// never shows two minus signs in a row.
std::string Num(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    std::string t = b;
    return v < 0 ? "(" + t + ")" : t;
}

double Mag(const Ex& e) { return std::max(std::fabs(e.lo), std::fabs(e.hi)); }

Ex IntConst(double v) { return {Num(v), v, v, true}; }

// An int expression within [-bound + 1, bound - 1], by `mod` when it may lie outside.
Ex Wrap(const Ex& e, double bound) {
    // The test is strict, so a value that could be exactly the bound is still wrapped. The
    // remainder keeps the sign of the dividend: with bound 10007, a range of 0 to 20000 becomes 0
    // to 10006, and -5 to 20000 becomes -10006 to 10006.
    if (Mag(e) < bound) return e;
    Ex w{"((" + e.s + ") mod " + Num(bound) + ")", e.lo >= 0 ? 0 : -(bound - 1), e.hi <= 0 ? 0 : bound - 1, e.vmInt};
    return w;
}

// The same, never 0: a divisor.
Ex NonZero(const Ex& e) {
    // A range that lies wholly on one side of 0 is kept as it is. Otherwise, for example, -3 to 8
    // becomes abs(...) + 1 with the range 1 to 9.
    if (e.lo > 0 || e.hi < 0) return e;
    return {"(abs(" + e.s + ") + 1)", 1, Mag(e) + 1, false};
}

// A whole number used as a truth value. The VM takes an int as true when it is not 0 and a
// variable's value when above 0.5, the tree executor any number from 0.5: they agree on a
// number that is no int or never below 0.
Ex Truth(const Ex& e) {
    if (!e.vmInt || e.lo >= 0) return e;
    return {"abs(" + e.s + ")", 0, Mag(e), false};
}

// A variable the code may read, and whether it may write it.
struct Var {
    std::string name;
    // Arrays use a fourth kind, 'x', which PickVar is never asked for, so an array name cannot
    // turn up as a plain value. The code that wants an array looks it up by name.
    char kind;  // 'i' whole number, 'r' real, 's' text
    bool writable;
    double lo = -kIntBound + 1, hi = kIntBound - 1;  // a counter's bounds
};

// Where code is being generated.
struct Ctx {
    // A nested block gets its own copy of the context, so the variables, counters and permissions
    // changed for it do not leak into the code that follows. Only the budget is charged back, by
    // hand.
    std::vector<Var> vars;
    std::vector<std::string> counters;  // loop counters not in use yet
    bool breakOk = false, continueOk = false;
    bool inWith = false;      // no break, continue or exit
    bool orderFree = false;   // inside `with` over several instances: the visits' order must not show
    bool scriptCalls = true;  // may call the program's scripts
    bool prints = true;
    bool withOk = true;
    int depth = 0;
    // It caps the size of nested blocks and does not end the current one. It may reach 0 or less,
    // and Block still writes one statement then.
    int budget = 0;  // statements left to write
};

class Generator {
public:
    // One generator makes one program: Make adds to callables_ and scripts_ without clearing them.
    explicit Generator(uint64_t seed) : rng_(seed), seed_(seed) {}
    Program Make();

private:
    // One game holds the scripts of many programs, so the seed in the name keeps them apart, as in
    // x7_f0 and x8_f0.
    std::string Name(const std::string& n) const { return "x" + std::to_string(seed_) + "_" + n; }

    Ex Int(Ctx& c, int depth);
    Ex IntLeaf(Ctx& c);
    Ex Real(Ctx& c, int depth);
    Ex Text(Ctx& c, int depth);
    Ex Bool(Ctx& c, int depth);
    Ex Index(Ctx& c, int n);
    // For operators that work on 32-bit ints: a range reaching beyond 1e9 is cut to within 65535,
    // so both operands fit an int with room to spare.
    Ex Int32(Ctx& c, int depth) {
        Ex e = Int(c, depth);
        return Mag(e) > 1e9 ? Wrap(e, 65536) : e;
    }
    Ex CallScript(Ctx& c);
    const Var* PickVar(const Ctx& c, char kind, bool write);

    std::string Statement(Ctx& c);
    std::string Block(Ctx& c, int n);
    std::string Assign(Ctx& c);
    std::string Loop(Ctx& c);
    std::string Switch(Ctx& c);
    std::string With(Ctx& c);
    std::string Print(Ctx& c);
    std::string Indent(const Ctx& c) const { return std::string(static_cast<size_t>(2 * c.depth + 2), ' '); }

    void PureScripts();
    void PlainScripts();

    Rng rng_;
    uint64_t seed_;
    // The program's scripts: arithmetic-only ones (pure) with the bound of their result for
    // arguments within kPureArg, and plain ones taking whole numbers within kIntBound.
    struct Callable {
        std::string name;
        int args;
        // Results are taken to lie within -bound and bound; CallScript hands this range on to the
        // expression around the call.
        double bound;
        bool pure;
    };
    std::vector<Callable> callables_;
    std::vector<Script> scripts_;
    static constexpr double kPureArg = 20;
};

// ---- leaves and operators --------------------------------------------------------------------

const Var* Generator::PickVar(const Ctx& c, char kind, bool write) {
    // The result points into c.vars and is good only while that list is unchanged. Null means that
    // no variable of the kind exists, or none that may be written, and the callers then choose
    // something else.
    std::vector<const Var*> found;
    for (const Var& v : c.vars)
        if (v.kind == kind && (!write || v.writable)) found.push_back(&v);
    if (found.empty()) return nullptr;
    return found[static_cast<size_t>(rng_.Int(0, static_cast<int>(found.size()) - 1))];
}

// An array index within [0, n).
Ex Generator::Index(Ctx& c, int n) {
    if (rng_.Chance(40)) return IntConst(rng_.Int(0, n - 1));
    Ex e = Int(c, 1);
    // An expression already inside the array is used bare, such as a counter running from 0 to 7
    // on eight elements. Anything else is made non-negative before the remainder: for -5 to 9 and
    // n = 8 the text is (abs(e) mod 8), with the range 0 to 7.
    if (e.lo >= 0 && e.hi < n) return e;
    Ex a = e.lo >= 0 ? e : Ex{"abs(" + e.s + ")", 0, Mag(e), false};
    return {"(" + a.s + " mod " + std::to_string(n) + ")", 0, static_cast<double>(n - 1), a.vmInt};
}

Ex Generator::IntLeaf(Ctx& c) {
    switch (rng_.Int(0, 9)) {
        case 0:
        case 1:
            return IntConst(rng_.Chance(85) ? rng_.Int(-20, 20) : rng_.Int(-40000, 40000));
        case 2:
            // An element of the arrays the context has.
            for (const Var& v : c.vars)
                if ((v.name == "arr" || v.name == "global.garr") && rng_.Chance(60)) {
                    Ex i = Index(c, 8);
                    // This range is true because Make fills the arrays with small numbers and
                    // Assign brings each element back under kIntBound after changing it.
                    return {v.name + "[" + i.s + "]", -kIntBound + 1, kIntBound - 1, false};
                }
            [[fallthrough]];
        case 3:
            for (const Var& v : c.vars)
                if (v.name == "grid" && rng_.Chance(50)) {
                    Ex i = Index(c, 4), j = Index(c, 4);
                    return {"grid[" + i.s + ", " + j.s + "]", -kIntBound + 1, kIntBound - 1, false};
                }
            [[fallthrough]];
        default: {
            // Arrays that are absent or not chosen end up here too, through the fall-through. A
            // variable brings its own bounds, which for a loop counter are far narrower than the
            // usual ones.
            const Var* v = PickVar(c, 'i', false);
            if (!v) return IntConst(rng_.Int(-9, 9));
            return {v->name, v->lo, v->hi, false};
        }
    }
}

Ex Generator::Int(Ctx& c, int depth) {
    // A leaf may come early at any level, so trees vary in shape, and at depth 0 it is certain.
    if (depth <= 0 || rng_.Chance(25)) return IntLeaf(c);
    switch (rng_.Int(0, 15)) {
        case 0:
        case 1:
        case 2: {  // + - *
            Ex a = Int(c, depth - 1), b = Int(c, depth - 1);
            const int op = rng_.Int(0, 2);
            double lo, hi;
            if (op == 0) lo = a.lo + b.lo, hi = a.hi + b.hi;
            else if (op == 1) lo = a.lo - b.hi, hi = a.hi - b.lo;
            else {
                // The extremes of a product lie at the corners of the two ranges: for -3 to 2
                // times 4 to 5 the corners are -12, -15, 8 and 10, so the result runs from -15 to
                // 10.
                const double p[] = {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi};
                lo = *std::min_element(p, p + 4), hi = *std::max_element(p, p + 4);
            }
            const bool vmInt = a.vmInt && b.vmInt;
            // A result that may be too large is given up for its left operand held below 1000.
            // Taking the remainder of the whole would come too late, since the operation inside
            // would already have overflowed.
            Ex r{"(" + a.s + (op == 0 ? " + " : op == 1 ? " - " : " * ") + b.s + ")", lo, hi, vmInt};
            // Int arithmetic on the VM wraps at 32 bits where the tree executor's reals do not.
            if ((vmInt && Mag(r) > kInt32) || Mag(r) > kExact) return Wrap(a, 1000);
            return r;
        }
        case 3: {  // div and mod by a divisor that is never 0
            Ex a = Int32(c, depth - 1);
            // The divisor is at least 1 in size, so a quotient is never larger than the dividend.
            // A remainder has the dividend's sign and is no larger than either operand, which
            // gives the bounds below.
            Ex b = NonZero(Int32(c, depth - 1));
            if (rng_.Chance(50)) return {"(" + a.s + " div " + b.s + ")", -Mag(a), Mag(a), a.vmInt && b.vmInt};
            return {"(" + a.s + " mod " + b.s + ")", a.lo >= 0 ? 0 : -std::min(Mag(a), Mag(b)),
                    a.hi <= 0 ? 0 : std::min(Mag(a), Mag(b)), a.vmInt && b.vmInt};
        }
        case 4:
        case 5: {  // & | ^ on 32-bit ints
            Ex a = Int32(c, depth - 1), b = Int32(c, depth - 1);
            const int op = rng_.Int(0, 2);
            // m becomes the smallest power of two above both magnitudes. For operands within 20
            // and 100 it is 128, and no bitwise result can leave -128 to 127.
            double m = 1;
            while (m <= std::max(Mag(a), Mag(b))) m *= 2;
            double lo = -m, hi = m - 1;
            // An `&` with an operand that is never negative cannot be negative either, nor exceed
            // that operand: 0 to 20 with -100 to 100 gives 0 to 20. The line below covers `|` and
            // `^`, which stay non-negative only if both operands are.
            if (op == 0 && (a.lo >= 0 || b.lo >= 0)) lo = 0, hi = std::min(a.lo >= 0 ? a.hi : m, b.lo >= 0 ? b.hi : m);
            if (op != 0 && a.lo >= 0 && b.lo >= 0) lo = 0;
            return {"(" + a.s + (op == 0 ? " & " : op == 1 ? " | " : " ^ ") + b.s + ")", lo, hi, true};
        }
        case 6: {  // shifts by a constant count
            // The operand is held below 1024 and the count to 12, so a left shift reaches at most
            // 1023 * 4096 = 4190208, well inside 32 bits. A right shift rounds down, hence the
            // floor: -5 >> 1 is -3.
            Ex a = Wrap(Int(c, depth - 1), 1024);
            const int k = rng_.Int(0, 12);
            if (rng_.Chance(50)) return {"(" + a.s + " << " + std::to_string(k) + ")", a.lo * (1 << k), a.hi * (1 << k), true};
            return {"(" + a.s + " >> " + std::to_string(k) + ")", std::floor(a.lo / (1 << k)), std::floor(a.hi / (1 << k)), true};
        }
        case 7: {  // - ~, of a number that is no boolean on the VM
            Ex a = Int32(c, depth - 1);
            while (a.vmBool) a = Int32(c, depth - 1);
            if (rng_.Chance(50)) return {"(-" + a.s + ")", -a.hi, -a.lo, a.vmInt};
            // Complement is -a - 1, so the ends of the range change places: -3 to 8 becomes -9 to
            // 2.
            return {"(~" + a.s + ")", -a.hi - 1, -a.lo - 1, true};
        }
        case 8: {  // a truth value as a number
            Ex b = Bool(c, depth - 1);
            // Here alone vmBool is set; case 7 reads it and draws again until it has an operand
            // that is not a bare truth value.
            return {"(" + b.s + ")", 0, 1, true, true};
        }
        case 9: {  // maths built-ins
            switch (rng_.Int(0, 5)) {
                case 0: {
                    Ex r = Real(c, depth - 1);
                    const char* f[] = {"floor", "round", "ceil"};
                    // Rounding moves a number by at most 1, so one step more on each side holds
                    // for all three functions.
                    return {std::string(f[rng_.Int(0, 2)]) + "(" + r.s + ")", -Mag(r) - 1, Mag(r) + 1, false};
                }
                case 1: {
                    Ex a = Int(c, depth - 1);
                    return {"abs(" + a.s + ")", 0, Mag(a), false};
                }
                case 2: {
                    Ex a = Int(c, depth - 1);
                    return {"sign(" + a.s + ")", -1, 1, false};
                }
                case 3: {
                    Ex a = Int(c, depth - 1), b = Int(c, depth - 1);
                    return {std::string(rng_.Chance(50) ? "min(" : "max(") + a.s + ", " + b.s + ")", std::min(a.lo, b.lo),
                            std::max(a.hi, b.hi), false};
                }
                case 4: {
                    Ex a = Int(c, depth - 1);
                    return {"real(string(" + a.s + "))", a.lo, a.hi, false};
                }
                default: {
                    // The lower limit is at most 0 and the upper at least 1, so the two can never
                    // cross.
                    Ex a = Int(c, depth - 1), lo = IntConst(rng_.Int(-30, 0)), hi = IntConst(rng_.Int(1, 30));
                    return {"clamp(" + a.s + ", " + lo.s + ", " + hi.s + ")", lo.lo, hi.hi, false};
                }
            }
        }
        case 10: {  // measures of texts
            Ex t = Text(c, depth - 1);
            switch (rng_.Int(0, 3)) {
                // In a text expression hi is the greatest length, and it bounds these measures as
                // well: neither a position nor a count of matches exceeds it.
                case 0: return {"string_length(" + t.s + ")", 0, t.hi, false};
                case 1: {
                    Ex n = Text(c, 0);
                    return {"string_pos(" + n.s + ", " + t.s + ")", 0, t.hi, false};
                }
                case 2: {
                    Ex n = Text(c, 0);
                    return {"string_count(" + n.s + ", " + t.s + ")", 0, t.hi, false};
                }
                default: return {"ord(string_char_at(" + t.s + ", 1))", 0, 127, false};
            }
        }
        case 11:
            if (c.scriptCalls && !callables_.empty()) return CallScript(c);
            [[fallthrough]];
        default:
            return IntLeaf(c);
    }
}

// A call of one of the program's scripts, with arguments in the range it takes.
Ex Generator::CallScript(Ctx& c) {
    const Callable& f = callables_[static_cast<size_t>(rng_.Int(0, static_cast<int>(callables_.size()) - 1))];
    std::string call = f.name + "(";
    for (int i = 0; i < f.args; ++i) {
        Ex a = Int(c, 1);
        // Wrap keeps a value strictly below its bound, so the extra 1 lets a pure script's
        // argument reach kPureArg itself, -20 to 20. Outside that range the bound recorded for the
        // script would no longer hold.
        a = Wrap(a, f.pure ? kPureArg + 1 : kIntBound);
        call += (i ? ", " : "") + a.s;
    }
    return {call + ")", -f.bound, f.bound, false};
}

Ex Generator::Real(Ctx& c, int depth) {
    if (depth <= 0 || rng_.Chance(20)) {
        switch (rng_.Int(0, 3)) {
            case 0: {
                const double k[] = {0.5, 0.25, 1.5, -2.75, 0.1, 3.125, -0.375, 1e-3, 12.5};
                const double v = k[rng_.Int(0, 8)];
                return {Num(v), -std::fabs(v), std::fabs(v), false};
            }
            case 1:
                // Without a real variable in reach, the case goes on to a whole number, which is a
                // valid real expression too.
                if (const Var* v = PickVar(c, 'r', false)) return {v->name, -kRealBound, kRealBound, false};
                [[fallthrough]];
            default: {
                Ex i = Int(c, depth);
                return {i.s, -Mag(i), Mag(i), i.vmInt};
            }
        }
    }
    Ex r;
    switch (rng_.Int(0, 7)) {
        case 0:
        case 1: {
            Ex a = Real(c, depth - 1), b = Real(c, depth - 1);
            const int op = rng_.Int(0, 2);
            const double m = op == 2 ? Mag(a) * Mag(b) : Mag(a) + Mag(b);
            r = {"(" + a.s + (op == 0 ? " + " : op == 1 ? " - " : " * ") + b.s + ")", -m, m, a.vmInt && b.vmInt};
            // Two operands that are ints on the VM would be combined in 32 bits, so a result that
            // might not fit is replaced by the left operand.
            if (r.vmInt && m > kInt32) return a;
            break;
        }
        case 2: {  // a quotient: a whole divisor that is never 0, and never int by int
            Ex a = Real(c, depth - 1);
            Ex b = NonZero(Int32(c, depth - 1));
            // Swapping the divisor for 2.5 makes one side a real. Either divisor is at least 1 in
            // size, so the quotient stays within the dividend's bounds.
            if (a.vmInt && b.vmInt) b = {"2.5", 2.5, 2.5, false};
            r = {"(" + a.s + " / " + b.s + ")", -Mag(a), Mag(a), false};
            break;
        }
        case 3: {
            Ex a = Real(c, depth - 1);
            r = {std::string(rng_.Chance(50) ? "sin(" : "cos(") + a.s + ")", -1, 1, false};
            break;
        }
        case 4: {
            Ex a = Real(c, depth - 1);
            r = {"sqrt(abs(" + a.s + "))", 0, std::sqrt(Mag(a)), false};
            break;
        }
        case 5: {
            Ex a = Real(c, depth - 1), b = Real(c, depth - 1);
            const double m = std::max(Mag(a), Mag(b));
            r = {"lerp(" + a.s + ", " + b.s + ", 0.25)", -m, m, false};
            break;
        }
        case 6: {
            Ex a = Real(c, depth - 1);
            r = {"abs(" + a.s + ")", 0, Mag(a), false};
            break;
        }
        default: {
            Ex a = Int(c, depth - 1), b = Int(c, depth - 1);
            const double m = Mag(a) + Mag(b);
            // A distance is never more than the sum of its two legs: for 3 and 4 it is 5, within
            // the bound of 7.
            r = {"point_distance(0, 0, " + a.s + ", " + b.s + ")", 0, m, false};
            break;
        }
    }
    // The clamp stands outside the expression just built, so this one may pass kExact once, but
    // nothing built on top of it starts from more than 1e6.
    if (Mag(r) > kExact) return {"clamp(" + r.s + ", -1000000, 1000000)", -1e6, 1e6, false};
    return r;
}

Ex Generator::Text(Ctx& c, int depth) {
    // The list mixes empty, repeated, spaced and numeric texts, so that searches find no match,
    // one or several, and the letter and digit filters have something to keep and something to
    // drop.
    static const std::vector<std::string> kWords = {"", "a", "ab", "abc", "b", "cab", "xyz", "A b", "aaa", "0", "12", "q r"};
    if (depth <= 0 || rng_.Chance(30)) {
        if (rng_.Chance(50))
            if (const Var* v = PickVar(c, 's', false)) return {v->name, 0, kTextBound, false};
        const std::string& w = rng_.Pick(kWords);
        return {"\"" + w + "\"", 0, static_cast<double>(w.size()), false};
    }
    Ex r;
    switch (rng_.Int(0, 11)) {
        case 0:
        case 1: {
            Ex a = Text(c, depth - 1), b = Text(c, depth - 1);
            r = {"(" + a.s + " + " + b.s + ")", 0, a.hi + b.hi, false};
            break;
        }
        case 2: {
            Ex i = Int(c, depth - 1);
            // A whole number up to kExact has at most 13 digits and a sign, which fits in 16.
            r = {"string(" + i.s + ")", 0, 16, false};
            break;
        }
        case 3: {
            Ex x = Real(c, depth - 1);
            r = {"string(" + x.s + ")", 0, 24, false};
            break;
        }
        case 4: {
            Ex a = Text(c, depth - 1);
            r = {std::string(rng_.Chance(50) ? "string_upper(" : "string_lower(") + a.s + ")", 0, a.hi, false};
            break;
        }
        case 5: {
            Ex a = Text(c, depth - 1);
            // Positions and lengths run from -11 to 11, so the calls also get 0, negative numbers
            // and places past the end of the text, and the executors have to treat those alike.
            Ex i = Wrap(Int(c, 1), 12), n = Wrap(Int(c, 1), 12);
            r = {std::string(rng_.Chance(50) ? "string_copy(" : "string_delete(") + a.s + ", " + i.s + ", " + n.s + ")", 0, a.hi,
                 false};
            break;
        }
        case 6: {
            Ex a = Text(c, depth - 1), b = Text(c, 0);
            Ex i = Wrap(Int(c, 1), 12);
            r = {"string_insert(" + b.s + ", " + a.s + ", " + i.s + ")", 0, a.hi + b.hi, false};
            break;
        }
        case 7: {
            // Each match is at least one character long and gives way to at most b.hi characters,
            // so the length grows by that factor at most: "aaa" with a replacement of three
            // becomes nine. An empty replacement only shortens the text, hence the factor of at
            // least 1 below.
            Ex a = Text(c, depth - 1), b = Text(c, 0);
            static const std::vector<std::string> kFind = {"a", "b", "ab", "x", " "};
            r = {std::string(rng_.Chance(50) ? "string_replace_all(" : "string_replace(") + a.s + ", \"" + rng_.Pick(kFind) +
                     "\", " + b.s + ")",
                 0, a.hi * std::max(1.0, b.hi), false};
            break;
        }
        case 8: {
            Ex a = Text(c, depth - 1);
            Ex n = Wrap(Int(c, 1), 4);
            // The count lies within -3 and 3, so three copies are the most. The second form writes
            // the repetition as a number times a text and needs abs, as the count may be negative.
            if (rng_.Chance(50)) r = {"string_repeat(" + a.s + ", " + n.s + ")", 0, a.hi * 3, false};
            else r = {"(" + Ex{"abs(" + n.s + ")"}.s + " * " + a.s + ")", 0, a.hi * 3, false};
            break;
        }
        case 9: {
            // The offset is 0 to 25, which gives the capital letters A to Z.
            Ex i = Wrap(Int(c, 1), 26);
            r = {"chr(65 + abs(" + i.s + "))", 0, 1, false};
            break;
        }
        case 10: {
            Ex a = Text(c, depth - 1);
            const char* f[] = {"string_letters(", "string_digits(", "string_lettersdigits("};
            r = {std::string(f[rng_.Int(0, 2)]) + a.s + ")", 0, a.hi, false};
            break;
        }
        default: {
            Ex a = Text(c, depth - 1);
            Ex i = Wrap(Int(c, 1), 12);
            r = {"string_char_at(" + a.s + ", " + i.s + ")", 0, 1, false};
            break;
        }
    }
    // Lengths would otherwise multiply from level to level. Two variables of up to 60 characters
    // joined have a bound of 120, so the text is cut to its first 40.
    if (r.hi > kTextBound) return {"string_copy(" + r.s + ", 1, 40)", 0, 40, false};
    return r;
}

Ex Generator::Bool(Ctx& c, int depth) {
    static const char* kCmp[] = {" < ", " <= ", " == ", " != ", " >= ", " > "};
    // At depth 0 just the comparison of whole numbers is left, and its operands are then leaves,
    // which ends the recursion.
    switch (depth <= 0 ? rng_.Int(0, 1) : rng_.Int(0, 5)) {
        case 0:
        case 1:
        case 2: {
            Ex a = Int(c, depth - 1), b = Int(c, depth - 1);
            return {"(" + a.s + kCmp[rng_.Int(0, 5)] + b.s + ")", 0, 1, true};
        }
        case 3: {
            Ex a = Text(c, depth - 1), b = Text(c, depth - 1);
            return {"(" + a.s + kCmp[rng_.Int(0, 5)] + b.s + ")", 0, 1, true};
        }
        case 4: {
            // The left side is a real truth value; the right may be a number, which goes through
            // Truth first so that both executors read it alike.
            Ex a = Bool(c, depth - 1), b = rng_.Chance(70) ? Bool(c, depth - 1) : Truth(Int(c, depth - 1));
            const char* op[] = {" && ", " || ", " ^^ "};
            return {"(" + a.s + op[rng_.Int(0, 2)] + b.s + ")", 0, 1, true};
        }
        default: {
            Ex a = rng_.Chance(50) ? Bool(c, depth - 1) : Truth(Int(c, depth - 1));
            return {"(!" + a.s + ")", 0, 1, true};
        }
    }
}

// ---- statements -------------------------------------------------------------------------------

std::string Generator::Print(Ctx& c) {
    switch (rng_.Int(0, 4)) {
        case 0: return "show_debug_message(string(" + Int(c, 3).s + "));";
        // A number printed as a real is added to 0 first: the VM's `mod` (fmod) and its int
        // arithmetic give 0 where the tree executor gives -0, and the reverse, which such a
        // print shows.
        case 1: return "show_debug_message(string_format(" + Real(c, 3).s + " + 0, 0, 6));";
        case 2: return "show_debug_message(" + Real(c, 2).s + " + 0);";
        case 3: return "show_debug_message(" + Text(c, 3).s + ");";
        default: return "show_debug_message(\"b \" + string(" + Bool(c, 3).s + "));";
    }
}

std::string Generator::Assign(Ctx& c) {
    // Whole numbers come up three times out of five. A kind with no writable variable here falls
    // back to 'i', as reals do inside `with`, where no real may be written unless it is a local or
    // a global.
    char kind = "iiirs"[rng_.Int(0, 4)];
    if (!PickVar(c, kind, true)) kind = 'i';
    // The value of a compound assignment calls no script: a script may write the target, which
    // the VM reads before the value is worked out and the tree executor after.
    Ctx value = c;
    value.scriptCalls = false;
    // An element of an array (not inside `with` over several instances, whose self has none).
    if (kind == 'i' && !c.orderFree && rng_.Chance(30)) {
        for (const Var& v : c.vars)
            if (v.name == "arr" || v.name == "global.garr" || v.name == "grid") {
                // The draw is made for each array on its own, so any of them may be the target; if
                // all are passed over, a plain variable is assigned below.
                if (!rng_.Chance(50)) continue;
                std::string target = v.name == "grid" ? "grid[" + Index(c, 4).s + ", " + Index(c, 4).s + "]"
                                                      : v.name + "[" + Index(c, 8).s + "]";
                if (rng_.Chance(60)) return target + " = " + Wrap(Int(c, 3), kIntBound).s + ";";
                const std::string e = Wrap(Int(value, 2), kIntBound).s;
                // Two values within 10006 can add up to 20012, so the remainder follows in the
                // same statement list. No generated read comes between the two, and IntLeaf can go
                // on relying on the range.
                return target + " += " + e + "; " + target + " = " + target + " mod " + Num(kIntBound) + ";";
            }
    }
    const Var* v = PickVar(c, kind, true);
    // Nothing writable is left, so the statement prints, or where prints are barred adds to the
    // one global that does not show the order of visits.
    if (!v) return c.prints ? Print(c) : "global.wsum += 1;";
    if (kind == 'i') {
        switch (rng_.Int(0, 5)) {
            case 0:
            case 1:
            case 2: return v->name + " = " + Wrap(Int(c, 3), kIntBound).s + ";";
            case 3: {
                const char* op[] = {" += ", " -= "};
                return v->name + op[rng_.Int(0, 1)] + Wrap(Int(value, 2), kIntBound).s + "; " + v->name + " = " + v->name +
                       " mod " + Num(kIntBound) + ";";
            }
            case 4:
                // The factor is at most 29, so the product reaches 10006 * 29 = 290174 before the
                // remainder brings it back.
                return v->name + " *= " + Wrap(Int(value, 2), 30).s + "; " + v->name + " = " + v->name + " mod " + Num(kIntBound) +
                       ";";
            default: {
                const char* op[] = {" |= ", " &= ", " ^= "};
                return v->name + op[rng_.Int(0, 2)] + Wrap(Int(value, 2), kIntBound).s + "; " + v->name + " = " + v->name +
                       " mod " + Num(kIntBound) + ";";
            }
        }
    }
    if (kind == 'r') {
        auto bounded = [&](const Ex& e) {
            return Mag(e) < kRealBound ? e.s : "clamp(" + e.s + ", -1000000000, 1000000000)";
        };
        switch (rng_.Int(0, 3)) {
            case 0:
            case 1: return v->name + " = " + bounded(Real(c, 3)) + ";";
            case 2: {
                const char* op[] = {" += ", " -= ", " *= "};
                const int o = rng_.Int(0, 2);
                // A factor within 4 keeps the product of a real variable within 4e9 until the
                // clamp that follows.
                Ex e = o == 2 ? Ex{Wrap(Int(value, 1), 5).s, -4, 4} : Real(value, 2);
                return v->name + op[o] + bounded(e) + "; " + v->name + " = clamp(" + v->name + ", -1000000000, 1000000000);";
            }
            // The divisor is at least 1 in size, so the variable cannot grow and needs no clamp.
            default: return v->name + " /= " + NonZero(Int32(value, 2)).s + ";";
        }
    }
    if (rng_.Chance(70)) return v->name + " = " + Text(c, 3).s + ";";
    // Appending could lengthen the variable on every pass of a loop; the cut to 40 keeps it under
    // kTextBound, which Text assumes for each text variable.
    return v->name + " += " + Text(value, 1).s + "; " + v->name + " = string_copy(" + v->name + ", 1, 40);";
}

std::string Generator::Loop(Ctx& c) {
    // Every loop needs a counter of its own, and where none is free an assignment is written
    // instead.
    if (c.counters.empty()) return Assign(c);
    const std::string k = c.counters.back();
    Ctx in = c;
    // The counter leaves the free list, so that no inner loop can reset it, and enters the
    // variables as read-only, so that the body can read but not change it. Both are needed for the
    // loop to end.
    in.counters.pop_back();
    in.depth = c.depth + 1;
    in.budget = std::min(c.budget, rng_.Int(1, 4));
    const int n = rng_.Int(0, 5);
    const int start = rng_.Int(-3, 3);
    // All the counting forms stay within these ends while the body runs. With start = -2 and n = 3
    // the rising loops show -2, -1 and 0, and the falling one 1, 0 and -1.
    in.vars.push_back({k, 'i', false, static_cast<double>(std::min(start, start + n)), static_cast<double>(start + n)});
    in.breakOk = true;
    std::string s;
    switch (rng_.Int(0, 4)) {
        case 0:
        case 1: {
            in.continueOk = true;
            const bool down = rng_.Chance(30);
            if (down)
                s = "for (" + k + " = " + std::to_string(start + n) + "; " + k + " > " + std::to_string(start) + "; " + k +
                    " -= 1) {\n";
            else
                s = "for (" + k + " = " + std::to_string(start) + "; " + k + " < " + std::to_string(start + n) + "; " + k +
                    " += " + (rng_.Chance(70) ? "1" : "2") + ") {\n";
            s += Block(in, in.budget) + Indent(c) + "}";
            break;
        }
        case 2:
            // A `continue` here would skip the counter's step.
            in.continueOk = false;
            s = k + " = " + std::to_string(start) + "; while (" + k + " < " + std::to_string(start + n) + ") {\n" +
                Block(in, in.budget) + Indent(in) + k + " += 1;\n" + Indent(c) + "}";
            break;
        case 3:
            in.continueOk = false;
            // The test comes after the body, so even n = 0 runs it once, with the counter at
            // start.
            s = k + " = " + std::to_string(start) + "; do {\n" + Block(in, in.budget) + Indent(in) + k + " += 1;\n" + Indent(c) +
                "} until (" + k + " >= " + std::to_string(start + n) + ");";
            break;
        default: {
            in.continueOk = true;
            // The counter is never set here, so the body must not read it; it goes back to the
            // free list for a loop inside.
            in.vars.pop_back();  // repeat keeps its own count
            in.counters.push_back(k);
            // The count may be 0 or negative as well, from -4 to 4. It is written in the outer
            // context, as it is worked out before the body.
            Ex count = Wrap(Int(c, 1), 5);
            s = "repeat (" + count.s + ") {\n" + Block(in, in.budget) + Indent(c) + "}";
            break;
        }
    }
    // The body's share comes off the enclosing budget, since Block worked on a copy.
    c.budget -= in.budget;
    return s;
}

std::string Generator::Switch(Ctx& c) {
    Ctx in = c;
    in.depth = c.depth + 1;
    in.budget = std::min(c.budget, 3);
    // The permission for continue is inherited from outside: inside a switch it still belongs to
    // the loop around it.
    in.breakOk = true;  // a break leaves the switch alone
    std::string s;
    std::vector<std::string> labels;
    if (rng_.Chance(70)) {
        // The value lies within -4 and 4, the same nine numbers the labels are drawn from. Three
        // of them are used, so some values match no label.
        Ex e = Wrap(Int(c, 2), 5);
        s = "switch (" + e.s + ") {\n";
        std::vector<int> ks = {-4, -3, -2, -1, 0, 1, 2, 3, 4};
        for (int i = 0; i < 3; ++i) {
            const size_t at = static_cast<size_t>(rng_.Int(0, static_cast<int>(ks.size()) - 1));
            labels.push_back("case " + std::to_string(ks[at]) + ":");
            // A label is taken out once drawn, because a switch must not have the same case twice.
            ks.erase(ks.begin() + static_cast<long>(at));
        }
    } else {
        s = "switch (" + Text(c, 1).s + ") {\n";
        std::vector<std::string> ws = {"", "a", "ab", "b", "abc", "0"};
        for (int i = 0; i < 3; ++i) {
            const size_t at = static_cast<size_t>(rng_.Int(0, static_cast<int>(ws.size()) - 1));
            labels.push_back("case \"" + ws[at] + "\":");
            ws.erase(ws.begin() + static_cast<long>(at));
        }
    }
    // The default may stand before, between or after the three cases, so an executor cannot take
    // it for the last label.
    if (rng_.Chance(60)) labels.insert(labels.begin() + rng_.Int(0, 3), "default:");
    for (const std::string& l : labels) {
        s += Indent(in) + l + "\n";
        in.depth++;
        in.budget = rng_.Int(0, 2);
        s += Block(in, in.budget);
        // In four cases out of ten there is no break here, and control may run on into the next
        // label's statements.
        if (rng_.Chance(60)) s += Indent(in) + "break;\n";
        in.depth--;
    }
    c.budget -= 3;
    return s + Indent(c) + "}";
}

// `with` over one instance (any code), over several (code that leaves the visiting order
// unseen) or over none.
std::string Generator::With(Ctx& c) {
    Ctx in = c;
    in.depth = c.depth + 1;
    in.budget = std::min(c.budget, rng_.Int(1, 3));
    in.breakOk = in.continueOk = false;
    in.inWith = true;
    // With no free counter, Loop writes an assignment when asked for a loop in here.
    in.counters.clear();
    // The targets match the room PackGame makes: one obj_b, whose id is in global.bid, four of
    // obj_a and two of obj_c. A second obj_b in that room would break the rule that kinds 0 and 1
    // visit a single instance.
    const int kind = rng_.Int(0, 4);
    // Inside, self is the visited instance: its own variables, the code's locals, and other
    // (the instance the code runs on) to read.
    std::vector<Var> own = {{"ov0", 'i', true}, {"ov1", 'i', true}, {"os0", 's', true}, {"other.iv0", 'i', false}};
    // Locals are recognised by their prefixes li, lr, ls and lc. They may be written when one
    // instance is visited; with several, a local set by one visit and read by the next would show
    // the order.
    for (const Var& v : c.vars)
        if (v.name.rfind("li", 0) == 0 || v.name.rfind("lr", 0) == 0 || v.name.rfind("ls", 0) == 0 || v.name.rfind("lc", 0) == 0)
            own.push_back({v.name, v.kind, v.writable && kind < 2, v.lo, v.hi});
    std::string target;
    if (kind == 0) target = "obj_b";
    else if (kind == 1) target = "global.bid";
    else if (kind == 2 || kind == 3) target = kind == 2 ? "obj_a" : "obj_c";
    else target = "noone";
    if (kind == 4 || kind <= 1) {
        // Globals too, and prints; scripts may be called.
        for (const Var& v : c.vars)
            if (v.name.rfind("global.", 0) == 0) own.push_back(v);
        in.vars = own;
        std::string s = "with (" + target + ") {\n" + Block(in, in.budget) + Indent(c) + "}";
        c.budget -= in.budget;
        return s;
    }
    // Several instances: each changes only itself, and adds to a sum that does not care in
    // which order the additions come.
    in.vars = own;
    // Together these settings keep the order hidden: no array writes, no scripts with side effects
    // and no prints. What remains changes the visited instance or adds to global.wsum.
    in.orderFree = true;
    in.scriptCalls = false;
    in.prints = false;
    std::string s = "global.wsum = 0; with (" + target + ") {\n";
    s += Block(in, in.budget);
    // The sum starts from 0 before the `with` and is printed after it. Whole numbers of this size
    // add exactly, so any order gives the same total.
    s += Indent(in) + "global.wsum += " + Int(in, 2).s + ";\n";
    s += Indent(c) + "} show_debug_message(\"w \" + string(global.wsum));";
    c.budget -= in.budget;
    return s;
}

std::string Generator::Statement(Ctx& c) {
    c.budget--;
    // One roll runs down the thresholds, and where a condition fails it goes on to the later
    // tests. A 50 at depth 3, for instance, may not open an `if`, a loop or a switch and ends as a
    // break, a script call or a print, whichever is allowed first.
    const int r = rng_.Int(0, 99);
    if (r < 30) return Assign(c);
    if (r < 45 && c.prints) return Print(c);
    // The depth limits here and below end the recursion, since the budget alone stops nothing.
    if (r < 55 && c.depth < 3) {
        Ctx in = c;
        in.depth = c.depth + 1;
        in.budget = std::min(c.budget, 2);
        std::string s = "if " + Bool(c, 2).s + " {\n" + Block(in, in.budget) + Indent(c) + "}";
        if (rng_.Chance(40)) {
            in.budget = std::min(c.budget, 2);
            s += " else {\n" + Block(in, in.budget) + Indent(c) + "}";
        }
        c.budget -= 2;
        return s;
    }
    if (r < 68 && c.depth < 2) return Loop(c);
    if (r < 74 && c.depth < 3) return Switch(c);
    if (r < 80 && c.depth < 2 && !c.inWith && c.withOk) return With(c);
    // The break hangs on a condition, so the statements after it can still be reached.
    if (r < 84 && c.breakOk && !c.inWith) return "if " + Bool(c, 1).s + " break;";
    if (r < 87 && c.continueOk && !c.inWith) return "if " + Bool(c, 1).s + " continue;";
    if (r < 92 && c.scriptCalls && !callables_.empty() && c.prints) {
        // The same script called again with the same arguments and with others.
        const Callable& f = callables_[static_cast<size_t>(rng_.Int(0, static_cast<int>(callables_.size()) - 1))];
        std::string args1, args2;
        for (int i = 0; i < f.args; ++i) {
            args1 += (i ? ", " : "") + std::to_string(rng_.Int(-9, 9));
            args2 += (i ? ", " : "") + std::to_string(rng_.Int(-9, 9));
        }
        const std::string call1 = "show_debug_message(string(" + f.name + "(" + args1 + ")));";
        return call1 + " " + call1 + " show_debug_message(string(" + f.name + "(" + args2 + ")));";
    }
    if (r < 94 && c.prints) {
        // Beyond 32 bits the VM truncates the quotient, the tree executor each operand: they
        // meet where the divisor is 1.
        return "show_debug_message(string((3000000000 + " + Int(c, 1).s + ") div 1));";
    }
    if (c.prints) return Print(c);
    return Assign(c);
}

std::string Generator::Block(Ctx& c, int n) {
    std::string s;
    // At least one statement is written even for n = 0, so no body is empty.
    for (int i = 0; i < std::max(n, 1); ++i) s += Indent(c) + Statement(c) + "\n";
    return s;
}

// ---- scripts ------------------------------------------------------------------------------------

// A small tree of an arithmetic-only script's result, so that its bound is known for any
// arguments within kPureArg.
void Generator::PureScripts() {
    const int count = rng_.Int(1, 3);
    for (int j = 0; j < count; ++j) {
        const int args = rng_.Int(1, 3);
        const std::string name = Name("f" + std::to_string(j));
        // These pointers go stale once callables_ grows, so the list is made afresh for every
        // script and not used after the push at the end of the round.
        std::vector<const Callable*> lower;
        for (const Callable& f : callables_)
            if (f.pure) lower.push_back(&f);
        std::function<Ex(int)> term = [&](int depth) -> Ex {
            const int r = rng_.Int(0, 9);
            if (depth <= 0 || r < 3) {
                if (rng_.Chance(70)) return {"argument" + std::to_string(rng_.Int(0, args - 1)), -kPureArg, kPureArg, false};
                return IntConst(rng_.Int(-12, 12));
            }
            if (r < 5 && !lower.empty()) {
                const Callable& f = *lower[static_cast<size_t>(rng_.Int(0, static_cast<int>(lower.size()) - 1))];
                std::string call = f.name + "(";
                // The script's own arguments are passed on unchanged. They lie within kPureArg
                // already, so the called script's recorded bound holds without any wrapping.
                for (int i = 0; i < f.args; ++i)
                    call += std::string(i ? ", " : "") + "argument" + std::to_string(rng_.Int(0, args - 1));
                return {call + ")", -f.bound, f.bound, false};
            }
            Ex a = term(depth - 1), b = term(depth - 1);
            const int op = rng_.Int(0, 2);
            const double m = op == 2 ? Mag(a) * Mag(b) : Mag(a) + Mag(b);
            // Two constants are not combined, which keeps int arithmetic out of these scripts.
            if (a.vmInt && b.vmInt) return a;
            return {"(" + a.s + (op == 0 ? " + " : op == 1 ? " - " : " * ") + b.s + ")", -m, m, false};
        };
        Ex body;
        if (j == 0 && rng_.Chance(40)) {
            // Each argument has its own weight, so a mix-up of their order shows: 1, 2, 3 gives
            // 123, and 3, 2, 1 gives 321. The bound is 20 * 100 + 20 * 10 + 20 = 2220.
            body = {"argument0 * 100 + argument1 * 10 + argument2", -2220, 2220, false};
            scripts_.push_back({name, "return " + body.s + ";"});
            callables_.push_back({name, 3, 2220, true});
            continue;
        }
        // Called with 3, 5, 2 the script goes through 2, 7, 2 and 1, 9, 2 to 0, 11, 2 and returns
        // 11. A first argument below 1 returns the second one at once.
        if (!lower.empty() && rng_.Chance(30)) {
            // Recursion down a count, carrying a sum.
            scripts_.push_back({name, "if (argument0 < 1) return argument1; return " + name +
                                          "(argument0 - 1, argument1 + argument2, argument2);"});
            // argument0 below kPureArg + 1 steps of argument2 within kPureArg.
            callables_.push_back({name, 3, kPureArg + (kPureArg + 1) * kPureArg, true});
            continue;
        }
        // A tree whose bound passes kExact is thrown away and drawn again, as there is no wrapping
        // inside a pure script.
        do body = term(3);
        while (Mag(body) > kExact);
        std::string src = "return " + body.s + ";";
        if (rng_.Chance(30)) src = "if (argument0 < " + std::to_string(rng_.Int(-5, 5)) + ") return " + term(1).s + "; " + src;
        scripts_.push_back({name, src});
        callables_.push_back({name, args, std::max(Mag(body), 100.0 * kPureArg), true});
    }
}

// Scripts with locals, loops and prints, taking whole numbers within kIntBound.
void Generator::PlainScripts() {
    const int count = rng_.Int(0, 2);
    for (int j = 0; j < count; ++j) {
        const int args = rng_.Int(0, 3);
        const std::string name = Name("s" + std::to_string(j));
        Ctx c;
        c.vars = {{"a0", 'i', true}, {"a1", 'i', true}, {"ar", 'r', true}, {"as0", 's', true},
                  {"global.gi0", 'i', true}, {"global.gr0", 'r', true}, {"global.gs0", 's', true}, {"global.garr", 'x', false}};
        // Arguments can be read but not assigned.
        for (int i = 0; i < args; ++i) c.vars.push_back({"argument" + std::to_string(i), 'i', false});
        c.counters = {"c0", "c1"};
        c.withOk = false;  // its self and other are the caller's
        c.budget = rng_.Int(2, 6);
        // Each local that the body may read gets a value first. The counters need none, because a
        // loop sets its counter before using it.
        std::string src = "var a0, a1, ar, as0, c0, c1;\n  a0 = " + std::to_string(rng_.Int(-9, 9)) + "; a1 = " +
                          (args ? "argument0" : "3") + "; ar = 0.5; as0 = \"s\";\n";
        src += Block(c, c.budget);
        src += "  return " + Wrap(Int(c, 2), kIntBound).s + ";";
        scripts_.push_back({name, src});
        // The script is entered after its body is written, so it can call the pure scripts and
        // earlier plain ones but never itself, and no call chain can run in a circle.
        callables_.push_back({name, args, kIntBound, false});
    }
}

Program Generator::Make() {
    Program p;
    p.seed = seed_;
    // The scripts come first because the main code can call only what is already in callables_.
    PureScripts();
    PlainScripts();
    Ctx c;
    c.vars = {{"li0", 'i', true},         {"li1", 'i', true},         {"li2", 'i', true},          {"lr0", 'r', true},
              {"ls0", 's', true},         {"iv0", 'i', true},         {"iv1", 'i', true},          {"rv0", 'r', true},
              {"sv0", 's', true},         {"global.gi0", 'i', true},  {"global.gr0", 'r', true},   {"global.gs0", 's', true},
              {"arr", 'x', false},        {"global.garr", 'x', false}, {"grid", 'x', false}};
    c.counters = {"lc0", "lc1", "lc2"};
    c.budget = rng_.Int(8, 22);
    std::string s = "var li0, li1, li2, lr0, ls0, lc0, lc1, lc2;\n";
    s += "  li0 = " + std::to_string(rng_.Int(-50, 50)) + "; li1 = " + std::to_string(rng_.Int(-9, 9)) + "; li2 = " +
         std::to_string(rng_.Int(0, 300)) + "; lr0 = 1.5; ls0 = \"ab\";\n";
    // Instance variables and globals outlive a program, and several programs run in one game, so
    // each sets them all at its start. Otherwise a difference in one program would carry over into
    // the next.
    s += "  iv0 = " + std::to_string(rng_.Int(-20, 20)) + "; iv1 = 7; rv0 = -0.25; sv0 = \"xyz\";\n";
    s += "  global.gi0 = " + std::to_string(rng_.Int(-5, 5)) + "; global.gr0 = 2.5; global.gs0 = \"g\"; global.wsum = 0;\n";
    // All eight elements of both arrays, and below all sixteen of the grid, are filled before use,
    // since Index may pick any of them.
    s += "  for (lc0 = 0; lc0 < 8; lc0 += 1) { arr[lc0] = lc0 * " + std::to_string(rng_.Int(-9, 9)) +
         "; global.garr[lc0] = 8 - lc0; }\n";
    s += "  for (lc0 = 0; lc0 < 4; lc0 += 1) for (lc1 = 0; lc1 < 4; lc1 += 1) grid[lc0, lc1] = lc0 * 4 - lc1;\n";
    // The values depend on nothing but the instance's id, so they come out the same in whatever
    // order the instances are visited.
    s += "  with (all) { ov0 = (id mod 13) - 6; ov1 = (id * 7) mod 10; os0 = string(id mod 5); }\n";
    s += Block(c, c.budget);
    // Everything the program left, at its end.
    s += "  show_debug_message(\"end \" + string(li0) + \" \" + string(li1) + \" \" + string(li2) + \" \" + string(iv0) + \" \" + "
         "string(iv1) + \" \" + string(global.gi0) + \" \" + ls0 + \" \" + sv0 + \" \" + global.gs0);\n";
    s += "  show_debug_message(string_format(lr0 + 0, 0, 6) + \" \" + string_format(rv0 + 0, 0, 6) + \" \" + "
         "string_format(global.gr0 + 0, 0, 6));\n";
    s += "  for (lc0 = 0; lc0 < 8; lc0 += 1) show_debug_message(\"arr \" + string(arr[lc0]) + \" \" + "
         "string(global.garr[lc0]));\n";
    // This sum covers the variables of every instance, so a wrong write inside some `with` shows
    // at the end even if nothing printed it before.
    s += "  global.wsum = 0; with (all) global.wsum += ov0 * 3 + ov1 * 5 + string_length(os0);\n";
    s += "  show_debug_message(\"all \" + string(global.wsum));\n";
    p.main = s;
    p.scripts = scripts_;
    return p;
}

// ---- the game and the player ---------------------------------------------------------------

bool IsTrace(const std::string& line) {
    return line.rfind("script = ", 0) == 0 || line.rfind("func call = ", 0) == 0 || line.rfind("script call = ", 0) == 0;
}

// These lines follow from pauses raised by the system and not from the program, so they may turn
// up at different places in two runs.
bool IsPlayerLine(const std::string& line) {
    return line == "OS has raised a pause event" || line == "Pause event has been registered for this frame" ||
           line == "Pause event has been unregistered";
}

}  // namespace

Program Generate(uint64_t seed) { return Generator(seed).Make(); }

std::string Describe(const Program& p) {
    std::string s = "program " + std::to_string(p.seed) + ":\n";
    for (const Script& sc : p.scripts) s += "[script " + sc.name + "]\n  " + sc.source + "\n";
    return s + "[main]\n  " + p.main + "\n";
}

bool PackGame(const std::vector<Program>& programs, const std::string& path, std::string* error) {
    tavw::GameWriter w;
    w.General().gameName = "ExecutorDiff";
    auto object = [&](const std::string& name, std::vector<tavw::ObjectEventDesc> events) {
        tavw::ObjectDesc o;
        o.name = name;
        o.events = std::move(events);
        return w.Section<tavw::ObjectSection>().Add(o);
    };
    auto ev = [](int32_t type, int32_t number, const std::string& source) {
        tavw::ObjectEventDesc e;
        e.type = type;
        e.number = number;
        e.source = source;
        return e;
    };
    // The code runs in the first step, when every instance has made its variables.
    std::string step = "show_debug_message(\"<<begin>>\");\n";
    for (const Program& p : programs) {
        for (const Script& s : p.scripts) {
            tavw::ScriptDesc d;
            d.name = s.name;
            d.source = s.source;
            w.Section<tavw::ScriptSection>().Add(d);
        }
        tavw::ScriptDesc d;
        // The seed prefix is the one Name gives the helper scripts, and their f and s names never
        // clash with "main".
        d.name = "x" + std::to_string(p.seed) + "_main";
        d.source = p.main;
        w.Section<tavw::ScriptSection>().Add(d);
        // The header line printed before each program is what Difference searches for to learn
        // which program a mismatch belongs to.
        step += "show_debug_message(\"== program " + std::to_string(p.seed) + "\"); " + d.name + "();\n";
    }
    step += "show_debug_message(\"<<end>>\"); game_end();";
    // Every object makes these variables on creation, so `with (all)` and the reads inside `with`
    // find them on each instance.
    const std::string made = "ov0 = 0; ov1 = 0; os0 = \"\";";
    const int32_t ctl = object("obj_ctl", {ev(0, 0, made + " global.bid = 0;"), ev(3, 0, step)});
    const int32_t a = object("obj_a", {ev(0, 0, made)});
    const int32_t b = object("obj_b", {ev(0, 0, made + " global.bid = id;")});
    const int32_t c = object("obj_c", {ev(0, 0, made)});
    tavw::RoomDesc r;
    r.name = "room0";
    r.speed = 1000;
    int32_t id = 100001;
    // The order gives the ids 100001 to 100008, with obj_ctl first. Its creation code sets
    // global.bid to 0 and that of obj_b sets it to its own id, so obj_ctl running later would put
    // the 0 back.
    for (int32_t o : {ctl, a, a, a, b, c, c, a}) {
        tavw::RoomInstanceDesc in;
        in.x = 8 * (id - 100001);
        in.object = o;
        in.id = id++;
        r.instances.push_back(in);
    }
    w.General().roomOrder.push_back(w.Section<tavw::RoomSection>().Add(r));
    std::vector<uint8_t> bytes;
    if (!w.Build(&bytes, error)) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

Run Play(const std::string& player, const std::string& game, const std::vector<std::string>& options,
         const std::string& dir, int seconds) {
    Run run;
    std::vector<std::string> args = {player, "-game", game};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<std::string> env;
    // The two settings are dropped from the copied environment before new ones are added, so that
    // neither name appears twice, which would leave it open which value the player reads.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0 && std::strncmp(*e, "TAV_NO_DIALOGS=", 15) != 0) env.push_back(*e);
    // Nobody answers a dialog: an error shows on the console only.
    env.push_back("TAV_NO_DIALOGS=1");
    env.push_back("XDG_DATA_HOME=" + dir);
    std::vector<char*> argv, envp;
    // The pointers lead into the strings of args and env, so neither list may change until the
    // process has started. Both pointer arrays need a null at the end.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return run;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The actions run in the child in this order. The pipe's write end becomes standard output
    // before the original descriptor is closed, and the error file is opened before the change of
    // directory.
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    const std::string errors = dir + "/player-errors.txt";
    posix_spawn_file_actions_addopen(&fa, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent must give up its own write end, or read would never report the end of the output
    // after the player exits.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        run.console = "cannot start " + player;
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buf[65536];
    while (true) {
        pollfd p{fds[0], POLLIN, 0};
        // The wait ends after 100 ms even if nothing is printed, so a silent player still meets
        // the deadline below.
        const int ready = poll(&p, 1, 100);
        if (ready > 0) {
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            run.console.append(buf, static_cast<size_t>(n));
        }
        // A program that never ends prints for ever: it is stopped as one that does not finish.
        if (std::chrono::steady_clock::now() > deadline || run.console.size() > (16u << 20)) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    // This collects the ended child in both cases, whether it exited or was killed. A killed one
    // did not exit normally, so rc becomes -1.
    waitpid(pid, &status, 0);
    run.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The game's lines: from its first line to its last, or to the end of what it printed.
    std::istringstream in(run.console);
    std::string line;
    bool on = false;
    while (std::getline(in, line)) {
        if (line == "<<begin>>") {
            on = true;
            continue;
        }
        if (!on || IsPlayerLine(line)) continue;
        if (line == "<<end>>") break;
        // Trace lines are kept apart so that the runs with -trace can be compared with those
        // without it.
        if (IsTrace(line)) run.traces.push_back(line);
        else run.lines.push_back(line);
    }
    // The error output is only shown beside a failure: libraries the player loads write there
    // too (and not on every run), so it is no part of what the game printed.
    if (run.rc != 0) {
        std::ifstream e(errors);
        std::stringstream text;
        text << e.rdbuf();
        run.console += "\n--- error output:\n" + text.str().substr(0, 4000);
    }
    return run;
}

// CheckPrograms relies on the order: entry 0 is the reference for all the others, and entries 2
// and 3 are the pair whose trace lines are compared.
const std::vector<Mode>& Modes() {
    // The breakpoint names no script of the game: its presence alone sends the VM down its
    // general road.
    static const std::vector<Mode> modes = {
        {"vm", {}},
        {"vm with a breakpoint", {"-bp", "no_such_script@1"}},
        {"vm -trace", {"-trace"}},
        {"vm -trace with a breakpoint", {"-trace", "-bp", "no_such_script@1"}},
        {"tree executor", {"-oldexec"}},
    };
    return modes;
}

namespace {

// The lines of a and b from a few before the first that differs.
std::string Difference(const std::vector<std::string>& a, const std::vector<std::string>& b, const std::string& nameA,
                       const std::string& nameB, std::string* program) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    // If one list is merely the beginning of the other, that counts as a difference at the first
    // line past its end.
    if (i == a.size() && i == b.size()) return "";
    // The program the first difference is in.
    for (size_t k = std::min(i, a.size()); k-- > 0;)
        if (a[k].rfind("== program ", 0) == 0) {
            *program = a[k].substr(11);
            break;
        }
    std::string s = "first difference at line " + std::to_string(i + 1) + "\n";
    const size_t from = i > 3 ? i - 3 : 0;
    for (const auto& [name, lines] : {std::pair{nameA, &a}, std::pair{nameB, &b}}) {
        s += "--- " + name + ":\n";
        for (size_t k = from; k < std::min(lines->size(), i + 4); ++k) s += (k == i ? "> " : "  ") + (*lines)[k] + "\n";
        if (i >= lines->size()) s += "> (no more lines)\n";
    }
    return s;
}

}  // namespace

std::string CheckPrograms(const std::vector<Program>& programs, const std::string& player, const std::string& dir,
                          int seconds) {
    const std::string game = dir + "/diff.win";
    std::string error;
    if (!PackGame(programs, game, &error)) return "the game does not pack: " + error;
    std::vector<Run> runs;
    for (const Mode& m : Modes()) {
        runs.push_back(Play(player, game, m.options, dir, seconds));
        if (runs.back().timedOut) break;  // the others would wait as long
    }
    const auto& modes = Modes();
    std::string report;
    // The seed comes as the text cut from a header line. If it matches no program, as when the
    // mismatch lies before the first header, nothing is added to the report.
    auto describe = [&](const std::string& seed) {
        for (const Program& p : programs)
            if (std::to_string(p.seed) == seed) return Describe(p);
        return std::string();
    };
    // The first problem found ends the loop. A run that timed out always fills the report, so the
    // code below reaches runs[2] and runs[3] only when every mode was played.
    for (size_t m = 0; m < runs.size() && report.empty(); ++m) {
        const Run& r = runs[m];
        if (r.timedOut || r.rc != 0) {
            report = std::string(modes[m].name) + (r.timedOut ? " did not finish" : " exited with " + std::to_string(r.rc)) +
                     "\n" + r.console.substr(r.console.size() > 8000 ? r.console.size() - 8000 : 0);
            continue;
        }
        // Mode 0 has no earlier run to be compared with; it only had to finish with exit code 0.
        if (m == 0) continue;
        std::string seed;
        const std::string d = Difference(runs[0].lines, r.lines, modes[0].name, modes[m].name, &seed);
        if (!d.empty()) report = std::string(modes[m].name) + " differs from " + modes[0].name + ": " + d + describe(seed);
    }
    // The shortcuts leave the trace lines alone.
    if (report.empty()) {
        std::string seed;
        const std::string d = Difference(runs[2].traces, runs[3].traces, modes[2].name, modes[3].name, &seed);
        if (!d.empty()) report = "the trace lines differ: " + d;
    }
    // Each program prints at least its header, so fewer lines than programs means that the game's
    // code did not run to the end. Equal but empty outputs would otherwise pass in every mode.
    if (report.empty() && runs[0].lines.size() < programs.size()) report = "the game printed too little";
    return report;
}

}  // namespace execdiff
