/*
 * Keeps one pinned garbage collector handle per behaviour, found again by a linear search, and
 * frees them all together.
 */
#include "Runtime/Animation/PinnedScriptInstances.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"

MonoObject* PinnedScriptInstances::Pin(MonoBehaviour& behaviour)
{
    for (const std::pair<MonoBehaviour*, uint32_t>& held : m_Handles)
        if (held.first == &behaviour)
            return mono_gchandle_get_target(held.second);
    if (!behaviour.IsInstanceAlive())
        return nullptr;
    // The second argument asks Mono for a pinned handle, which keeps the object both alive and at
    // its address.
    const uint32_t handle = mono_gchandle_new(behaviour.GetInstance(), true);
    m_Handles.emplace_back(&behaviour, handle);
    return mono_gchandle_get_target(handle);
}

void PinnedScriptInstances::ReleaseAll()
{
    for (const std::pair<MonoBehaviour*, uint32_t>& held : m_Handles)
        mono_gchandle_free(held.second);
    m_Handles.clear();
}
