#include "Runtime/Camera/Shadows.h"

void SetupShadowCullData(Camera& camera, const Vector3f& cameraPosition, ShadowCullData& data)
{
    data.camera = &camera;
    data.cameraPosition = cameraPosition;
}
