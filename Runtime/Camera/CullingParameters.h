#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector3f.h"

namespace Occlusion
{
class Buffer;
}

enum
{
    kMaxCullingPlanes = 10,
    kCameraCullingPlaneCount = 6,
    kFarCullingPlane = 5
};

enum LayerCullMode
{
    kLayerCullNone = 0,
    // Per-layer far planes: the distances are far-plane d values.
    kLayerCullPlanar = 1,
    // Per-layer distances from the eye; 0 culls nothing.
    kLayerCullSpherical = 2
};

// What a camera hands to the culling of the level.
struct CullingParameters
{
    Vector3f position;
    float fieldOfView;
    float orthographicSize;
    int32_t pixelHeight;
    // Left, right, bottom, top, near, far for a camera; more go to the occlusion kit.
    Plane planes[kMaxCullingPlanes];
    int32_t planeCount;
    uint32_t cullingMask;
    float layerCullDistances[kNumLayers];
    int32_t layerCull;
    bool isOrthographic;
    bool useOcclusion;
    // Set only for the duration of one culling of the scene.
    const uint8_t* lodMasks;
    Occlusion::Buffer* occlusionBuffer;
    Matrix4x4f worldToClip;
    Vector3f lodPosition;
};

// One renderer a camera found visible.
struct VisibleNode
{
    TransformInfo transformInfo;
    BaseRenderer* renderer;
    float lodFade;
};
