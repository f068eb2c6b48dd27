#pragma once
#include "Runtime/GUI/NativeGUIEvent.h"
#include "Runtime/Mono/MonoIncludes.h"

// The managed Event holds the native event's plain fields inline, in the same order;
// the command name stays with the native event.
void CopyGUIEventToScripting(const NativeGUIEvent& event, MonoObject* managed);
void CopyGUIEventFromScripting(MonoObject* managed, NativeGUIEvent& event);
