// The question and text-input dialogs that game code opens.
#pragma once
#include <functional>
#include <string>

// Shows a text prompt with *text as the proposed answer; on OK *text is what was entered and the
// answer is true; on Cancel, or when no dialog can be shown, *text stays the default.
bool InputQuery_Ask(const char* title, const char* prompt, std::string* text);
// Yes answers true; No, closing it, or a dialog that cannot be shown answer false.
bool InputQuery_Question(const char* title, const char* text);

// Test seam: while set, InputQuery_Ask asks this instead (answer as InputQuery_Ask does).
using InputQueryResponder = std::function<bool(const std::string& title, const std::string& prompt, std::string* text)>;
void InputQuery_SetResponder(InputQueryResponder responder);
