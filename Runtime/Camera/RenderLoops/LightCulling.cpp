#include "Runtime/Camera/RenderLoops/LightCulling.h"

void StartLightCulling(const ShadowCullData& cullData, bool deferredPath)
{
}

void EndLightCulling()
{
}
