/*
 * Translates key names to key codes and back through two tables. BuildTables names the codes
 * first, then derives the reverse map from those names, so the two agree. Both lookups make sure
 * the tables are built, so callers need no set-up call, and afterwards the tables are only read.
 */
#include "Runtime/Input/KeyNames.h"
#include <cstdio>
#include <mutex>
#include <unordered_map>

namespace
{
struct KeyNameTables
{
    // Indexed by code. Entry 0 stays empty and also answers for codes out of range.
    std::string codeToName[kKeyCodeCount];
    std::unordered_map<std::string, int> nameToCode;
};

KeyNameTables s_Tables;
// With call_once, threads that arrive during the first build wait until it is complete.
std::once_flag s_TablesBuilt;

void Name(int code, const std::string& name)
{
    s_Tables.codeToName[code] = name;
}

// The format takes one int, and its text must fit 31 characters or it is cut. Code 282 with "f%d"
// and first number 1 gives "f1", and code 296 gives "f15".
void NameRange(int firstCode, int count, const char* format, int firstNumber)
{
    char text[32];
    for (int i = 0; i < count; ++i)
    {
        std::snprintf(text, sizeof(text), format, firstNumber + i);
        Name(firstCode + i, text);
    }
}

void BuildTables()
{
    Name(8, "backspace");
    Name(9, "tab");
    Name(12, "clear");
    Name(13, "return");
    Name(19, "pause");
    Name(27, "escape");
    Name(32, "space");
    // Printable characters name themselves; 37 and the capitals have no key.
    for (const char* c = "!\"#$&'()*+,-./0123456789:;<=>?@[\\]^_`abcdefghijklmnopqrstuvwxyz"; *c != '\0'; ++c)
        Name(static_cast<unsigned char>(*c), std::string(1, *c));
    Name(127, "delete");
    NameRange(160, 96, "world %d", 0);
    NameRange(256, 10, "[%d]", 0);
    const char* const keypad[] = {"[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals"};
    const char* const navigation[] = {"up", "down", "right", "left", "insert", "home", "end", "page up", "page down"};
    // The counts in these loops must match their arrays; the codes run on from 266 to 272 and from
    // 273 to 281.
    for (int i = 0; i < 7; ++i)
        Name(266 + i, keypad[i]);
    for (int i = 0; i < 9; ++i)
        Name(273 + i, navigation[i]);
    NameRange(282, 15, "f%d", 1);
    const char* const modifiers[] = {"numlock", "caps lock", "scroll lock", "right shift", "left shift", "right ctrl", "left ctrl",
        "right alt", "left alt", "right cmd", "left cmd", "left super", "right super", "alt gr", "compose", "help", "print screen",
        "sys req", "break", "menu", "power", "euro", "undo"};
    // Ends at code 322, just below the first mouse button.
    for (int i = 0; i < 23; ++i)
        Name(300 + i, modifiers[i]);
    NameRange(kMouseButtonKeyCode, 7, "mouse %d", 0);
    NameRange(kJoystickButtonKeyCode, kButtonsPerJoystick, "joystick button %d", 0);
    char text[32];
    // Joystick 0 has the names without a joystick number, set above. Joystick 2 button 3 is 330 +
    // 40 + 3 = 373, and the last code is 569.
    for (int joystick = 1; joystick < kJoystickCount; ++joystick)
    {
        for (int button = 0; button < kButtonsPerJoystick; ++button)
        {
            std::snprintf(text, sizeof(text), "joystick %d button %d", joystick, button);
            Name(kJoystickButtonKeyCode + kButtonsPerJoystick * joystick + button, text);
        }
    }
    for (int code = 1; code < kKeyCodeCount; ++code)
    {
        // Unnamed codes are skipped, so an empty name is not in the map and looks up as 0.
        if (!s_Tables.codeToName[code].empty())
            s_Tables.nameToCode[s_Tables.codeToName[code]] = code;
    }
}
}

void InitKeyNameTables()
{
    std::call_once(s_TablesBuilt, BuildTables);
}

// The match is exact, including case: "space" gives 32, "Space" gives 0.
int KeyNameToCode(const std::string& name)
{
    InitKeyNameTables();
    const auto found = s_Tables.nameToCode.find(name);
    return found != s_Tables.nameToCode.end() ? found->second : 0;
}

// The reference points into the static table, so it outlives the call.
const std::string& KeyCodeToName(int code)
{
    InitKeyNameTables();
    return code > 0 && code < kKeyCodeCount ? s_Tables.codeToName[code] : s_Tables.codeToName[0];
}
