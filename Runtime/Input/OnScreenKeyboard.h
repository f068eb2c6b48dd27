#pragma once
#include <cstdint>
#include <string>

// One on-screen keyboard a script opened, with what it was asked for and what the user
// typed so far. The player draws no keyboard of its own: the stand-in starts with the
// text it was opened with and changes its text or done flag only when the platform layer
// (in tests, the test code) types into the most recently opened keyboard.
struct OnScreenKeyboard
{
    std::string openedText;
    std::string textPlaceholder;
    uint32_t keyboardType = 0;
    bool autocorrection = false;
    bool multiline = false;
    bool secure = false;
    bool alert = false;
    std::string text;
    bool done = false;
};

// Main thread only; a closed keyboard's record is gone.
OnScreenKeyboard* OpenOnScreenKeyboard(const OnScreenKeyboard& request);
void CloseOnScreenKeyboard(OnScreenKeyboard* keyboard);
// The most recently opened keyboard still open, else none.
OnScreenKeyboard* GetFrontOnScreenKeyboard();
// Keyboards opened and not yet closed.
int GetOpenOnScreenKeyboardCount();
