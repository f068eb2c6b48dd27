/*
 * Keeps the installed service record, with an all-null record in its place whenever none is
 * installed.
 */
#include "Runtime/Misc/LevelLoadingServices.h"

namespace
{
const LevelLoadingServices kNoServices = {};
const LevelLoadingServices* s_Services = &kNoServices;
}

void SetLevelLoadingServices(const LevelLoadingServices* services)
{
    s_Services = services != nullptr ? services : &kNoServices;
}

const LevelLoadingServices& GetLevelLoadingServices()
{
    return *s_Services;
}
