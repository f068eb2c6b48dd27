/*
 * Finds the lights that matter to an object and sorts them into main, pixel, vertex and spherical
 * harmonics lighting. AddLight, RemoveLight and EvaluateMainLight maintain the brightest suitable
 * directional light in m_MainLight. For a view, CullLights fills m_VisibleLights;
 * BuildForwardLights and BuildVertexLights then rank those lights for one object through
 * FindObjectLights, and EndLightCulling empties the list, so builds belong between the two.
 * Results are appended to the caller's lights buffer, while the candidates buffer is scratch space
 * that both builds cut back to its former size.
 */
#include "Runtime/Camera/LightManager.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/Sphere.h"
#include "Runtime/Utilities/GrowableBuffer.h"

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();
const int kMaxVertexLitLights = 8;
// 1 / Y0: coefficient 0 of a constant colour.
const float kAmbientSHScale = 3.5449078F;
const float kSHLightScale = 2.956793F;

// The weights add up to 1, so a white light ranks by its intensity alone.
float Luminance(const ColorRGBAf& color)
{
    return 0.3F * color.r + 0.59F * color.g + 0.11F * color.b;
}

// How bright a light counts when lights are ranked; a shadowed directional light 16 times more.
float RankingBrightness(const Light& light)
{
    const float brightness = Luminance(light.GetColor()) * light.GetIntensity();
    return light.GetType() == kLightDirectional && light.GetShadows().m_Type != 0 ? brightness * 16.0F : brightness;
}

// Puts the render modes in separate tiers as long as brightness stays far below 1000: an Important
// light of importance 0.01 ranks at 1000.01, ahead of an Auto light at 50.
float RenderModeOffset(int renderMode)
{
    switch (renderMode)
    {
    case kLightRenderModeImportant:
        return 1000.0F;
    case kLightRenderModeNotImportant:
        return -1000.0F;
    default:
        return 0.0F;
    }
}

// The object's layer as a single bit, for testing against a light's culling mask: layer 3 gives 8.
uint32_t LayerMaskOf(const VisibleNode& node)
{
    return 1u << node.renderer->GetLayer();
}

int MaxVertexLitLights()
{
    return std::min(GetGraphicsCaps().maxLights, kMaxVertexLitLights);
}

// Brings the spot's frustum into the object's local space and tests the local box there, which
// fits a rotated object more closely than its world box.
bool SpotTouchesObject(const Light& light, const TransformInfo& info)
{
    const float range = light.GetRange();
    Matrix4x4f projection;
    // The near plane follows the range but stays at or above 0.0001, as a perspective projection
    // cannot start at 0: range 100 gives 0.001.
    Matrix4x4SetPerspectiveCotan(projection, light.GetCotanHalfSpotAngle(), std::max(range * 0.00001F, 0.0001F), range);
    // The light looks down its +z; the projection down -z.
    Matrix4x4f flipZ;
    Matrix4x4SetScale(flipZ, Vector3f(1.0F, 1.0F, -1.0F));
    Matrix4x4f lightView, viewProjection, clip;
    MultiplyMatrices4x4(flipZ.m_Data, light.GetWorldToLocalMatrix().m_Data, lightView.m_Data);
    MultiplyMatrices4x4(projection.m_Data, lightView.m_Data, viewProjection.m_Data);
    // Including the object's world matrix makes the extracted planes local to the object, ready
    // for localAABB.
    MultiplyMatrices4x4(viewProjection.m_Data, info.worldMatrix.m_Data, clip.m_Data);
    Plane planes[6];
    ExtractProjectionPlanes(clip, planes);
    return BoxInsideFrustumPlanes(info.localAABB, planes);
}

