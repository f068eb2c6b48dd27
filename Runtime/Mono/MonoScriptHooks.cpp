/*
 * Keeps a pointer to the installed hook record, null until one is set.
 */
#include "Runtime/Mono/MonoScriptHooks.h"

namespace
{
    const MonoScriptHooks* s_Hooks = nullptr;
}

void SetMonoScriptHooks(const MonoScriptHooks* hooks)
{
    s_Hooks = hooks;
}

const MonoScriptHooks* GetMonoScriptHooks()
{
    return s_Hooks;
}
