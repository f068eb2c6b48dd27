#pragma once
#include <cstdint>
#include "Runtime/Math/Vector2f.h"

// The GUI's input event record; the script-side Event has the same fields in
// the same order. Positions count y from the top of the screen.
struct NativeGUIEvent
{
    enum Type
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kScrollWheel = 6,
        kRepaint = 7,
        kLayout = 8,
        kIgnore = 11,
        kUsed = 12
    };
    enum Modifier
    {
        kShift = 1
    };

    int32_t type = kIgnore;
    Vector2f mousePosition{0.0F, 0.0F};
    Vector2f delta{0.0F, 0.0F};
    int32_t button = 0;
    int32_t modifiers = 0;
    float pressure = 0.0F;
    int32_t clickCount = 0;
    uint16_t character = 0;
    uint16_t keyCode = 0;
    // Owned: copies duplicate it.
    char* commandName = nullptr;

    NativeGUIEvent() = default;
    NativeGUIEvent(const NativeGUIEvent& other);
    NativeGUIEvent& operator=(const NativeGUIEvent& other);
    ~NativeGUIEvent();
    void SetCommandName(const char* name);
};