// Copies what the per-object tests read, so they need not go back to the Light for it. A field
// changed on the light afterwards shows up here at the next CullLights.
VisibleLight MakeVisibleLight(Light* light, bool visibleToCamera, float centreDistance, const AABB& bounds)
{
    VisibleLight visible;
    visible.light = light;
    visible.visible = visibleToCamera;
    visible.centreDistance = centreDistance;
    visible.bounds = bounds;
    visible.position = light->GetWorldPosition();
    visible.range = light->GetRange();
    visible.cullingMask = light->GetCullingMask();
    visible.type = light->GetType();
    visible.lightmapping = light->GetLightmappingForRender();
    visible.brightness = RankingBrightness(*light);
    visible.renderModeOffset = RenderModeOffset(light->GetRenderMode());
    visible.renderable = light->IsValidToRender();
    return visible;
}

// The object's frame for point-light tests, taken once per object rather than once per light.
struct ObjectFrame
{
    Vector3f position;
    // The columns of the world matrix, which still contain the object's scale; scaleSquared
    // cancels it in PointTouchesObject.
    Vector3f axisX, axisY, axisZ;
    float invScale;
    float scaleSquared;

    explicit ObjectFrame(const TransformInfo& info)
        : position(info.worldMatrix.GetPosition())
        , axisX(info.worldMatrix.Get(0, 0), info.worldMatrix.Get(1, 0), info.worldMatrix.Get(2, 0))
        , axisY(info.worldMatrix.Get(0, 1), info.worldMatrix.Get(1, 1), info.worldMatrix.Get(2, 1))
        , axisZ(info.worldMatrix.Get(0, 2), info.worldMatrix.Get(1, 2), info.worldMatrix.Get(2, 2))
        , invScale(info.invScale)
        , scaleSquared(info.invScale * info.invScale)
    {
    }
};

// Moves the light's sphere into local space, assuming uniform scale. At scale 2, axisX is (2, 0,
// 0) and invScale 0.5: an offset of (4, 0, 0) gives 8 * 0.25 = 2, and range 6 becomes 3.
bool PointTouchesObject(const VisibleLight& light, const ObjectFrame& frame, const AABB& localBounds)
{
    const Vector3f offset = light.position - frame.position;
    const Sphere sphere = {Vector3f(Dot(offset, frame.axisX), Dot(offset, frame.axisY), Dot(offset, frame.axisZ)) * frame.scaleSquared,
        light.range * frame.invScale};
    return IntersectAABBSphere(localBounds, sphere);
}
}

// The manager is a part of the render settings, so it is null whenever they are.
LightManager* GetLightManagerPtr()
{
    RenderSettings* settings = GetRenderSettingsInstance();
    return settings != nullptr ? &settings->GetLightManager() : nullptr;
}

LightManager::LightManager()
    : m_CullingActive(false)
    , m_CullingDone(false)
    , m_MainLight(nullptr)
    , m_MainLightBrightness(0.0F)
{
}

LightManager::~LightManager() = default;

void LightManager::AddLight(Light* light)
{
    m_Lights.PushBack(light->GetListNode());
    // A new light can only take over as main light by being brighter than the current one.
    EvaluateMainLight(light);
}

void LightManager::RemoveLight(Light* light)
{
    // Unlinked first, so that the recalculation cannot pick the light that is leaving.
    UnlinkListNode(light->GetListNode());
    if (light == m_MainLight)
        RecalculateMainLight();
}

// Call this when a listed light's type, colour, intensity or mode changes. It compares that one
// light with the current main light and walks the whole list only when the main light itself got
// dimmer.
void LightManager::EvaluateMainLight(Light* light)
{
    // Brightness stays 0 for a light that may not be main: one that is not directional, is set to
    // Not Important or is baked only.
    float brightness = 0.0F;
    if (light->GetType() == kLightDirectional && light->GetRenderMode() != kLightRenderModeNotImportant
        && light->GetLightmappingForRender() != kLightmappingBakedOnly)
        brightness = RankingBrightness(*light);
    // Another light may now be brighter, and which one is not remembered. The nested call does not
    // recurse again, because m_MainLight is reset before the list is walked.
    if (light == m_MainLight && brightness < m_MainLightBrightness)
    {
        RecalculateMainLight();
        return;
    }
    // The earlier light keeps a tie.
    if (m_MainLight != nullptr && brightness <= m_MainLightBrightness)
        return;
    // Keeps unsuitable and black lights out, so m_MainLight can remain null.
    if (brightness > 0.0F)
    {
        m_MainLight = light;
        m_MainLightBrightness = brightness;
    }
}

