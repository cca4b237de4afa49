// The trace console: all diagnostic text of the player goes through one interface.
#pragma once
#include <cstdarg>
#include <string>

struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual bool Check(int, int) { return true; }
    virtual void Output(const char* fmt, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// Prints to standard output and forwards each piece of text to the debugger's message window.
class TConsole : public tagIConsole {
public:
    void Output(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    int field_ = 0;
};

// Collects text in memory (the VM's error report).
class TErrStreamConsole : public tagIConsole {
public:
    void Output(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    const std::string& Text() const { return text_; }
    void Clear() { text_.clear(); }

private:
    std::string text_;
};

// The one trace console of the run.
extern tagIConsole* g_pConsole;

// Formats like vsnprintf into a std::string (no size limit).
std::string String_VFormat(const char* fmt, va_list ap);
std::string String_Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Test seam: when set, every console line is also appended here.
void Console_SetCapture(std::string* sink);

// Debugger hook: set by the debugger while its form exists.
using ConsoleDebugSink = void (*)(const char* text);
void Console_SetDebugSink(ConsoleDebugSink sink);
