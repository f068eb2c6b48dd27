#pragma once
#include <string>

// Key codes 1 to 569: keyboard keys, mouse buttons 0 to 6 (323 to 329) and
// joystick buttons (330 + 20 x joystick + button). 0 is no key.
enum
{
    kKeyCodeCount = 570,
    kMouseButtonKeyCode = 323,
    kJoystickButtonKeyCode = 330,
    kJoystickCount = 12,
    kButtonsPerJoystick = 20
};

// Builds both tables once per process; later calls return at once.
void InitKeyNameTables();
// 0 for an unknown or empty name.
int KeyNameToCode(const std::string& name);
// The empty string for 0 and for codes without a name.
const std::string& KeyCodeToName(int code);