void LightManager::RecalculateMainLight()
{
    m_MainLight = nullptr;
    m_MainLightBrightness = 0.0F;
    for (Light* light : m_Lights)
        EvaluateMainLight(light);
}

// Collects this view's lights. Those outside the camera's view are kept with visible = false,
// because objects can still get them as vertex or spherical harmonics light.
void LightManager::CullLights(const ShadowCullData& cullData)
{
    m_CullingActive = true;
    m_VisibleLights.resize_uninitialized(0);
    const Vector3f& viewDirection = cullData.viewDirection;
    // A plane through the camera facing along the view, so distances to it are depths: for a
    // camera at z = 5 looking along +z, a point at z = 12 has depth 7.
    const Plane cameraPlane = {viewDirection, -Dot(viewDirection, cullData.cameraPosition)};
    const float farDistance = cullData.farDistance;
    for (Light* light : m_Lights)
    {
        // Baked lights are already in the lightmaps, and an empty mask reaches no layer. This also
        // removes area lights, which report themselves as baked.
        if (light->GetLightmappingForRender() == kLightmappingBakedOnly || light->GetCullingMask() == 0)
            continue;
        if (light->GetType() == kLightDirectional)
        {
            // A directional light reaches everywhere, hence infinite bounds, and a distance that
            // puts it before all others.
            m_VisibleLights.push_back(MakeVisibleLight(light, true, -kInfinity, AABB(Vector3f(0.0F, 0.0F, 0.0F), Vector3f(kInfinity, kInfinity, kInfinity))));
            continue;
        }
        const Matrix4x4f localToWorld = light->GetLocalToWorldMatrixNoScale();
        const Vector3f centre = localToWorld.GetPosition();
        const bool spot = light->GetType() == kLightSpot;
        // For a spot this is the length of the cone's slanted side: range 10 with a 120 degree
        // angle gives 10 / cos 60 = 20.
        const float radius = spot ? light->GetRange() * light->GetInvCosHalfSpotAngle() : light->GetRange();
        const float distance = cameraPlane.GetDistanceToPoint(centre);
        VisibleLight visible = MakeVisibleLight(light, SphereInsideFrustumPlanes(centre, radius, cullData.cameraCullPlanes), distance,
            AABB(centre, Vector3f(radius, radius, radius)));
        if (spot)
        {
            // The spot's five pyramid points give a smaller box than the sphere around its origin,
            // and a better nearest depth.
            Vector3f pyramid[5];
            GetSpotLightPyramid(*light, localToWorld, pyramid);
            float nearest = cameraPlane.GetDistanceToPoint(pyramid[0]);
            Vector3f low = pyramid[0], high = pyramid[0];
            for (int i = 1; i < 5; ++i)
            {
                nearest = std::min(nearest, cameraPlane.GetDistanceToPoint(pyramid[i]));
                low = Min(low, pyramid[i]);
                high = Max(high, pyramid[i]);
            }
            // Both values bound the nearest depth from below, so the larger is the closer
            // estimate. With the origin at depth 50, radius 20 and a nearest corner at 28, it is
            // 30.
            nearest = std::max(nearest, distance - radius);
            // The camera planes were tested against the sphere; this also drops spots lying wholly
            // beyond cullData.farDistance.
            if (nearest > farDistance)
                visible.visible = false;
            visible.bounds = AABB((low + high) * 0.5F, (high - low) * 0.5F);
        }
        m_VisibleLights.push_back(visible);
    }
    m_CullingDone = true;
}

