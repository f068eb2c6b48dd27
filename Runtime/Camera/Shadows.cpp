/*
 * Works out what shadow culling needs from a camera: how far shadows reach, two sets of culling
 * planes, the fade sphere and the per-layer distances, gathered in one ShadowCullData. The order
 * of steps matters, since the planes are taken from matrices that the oblique check may first
 * replace. The remaining functions stand alone and deal with shadow keywords, a spot light's
 * corners and a triangle's normal.
 */
#include "Runtime/Camera/Shadows.h"
#include <algorithm>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// Far beyond any practical scene, yet its square, 1e30, still fits in a float.
const float kNoFadeRadius = 1e15F;
// A far corner further than this share of the frustum's depth from the ray through
// its near corner marks an oblique or off-centre projection.
const float kObliqueTolerance = 0.01F;

const QualitySetting* CurrentQuality()
{
    Object* quality = GetManagerPtrByIndex(kManagerQualitySettings);
    return quality != nullptr ? &static_cast<QualitySettings*>(quality)->GetCurrent() : nullptr;
}

struct ShadowKeywords
{
    int off;
    int others[6];
};

const ShadowKeywords& GetShadowKeywords()
{
    static const ShadowKeywords keywords = {
        GetShaderKeywordIndex("SHADOWS_OFF"),
        {GetShaderKeywordIndex("SHADOWS_DEPTH"), GetShaderKeywordIndex("SHADOWS_SCREEN"), GetShaderKeywordIndex("SHADOWS_CUBE"),
            GetShaderKeywordIndex("SHADOWS_SOFT"), GetShaderKeywordIndex("SHADOWS_SPLIT_SPHERES"), GetShaderKeywordIndex("SHADOWS_NATIVE")}};
    return keywords;
}

// Replaces an oblique or off-centre projection by the camera's standard one, whose
// volume the planes below describe.
void UsePlainPerspectiveIfOblique(Camera& camera, const Vector3f& position, ShadowCullData& data)
{
    Vector3f corners[8];
    GetFrustumCorners(data.clipToWorld, corners);
    const float farOverNear = data.farDistance / data.nearDistance;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& nearCorner = corners[i];
        const Vector3f& farCorner = corners[i + 4];
        // In a centred perspective a far corner lies on the ray from the camera through its near
        // corner: with near 1 and far 100, an offset of (1, 1, 1) becomes (100, 100, 100).
        const Vector3f expected = position + (nearCorner - position) * farOverNear;
        // Both sides are squared, so 0.01 lets a corner stray by a tenth of the edge length: 10
        // units on an edge of 100.
        if (SqrMagnitude(expected - farCorner) > kObliqueTolerance * SqrMagnitude(farCorner - nearCorner))
        {
            Matrix4x4f projection;
            camera.CalculateProjection(camera.GetNear(), camera.GetFar(), projection);
            MultiplyMatrices4x4(projection.m_Data, camera.GetWorldToCameraMatrix().m_Data, data.worldToClip.m_Data);
            InvertMatrix4x4Full(data.worldToClip, data.clipToWorld);
            return;
        }
    }
}
}

float GetShadowDistance(Camera& camera)
{
    const QualitySetting* quality = CurrentQuality();
    const float distance = quality != nullptr ? quality->shadowDistance : 0.0F;
    // Without quality settings the distance is 0; otherwise the far plane caps it.
    return std::min(distance, camera.GetFar());
}

