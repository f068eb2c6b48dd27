#pragma once
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullingParameters.h"

// A camera at the origin looking down -z over x and y in [-halfSize, halfSize],
// seeing every layer.
inline CullingParameters OrthographicCullingParameters(float halfSize, float farPlane)
{
    CullingParameters params = {};
    Matrix4x4SetOrtho(params.worldToClip, -halfSize, halfSize, -halfSize, halfSize, 0.1F, farPlane);
    ExtractProjectionPlanes(params.worldToClip, params.planes);
    params.planeCount = kCameraCullingPlaneCount;
    params.cullingMask = 0xFFFFFFFF;
    return params;
}