// The entries hold plain Light pointers, so the lights must stay alive until this call has emptied
// the list.
void LightManager::EndLightCulling()
{
    m_CullingActive = false;
    m_CullingDone = false;
    m_VisibleLights.clear();
}

// Appends the lights touching the object to candidates, sorted by falling importance, and returns
// their number. The caller reads them from the size the buffer had before the call and truncates
// it when done.
int LightManager::FindObjectLights(const VisibleNode& node, uint32_t layerMask, bool excludeAutoLights, GrowableBuffer& candidates) const
{
    const TransformInfo& info = node.transformInfo;
    const Vector3f objectCentre = info.worldAABB.m_Center;
    const AABB worldBounds = info.worldAABB;
    const AABB localBounds = info.localAABB;
    const ObjectFrame frame(info);
    // Room for every visible light at once; the unused tail is given back below.
    const size_t start = candidates.Reserve(sizeof(LightCandidate) * m_VisibleLights.size());
    LightCandidate* const first = candidates.At<LightCandidate>(start);
    int count = 0;
    for (const VisibleLight& visible : m_VisibleLights)
    {
        // A light that fails IsValidToRender, such as a point light with range 0, stops here
        // before anything is divided by its range.
        if ((visible.cullingMask & layerMask) == 0 || !visible.renderable)
            continue;
        if (excludeAutoLights && visible.lightmapping == kLightmappingAuto)
            continue;
        const int type = visible.type;
        // The cheap box test runs first, so the frustum is built only for spots that come near.
        // Directional lights skip both tests.
        if (type == kLightSpot && (!IntersectAABBAABB(visible.bounds, worldBounds) || !SpotTouchesObject(*visible.light, info)))
            continue;
        if (type == kLightPoint && (!IntersectAABBAABB(visible.bounds, worldBounds) || !PointTouchesObject(visible, frame, localBounds)))
            continue;
        float importance = visible.brightness;
        // Distance is measured to the centre of the object's bounds. A light of brightness 2 and
        // range 10 that is 10 away counts 2 / 26, about 0.077; the mode offset is added
        // afterwards, so distance does not weaken it.
        if (type != kLightDirectional)
            importance *= LightAttenuation(SqrMagnitude(objectCentre - visible.position), visible.range);
        importance += visible.renderModeOffset;
        // Most important first; objects see few lights, so insertion keeps the order cheaply.
        int at = count++;
        for (; at > 0 && first[at - 1].importance < importance; --at)
            first[at] = first[at - 1];
        // Equal importance does not move an entry, so ties keep the order of m_VisibleLights.
        first[at] = {visible.light, importance, visible.visible};
    }
    candidates.Truncate(start + sizeof(LightCandidate) * size_t(count));
    return count;
}

// Tells how far the light at index stands above its successor, relative to the gap between its two
// neighbours. As it sinks towards the next light its share goes to 0, so swapping places causes no
// jump in lighting.
LightFade LightManager::FadeFactor(const LightCandidate* candidates, int count, int index)
{
    // Both neighbours are needed, so the first and last candidates do not fade; this also covers
    // an index of -1.
    if (index <= 0 || index >= count - 1)
        return {false, 1.0F};
    const float difference = candidates[index - 1].importance - candidates[index + 1].importance;
    // A gap this large comes from the render mode offsets rather than from brightness, and is no
    // basis for a fade.
    if (difference >= 1000.0F)
        return {false, 1.0F};
    // Importances 3, 2, 1 give 1 / 2.001, about 0.5. The small addend avoids a division by zero
    // when all three are equal.
    const float fade = (candidates[index].importance - candidates[index + 1].importance) / (difference + 0.001F);
    return {true, std::clamp(fade, 0.0F, 1.0F)};
}