void SetupShadowCullData(Camera& camera, const Vector3f& cameraPosition, ShadowCullData& data)
{
    const Rectf viewport = camera.GetPixelViewportRect();
    const float shadowDistance = GetShadowDistance(camera);
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4Full(camera.GetWorldToCameraMatrix(), cameraToWorld);
    // The camera looks down its own negative Z axis, so the third column is negated.
    const Vector3f viewDirection = -Vector3f(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));

    data.camera = &camera;
    data.shadowDistance = shadowDistance;
    data.cameraPosition = cameraPosition;
    data.viewDirection = viewDirection;
    data.nearDistance = camera.GetProjectionNear();
    data.farDistance = camera.GetProjectionFar();
    data.shadowDistanceRatio = shadowDistance / data.farDistance;
    data.viewportWidth = viewport.width;
    data.viewportHeight = viewport.height;
    data.worldToClip = camera.GetWorldToClipMatrix();
    InvertMatrix4x4Full(data.worldToClip, data.clipToWorld);
    UsePlainPerspectiveIfOblique(camera, cameraPosition, data);

    Plane planes[6];
    ExtractProjectionPlanes(data.worldToClip, planes);
    // A point is inside where its dot product with the normal plus the distance is at least 0,
    // which here begins at the near distance.
    planes[4] = {viewDirection, -Dot(viewDirection, cameraPosition) - data.nearDistance};
    planes[kFarCullingPlane] = {-viewDirection, Dot(viewDirection, cameraPosition)};
    // This far plane passes through the camera, and each set pushes it out by its own reach: a
    // camera at z = 10 looking along +z has base 10, and a shadow distance of 50 gives 60, which
    // puts the plane at z = 60.
    data.farPlaneBase = planes[kFarCullingPlane].distance;
    std::copy(planes, planes + 6, data.shadowCullPlanes);
    std::copy(planes, planes + 6, data.cameraCullPlanes);
    data.shadowCullPlanes[kFarCullingPlane].distance = data.farPlaneBase + shadowDistance;
    data.cameraCullPlanes[kFarCullingPlane].distance = data.farPlaneBase + camera.GetFar();

    const QualitySetting* quality = CurrentQuality();
    data.useShadowFadeSphere = quality != nullptr && quality->shadowProjection != 0;
    if (data.useShadowFadeSphere)
    {
        // The sphere's far edge lands on the shadow distance, as k and 1 - k add up to 1: a 60
        // degree view gives k of about 0.267, so a distance of 150 puts the centre 40 ahead with
        // radius 110.
        const float k = 0.4F * std::clamp(1.0F - camera.GetFov() / 180.0F, 0.0F, 1.0F);
        data.shadowFadeCentre = camera.GetPosition() + cameraToWorld.MultiplyVector3(Vector3f(0.0F, 0.0F, -k * shadowDistance));
        data.shadowFadeRadius = shadowDistance * (1.0F - k);
    }
    else
    {
        data.shadowFadeCentre = Vector3f(0.0F, 0.0F, 0.0F);
        data.shadowFadeRadius = kNoFadeRadius;
    }
    data.shadowFadeRadiusSq = data.shadowFadeRadius * data.shadowFadeRadius;

    const float* distances = camera.GetLayerCullDistances();
    std::copy(distances, distances + kNumLayers, data.layerCullDistances);
    data.layerCullSpherical = camera.GetLayerCullSpherical();
}

void SetNoShadowKeywords()
{
    const ShadowKeywords& keywords = GetShadowKeywords();
    ShaderKeywordSet& set = GetGlobalShaderKeywords();
    set.Enable(keywords.off);
    for (int keyword : keywords.others)
        set.Disable(keyword);
}

void GetSpotLightPyramid(const Light& light, const Matrix4x4f& localToWorld, Vector3f out[5])
{
    const float range = light.GetRange();
    // Dividing by the cotangent gives the half width at full range: a 90 degree spot has cotangent
    // 1, so range 10 reaches 10 to each side. The square base encloses the cone's circle.
    const float k = range / light.GetCotanHalfSpotAngle();
    out[0] = localToWorld.GetPosition();
    out[1] = localToWorld.MultiplyPoint3(Vector3f(-k, -k, range));
    out[2] = localToWorld.MultiplyPoint3(Vector3f(k, -k, range));
    out[3] = localToWorld.MultiplyPoint3(Vector3f(k, k, range));
    out[4] = localToWorld.MultiplyPoint3(Vector3f(-k, k, range));
}

Vector3f TriangleNormal(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    // Not normalised: the length is twice the triangle's area, and zero when the points lie on one
    // line. Swapping two points flips the direction.
    return Cross(b - a, c - a);
}
