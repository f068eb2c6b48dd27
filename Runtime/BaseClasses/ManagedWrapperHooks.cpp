/*
 * Holds the installed hook table; it reads as null before installation and after removal.
 */
#include "Runtime/BaseClasses/ManagedWrapperHooks.h"

static const ManagedWrapperHooks* s_ManagedWrapperHooks = nullptr;

void SetManagedWrapperHooks(const ManagedWrapperHooks* hooks)
{
    s_ManagedWrapperHooks = hooks;
}

const ManagedWrapperHooks* GetManagedWrapperHooks()
{
    return s_ManagedWrapperHooks;
}
