#include "Runtime/Camera/RenderLoops/LightCulling.h"
#include "Runtime/Camera/LightManager.h"

// The deferred path, the only one that would cull on a job, is refused on these devices.
void StartLightCulling(const ShadowCullData& cullData, bool)
{
    if (LightManager* manager = GetLightManagerPtr())
        manager->CullLights(cullData);
}

void EndLightCulling()
{
    if (LightManager* manager = GetLightManagerPtr())
        manager->EndLightCulling();
}
