#include "Files/Function/InputQuery.h"

#include "Port/Dialogs/Dialogs.h"

namespace {
InputQueryResponder g_responder;
}

void InputQuery_SetResponder(InputQueryResponder responder) { g_responder = std::move(responder); }

namespace {
constexpr size_t kDefaultBytes = 2050;
constexpr int kEnteredChars = 1023;

// The first n characters of a UTF-8 text (continuation bytes do not count).
std::string FirstChars(const std::string& s, int n) {
    size_t at = 0;
    int count = 0;
    while (at < s.size()) {
        if ((static_cast<unsigned char>(s[at]) & 0xC0) != 0x80 && count++ == n) break;
        ++at;
    }
    return s.substr(0, at);
}
}  // namespace

bool InputQuery_Ask(const char* title, const char* prompt, std::string* text) {
    if (!text) return false;
    if (text->size() > kDefaultBytes) text->resize(kDefaultBytes);
    std::string answer = *text;
    bool ok = false;
    if (g_responder) ok = g_responder(title ? title : "", prompt ? prompt : "", &answer);
    // Without a text-input window the prompt counts as cancelled, never as confirmed.
    if (ok) *text = FirstChars(answer, kEnteredChars);
    return ok;
}

bool InputQuery_Question(const char* title, const char* text) {
    DialogRequest req;
    req.caption = title ? title : "";
    req.text = text ? text : "";
    req.buttons = {"Yes", "No"};
    req.defaultButton = 0;
    req.escapeButton = 1;
    return Dialogs_Show(req) == 0;
}
