/*
 * Keeps one pointer to the installed service table, which callers must test for null.
 */
#include "Runtime/BaseClasses/GameObjectServices.h"

namespace
{
const GameObjectServices* s_Services = nullptr;
}

void SetGameObjectServices(const GameObjectServices* services)
{
    s_Services = services;
}

const GameObjectServices* GetGameObjectServices()
{
    return s_Services;
}