// Writes one ForwardLightsBlock followed by its light pointers, pixel lights first and vertex
// lights after them. Candidates are visited in order of importance, so the strongest get the pixel
// passes and the weakest end up in the harmonics.
void LightManager::BuildForwardLights(const VisibleNode& node, bool lightmapped, bool dualLightmaps, bool useVertexLit, int pixelLightLimit, bool noAddPass,
    const ColorRGBAf& ambient, GrowableBuffer& lights, GrowableBuffer& candidates) const
{
    // Probes carry the baked lights, so those stay out unless dual lightmaps bake only the far part.
    Renderer* probeRenderer = FindLightProbeRenderer(node.renderer);
    const bool probeExcludes = probeRenderer != nullptr && !dualLightmaps;
    const uint32_t layerMask = LayerMaskOf(node);
    const size_t candidatesStart = candidates.GetSize();
    const int candidateCount = FindObjectLights(node, layerMask, lightmapped || probeExcludes, candidates);

    const size_t blockOffset = lights.Reserve(sizeof(ForwardLightsBlock));
    if (useVertexLit)
    {
        // Vertex-lit objects take the strongest candidates up to the device's limit and return
        // before any main light, probe or harmonics work.
        const int count = std::min(candidateCount, MaxVertexLitLights());
        const size_t lightsOffset = lights.Reserve(sizeof(Light*) * size_t(count));
        ForwardLightsBlock* block = lights.At<ForwardLightsBlock>(blockOffset);
        *block = ForwardLightsBlock{{}, nullptr, 0, count, 1.0F, 1.0F, false};
        const LightCandidate* found = candidates.At<LightCandidate>(candidatesStart);
        Light** out = lights.At<Light*>(lightsOffset);
        for (int i = 0; i < count; ++i)
            out[i] = found[i].light;
        candidates.Truncate(candidatesStart);
        return;
    }

    // Every light fits behind the block (a faded one twice), so it stays in place while
    // it is filled: pixel lights go there directly, vertex lights follow them at the end.
    const size_t lightsOffset = lights.Reserve(sizeof(Light*) * size_t(candidateCount + 1));
    // Pointers are taken after both reservations, since growing the buffer may move its contents.
    ForwardLightsBlock* block = lights.At<ForwardLightsBlock>(blockOffset);
    Light** const pixelLights = lights.At<Light*>(lightsOffset);
    const LightCandidate* found = candidates.At<LightCandidate>(candidatesStart);
    int pixelCount = 0;
    // One slot more than the limit, so the faded pixel light can be put in front before the
    // surplus is cut.
    Light* vertexLights[kMaxForwardVertexLights + 1];
    int vertexCount = 0;

    Light* mainLight = m_MainLight;
    // The main light is chosen for the whole level; this object may still refuse it because of its
    // layer, its cookie, or baked light the probes already supply. The loop below then looks for a
    // substitute.
    if (mainLight != nullptr && ((mainLight->GetCullingMask() & layerMask) == 0 || mainLight->HasCookie()
        || (probeExcludes && mainLight->GetLightmappingForRender() == kLightmappingAuto)))
        mainLight = nullptr;
    // Red, green and blue lie next to each other for each coefficient. An ambient red of 1 stores
    // 3.5449, which times the constant basis value 0.2821 gives 1 again.
    float* const sh = block->sh;
    std::fill(sh, sh + kSHFloatCount, 0.0F);
    sh[0] = ambient.r * kAmbientSHScale;
    sh[1] = ambient.g * kAmbientSHScale;
    sh[2] = ambient.b * kAmbientSHScale;

    const bool canAddPass = !noAddPass;
    int lastIndex = -1;
    for (int j = 0; j < candidateCount; ++j)
    {
        Light* light = found[j].light;
        const int renderMode = light->GetRenderMode();
        const bool excludedHere = lightmapped && light->GetLightmappingForRender() == kLightmappingRealtimeOnly;
        if (light == mainLight && !excludedHere)
            continue;
        bool tryPixel = true;
        if (mainLight == nullptr && light->GetType() == kLightDirectional)
        {
            if (renderMode == kLightRenderModeNotImportant)
                tryPixel = false;
            else if (!light->HasCookie() && !excludedHere)
            {
                // Candidates come sorted, so the first directional light to get here is the most
                // important one that qualifies.
                mainLight = light;
                continue;
            }
        }
        // Important lights ignore the limit but still count towards it: with a limit of 2 and two
        // Important lights, no Auto light gets a pass.
        if (tryPixel && canAddPass && (renderMode == kLightRenderModeImportant || (renderMode == kLightRenderModeAuto && pixelCount < pixelLightLimit)))
        {
            // An invisible light gets no pass of its own and nothing else either.
            if (found[j].visible)
            {
                pixelLights[pixelCount++] = light;
                // Remembers the Auto light that took the last free place, the one that would drop
                // out first. When an Important light fills it, nothing is recorded and nothing
                // fades.
                if (renderMode != kLightRenderModeImportant && pixelCount == pixelLightLimit)
                    lastIndex = j;
            }
            continue;
        }
        // Lightmapped objects get no vertex or harmonics light from the remaining candidates.
        if (lightmapped)
            continue;
        // Directional lights go straight to the harmonics, as does whatever no longer fits the
        // vertex slots.
        if (light->GetType() == kLightDirectional || vertexCount >= kMaxForwardVertexLights)
            AddLightToSH(node, *light, sh, 1.0F);
        else
            vertexLights[vertexCount++] = light;
    }

    // Taken before the faded light is repeated below, so that light is not counted twice.
    const int lightCount = pixelCount + vertexCount;
    bool vertexLightDropped = false;
    bool fadedLightInserted = false;
    float pixelFade = 1.0F;
    const LightFade fade = FadeFactor(found, candidateCount, lastIndex);
    if (fade.fades)
    {
        pixelFade = fade.value;
        if (!lightmapped)
        {
            Light* faded = found[lastIndex].light;
            // The share missing from the pixel pass goes to the harmonics: at a fade of 0.7 they
            // receive 0.3.
            if (faded->GetType() == kLightDirectional)
                AddLightToSH(node, *faded, sh, 1.0F - fade.value);
            else
            {
                // The last pixel light repeats as the first vertex light with the rest of its share.
                std::copy_backward(vertexLights, vertexLights + vertexCount, vertexLights + vertexCount + 1);
                vertexLights[0] = faded;
                fadedLightInserted = true;
                // The surplus entry is the last one, the least important vertex light.
                if (++vertexCount > kMaxForwardVertexLights)
                {
                    vertexCount = kMaxForwardVertexLights;
                    vertexLightDropped = true;
                }
            }
        }
    }
    float vertexFade = 1.0F;
    if (vertexCount >= 1)
    {
        // After a drop, the last vertex light left is one candidate earlier, so the index moves
        // back with it.
        const LightFade last = FadeFactor(found, candidateCount, vertexLightDropped ? lightCount - 2 : lightCount - 1);
        if (last.fades)
            vertexFade = last.value;
    }

    // Added to the ambient and light terms already summed, so it must come after the array has
    // been initialised.
    if (probeRenderer != nullptr)
        AddLightProbeSH(*probeRenderer, node.transformInfo, sh);

    // Vertex lights could not be placed earlier, because their start depends on the final pixel
    // count.
    for (int i = 0; i < vertexCount; ++i)
        pixelLights[pixelCount + i] = vertexLights[i];
    lights.Truncate(lightsOffset + sizeof(Light*) * size_t(pixelCount + vertexCount));
    block->mainLight = mainLight;
    block->pixelLightCount = pixelCount;
    block->vertexLightCount = vertexCount;
    block->pixelFade = pixelFade;
    block->vertexFade = vertexFade;
    block->fadedLightInserted = fadedLightInserted;
    candidates.Truncate(candidatesStart);
}

