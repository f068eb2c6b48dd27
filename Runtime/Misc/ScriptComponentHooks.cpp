/*
 * Keeps one pointer to the installed hook record; it starts null, so callers must check.
 */
#include "Runtime/Misc/ScriptComponentHooks.h"

namespace
{
const ScriptComponentHooks* s_Hooks = nullptr;
}

void SetScriptComponentHooks(const ScriptComponentHooks* hooks)
{
    s_Hooks = hooks;
}

const ScriptComponentHooks* GetScriptComponentHooks()
{
    return s_Hooks;
}
