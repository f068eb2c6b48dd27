#pragma once
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector3f.h"

class Camera;
class Light;

// A camera's view volume as the light culling sees it; filled once per camera
// before its render loops run. No shadow maps are drawn on these devices.
struct ShadowCullData
{
    Camera* camera = nullptr;
    Matrix4x4f clipToWorld{};
    Matrix4x4f worldToClip{};
    Vector3f cameraPosition{0.0F, 0.0F, 0.0F};
    Vector3f viewDirection{0.0F, 0.0F, -1.0F};
    float viewportWidth = 0.0F;
    float viewportHeight = 0.0F;
    float layerCullDistances[kNumLayers] = {};
    bool layerCullSpherical = false;
    float farPlaneBase = 0.0F;
    Plane cameraCullPlanes[kCameraCullingPlaneCount] = {};
    Plane shadowCullPlanes[kCameraCullingPlaneCount] = {};
    Vector3f shadowFadeCentre{0.0F, 0.0F, 0.0F};
    float shadowFadeRadius = 1e15F;
    float shadowFadeRadiusSq = 1e30F;
    bool useShadowFadeSphere = false;
    float shadowDistance = 0.0F;
    float nearDistance = 0.0F;
    float farDistance = 0.0F;
    float shadowDistanceRatio = 0.0F;
};

void SetupShadowCullData(Camera& camera, const Vector3f& cameraPosition, ShadowCullData& data);
// The quality level's shadow distance, never beyond the camera's far plane.
float GetShadowDistance(Camera& camera);
// Every shader is told that no shadow map exists: "SHADOWS_OFF" on, the other shadow keywords off.
void SetNoShadowKeywords();
// The apex and the four far corners of a spot light's cone, from its local-to-world
// matrix without scale.
void GetSpotLightPyramid(const Light& light, const Matrix4x4f& localToWorld, Vector3f out[5]);
// (b - a) x (c - a), not normalised.
Vector3f TriangleNormal(const Vector3f& a, const Vector3f& b, const Vector3f& c);