// The simpler list for vertex lighting: a count and the strongest lights, without main light,
// fades or harmonics.
void LightManager::BuildVertexLights(const VisibleNode& node, bool lightmapped, GrowableBuffer& lights, GrowableBuffer& candidates) const
{
    const size_t candidatesStart = candidates.GetSize();
    const int candidateCount = FindObjectLights(node, LayerMaskOf(node), lightmapped, candidates);
    const int count = std::min(candidateCount, MaxVertexLitLights());
    // Header and pointers are reserved in one piece, so the pointers start directly behind the
    // block.
    const size_t blockOffset = lights.Reserve(sizeof(VertexLightsBlock) + sizeof(Light*) * size_t(count));
    VertexLightsBlock* block = lights.At<VertexLightsBlock>(blockOffset);
    block->count = count;
    Light** out = reinterpret_cast<Light**>(block + 1);
    const LightCandidate* found = candidates.At<LightCandidate>(candidatesStart);
    for (int i = 0; i < count; ++i)
        out[i] = found[i].light;
    candidates.Truncate(candidatesStart);
}

// Adds one light to the nine colour coefficients, treating it as coming from a single direction
// for the whole object. The weight lets a fading light contribute just a part.
void LightManager::AddLightToSH(const VisibleNode& node, const Light& light, float sh[kSHFloatCount], float weight)
{
    const TransformInfo& info = node.transformInfo;
    const Vector3f& centre = info.worldAABB.m_Center;
    Vector3f direction;
    float intensity = light.GetIntensity();
    // The basis needs the direction towards the light, the opposite of the way it shines.
    if (light.GetType() == kLightDirectional)
        direction = -light.GetWorldDirection();
    else
    {
        const Vector3f toLight = light.GetWorldPosition() - centre;
        const float length = Magnitude(toLight);
        // A light exactly at the centre has no direction; zero avoids the division and leaves the
        // linear terms empty.
        direction = length > 0.0F ? toLight / length : Vector3f(0.0F, 0.0F, 0.0F);
        // An object larger than the light's reach gets only the share its range covers.
        const float scale = 1.0F / info.invScale;
        const float extentSquared = SqrMagnitude(info.localAABB.m_Extent * scale);
        const float rangeSquared = light.GetRange() * light.GetRange();
        // With range 2 and an extent of length 4, the share is 4 / 16 = 0.25.
        if (rangeSquared < extentSquared)
            intensity *= rangeSquared / extentSquared;
        // The distance is at least the object's extent, so a light inside a large object does not
        // count at full strength.
        intensity *= light.AttenuationForSquaredDistance(std::max(extentSquared, SqrMagnitude(toLight)));
    }
    const ColorRGBAf color = ConvertColorToWorkingSpace(light.GetColor());
    const float x = direction.x, y = direction.y, z = direction.z;
    // The nine real spherical harmonics of bands 0 to 2 in the light's direction, in the order in
    // which the coefficients are stored.
    const float basis[kSHCoefficientCount] = {
        0.2820948F,
        -0.48860252F * y,
        0.48860252F * z,
        -0.48860252F * x,
        1.0925485F * x * y,
        -1.0925485F * y * z,
        0.9461747F * (z * z - 1.0F / 3.0F),
        -1.0925485F * x * z,
        0.54627424F * (x * x - y * y),
    };
    const float scale = intensity * 2.0F * weight * kSHLightScale;
    const float channels[3] = {color.r * scale, color.g * scale, color.b * scale};
    // Adds instead of assigning, so lights, ambient and probes can share one array: coefficient 2
    // of green is at 2 * 3 + 1 = 7.
    for (int k = 0; k < kSHCoefficientCount; ++k)
        for (int c = 0; c < 3; ++c)
            sh[k * 3 + c] += basis[k] * channels[c];
}
