// What every shape function of the test library answers, so a test can predict it: the
// arguments in order, weighted by position; a real counts as itself, a text as 100 plus its
// length, a missing text as -1.
#pragma once
#include <cstring>
#include <initializer_list>

inline double ExtArg(double x) { return x; }
inline double ExtArg(const char* s) { return s ? 100.0 + static_cast<double>(std::strlen(s)) : -1.0; }
inline double ExtMix(std::initializer_list<double> args) {
    double sum = 0.5, w = 1;
    for (double a : args) {
        sum += w * a;
        w += 1;
    }
    return sum;
}
