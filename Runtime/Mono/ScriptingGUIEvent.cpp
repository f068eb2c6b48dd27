/*
 * Copies the plain leading part of a GUI event as one block of bytes between the native struct and
 * the managed object's first field.
 */
#include "Runtime/Mono/ScriptingGUIEvent.h"
#include <cstddef>
#include <cstring>
#include "Runtime/Mono/MonoUtility.h"

namespace
{
// Everything before commandName is copied, so a field placed ahead of it must also exist in the
// managed class at the same offset.
const size_t kInlineEventBytes = offsetof(NativeGUIEvent, commandName);
}

void CopyGUIEventToScripting(const NativeGUIEvent& event, MonoObject* managed)
{
    memcpy(&FirstFieldOf<char>(managed), &event, kInlineEventBytes);
}

void CopyGUIEventFromScripting(MonoObject* managed, NativeGUIEvent& event)
{
    memcpy(static_cast<void*>(&event), &FirstFieldOf<char>(managed), kInlineEventBytes);
}
