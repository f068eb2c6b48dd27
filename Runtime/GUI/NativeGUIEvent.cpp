/*
 * Gives the event record deep copies: plain fields are assigned and the command name is
 * duplicated, so each record frees its own string.
 */
#include "Runtime/GUI/NativeGUIEvent.h"
#include <cstdlib>
#include <cstring>

NativeGUIEvent::NativeGUIEvent(const NativeGUIEvent& other)
{
    *this = other;
}

NativeGUIEvent& NativeGUIEvent::operator=(const NativeGUIEvent& other)
{
    // Needed because SetCommandName frees the old name before copying; on self-assignment both are
    // one string.
    if (this == &other)
        return *this;
    type = other.type;
    mousePosition = other.mousePosition;
    delta = other.delta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    SetCommandName(other.commandName);
    return *this;
}

NativeGUIEvent::~NativeGUIEvent()
{
    std::free(commandName);
}

void NativeGUIEvent::SetCommandName(const char* name)
{
    std::free(commandName);
    commandName = name != nullptr ? strdup(name) : nullptr;
}
