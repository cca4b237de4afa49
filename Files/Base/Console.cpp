/*
 * Formats printf-style messages and passes the text on. TConsole writes it to standard output,
 * then to the capture string and the debugger sink if they are set, while TErrStreamConsole adds
 * it to its own string. The capture string is not owned here and must outlive its use.
 */
#include "Files/Base/Console.h"

#include <cstdio>
#include <cstring>

namespace {
TConsole g_console;
std::string* g_capture = nullptr;
ConsoleDebugSink g_debugSink = nullptr;
}  // namespace

tagIConsole* g_pConsole = &g_console;

std::string String_VFormat(const char* fmt, va_list ap) {
    va_list ap2;
    // The arguments may be read twice, and vsnprintf uses up the list it is given, so the first
    // pass works on a copy.
    va_copy(ap2, ap);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, fmt, ap2);
    va_end(ap2);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    // A text of 511 bytes still fits the small buffer with its terminator; one of 512 comes here
    // and is formatted again at its exact length.
    std::string out(static_cast<size_t>(n), '\0');
    std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
    return out;
}

std::string String_Format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = String_VFormat(fmt, ap);
    va_end(ap);
    return s;
}

void Console_SetCapture(std::string* sink) { g_capture = sink; }
void Console_SetDebugSink(ConsoleDebugSink sink) { g_debugSink = sink; }

void TConsole::Output(const char* fmt, ...) {
    if (!fmt) return;
    va_list ap;
    va_start(ap, fmt);
    std::string text = String_VFormat(fmt, ap);
    va_end(ap);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (g_capture) g_capture->append(text);
    if (g_debugSink) {
        // The debugger's window receives at most 4095 bytes of one piece of text.
        if (text.size() > 4095) text.resize(4095);
        g_debugSink(text.c_str());
    }
    std::fflush(stdout);
}

void TErrStreamConsole::Output(const char* fmt, ...) {
    if (!fmt) return;
    va_list ap;
    va_start(ap, fmt);
    text_ += String_VFormat(fmt, ap);
    va_end(ap);
}
