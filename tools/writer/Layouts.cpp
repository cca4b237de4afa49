/*
 * Expands one assembly text into either of two layouts, double or word, so a single source can
 * serve both. Layout_Expand works line by line: it drops lines marked for the other layout, fills
 * in the suffix and type letter, and picks a push form for each constant.
 */
#include "writer/Layouts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tavw {

const char* Layout_Suffix(Layout l) { return l == Layout::kDouble ? "_d" : "_w"; }

namespace {

// The double's shortest text that reads back as the same value.
std::string DoubleText(double v) {
    char b[64];
    // Whole values below 1e15 are printed exactly as plain digits, without an exponent.
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        std::snprintf(b, sizeof b, "%.0f", v);
        return b;
    }
    // Tries one more digit until the text reads back equal: 0.1 stops at one digit, and 17 are
    // enough for any finite double.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(b, sizeof b, "%.*g", digits, v);
        if (std::strtod(b, nullptr) == v) break;
    }
    return b;
}

// The mnemonic with every type letter K replaced by t.
std::string Typed(const std::string& head, char t) {
    std::string out;
    size_t start = 0;
    // The equal case lets a head ending in a dot yield an empty last part, so the dot is kept.
    while (start <= head.size()) {
        size_t dot = head.find('.', start);
        std::string part = head.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (start > 0) out += '.';
        // Only a whole part counts: with 'd', "conv.K.v" becomes "conv.d.v", while a K inside a
        // longer part stays.
        out += part == "K" ? std::string(1, t) : part;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return out;
}

bool Number(const std::string& s, double* v) {
    char* end = nullptr;
    *v = std::strtod(s.c_str(), &end);
    // The entire text must be consumed, so "12x" is refused, as is an empty operand.
    return !s.empty() && *end == 0;
}

std::string WholePush(double v) {
    // 32767 still fits the 16-bit form; 32768 takes push.i.
    if (v >= -32768 && v <= 32767) return "push.e " + std::to_string(static_cast<int64_t>(v));
    return "push.i " + std::to_string(static_cast<int64_t>(v));
}

}  // namespace

bool Layout_Expand(const std::string& text, Layout l, std::string* out, std::string* error) {
    const bool dbl = l == Layout::kDouble;
    const char t = dbl ? 'd' : 'i';
    std::istringstream in(text);
    std::string line;
    int n = 0;
    out->clear();
    while (std::getline(in, line)) {
        // Counts skipped lines too, so an error names the line of the input text.
        ++n;
        size_t at = line.find_first_not_of(" \t");
        if (at != std::string::npos && line.compare(at, 2, "D:") == 0) {
            if (!dbl) continue;
            line = line.substr(at + 2);
        } else if (at != std::string::npos && line.compare(at, 2, "W:") == 0) {
            if (dbl) continue;
            line = line.substr(at + 2);
        }
        for (size_t p; (p = line.find('%')) != std::string::npos;) line.replace(p, 1, Layout_Suffix(l));
        std::istringstream words(line);
        std::string head, operand, rest;
        words >> head >> operand;
        std::getline(words, rest);
        auto fail = [&](const char* why) {
            if (error) *error = "line " + std::to_string(n) + ": " + why;
            return false;
        };
        if (head == "push.K" || head == "pushint") {
            double v = 0;
            if (!Number(operand, &v)) return fail("the constant is no number");
            // push.K may hold a fraction in the double layout only; pushint must be whole in both.
            // The limit is symmetric, so -2147483648 is refused as well.
            if ((!dbl || head == "pushint") && (v != std::trunc(v) || std::fabs(v) > 2147483647.0))
                return fail("the constant is not a whole 32-bit number");
            // "pushint 5" becomes "push.e 5" in the word layout, and "push.d 5" followed by
            // "conv.d.i" in the double one.
            if (!dbl) *out += WholePush(v) + "\n";
            else *out += "push.d " + DoubleText(v) + (head == "pushint" ? "\nconv.d.i\n" : "\n");
            continue;
        }
        *out += (head.empty() ? line : Typed(head, t) + (operand.empty() ? "" : " " + operand) + rest) + "\n";
    }
    return true;
}

}  // namespace tavw
