#pragma once
#include <cstdint>
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/dynamic_array.h"

class GrowableBuffer;
class Light;
struct ShadowCullData;
struct VisibleNode;

// A light that survived the culling of the current camera.
struct VisibleLight
{
    Light* light;
    // Its volume touches the camera's view volume; always for a directional light.
    bool visible;
    // Signed distance of its position from the camera plane; -infinity when directional.
    float centreDistance;
    // World bounds of its volume; infinite for a directional light.
    AABB bounds;
    // What each object's choice reads of the light, taken here so that it walks one
    // array instead of every light: position, range, type and masks, and the
    // brightness (luminance times intensity, 16 times that for a shadowed directional light).
    Vector3f position;
    float range;
    uint32_t cullingMask;
    int32_t type;
    int32_t lightmapping;
    float brightness;
    float renderModeOffset;
    bool renderable;
};

// A light that may touch the object being drawn.
struct LightCandidate
{
    Light* light;
    float importance;
    bool visible;
};

enum { kSHCoefficientCount = 9, kSHFloatCount = kSHCoefficientCount * 3, kMaxForwardVertexLights = 4 };

// The lights of one object drawn on the forward path; pixelLightCount pixel
// lights, then vertexLightCount vertex lights follow the record in the buffer.
struct ForwardLightsBlock
{
    // 9 coefficients as (r, g, b), coefficient-major.
    float sh[kSHFloatCount];
    Light* mainLight;
    int32_t pixelLightCount;
    int32_t vertexLightCount;
    // Of the last pixel light, 1 = none.
    float pixelFade;
    // Of the last vertex light, 1 = none.
    float vertexFade;
    // The faded last pixel light was repeated as the first vertex light.
    bool fadedLightInserted;

    Light* const* GetLights() const { return reinterpret_cast<Light* const*>(this + 1); }
};

// The lights of one object drawn with the device's vertex lights.
struct alignas(8) VertexLightsBlock
{
    int32_t count;

    Light* const* GetLights() const { return reinterpret_cast<Light* const*>(this + 1); }
};

// The light references follow each block in the buffer's 8-byte records.
static_assert(sizeof(ForwardLightsBlock) % 8 == 0 && sizeof(VertexLightsBlock) % 8 == 0, "light references follow the block directly");

// The one importance at which a candidate fades against its neighbours.
struct LightFade
{
    bool fades;
    float value;
};

// The active lights of the level, its main directional light, the lights the
// current camera sees, and the choice of lights for each object drawn.
class LightManager
{
public:
    LightManager();
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    void AddLight(Light* light);
    void RemoveLight(Light* light);
    void EvaluateMainLight(Light* light);
    void RecalculateMainLight();
    Light* GetMainLight() const { return m_MainLight; }

    // On the calling thread: handing it to a job would serve only the deferred path,
    // which these devices refuse.
    void CullLights(const ShadowCullData& cullData);
    void EndLightCulling();
    const dynamic_array<VisibleLight>& GetVisibleLights() const { return m_VisibleLights; }
    bool IsCullingActive() const { return m_CullingActive; }

    // Appends the object's candidates to the buffer, most important first; returns their count.
    int FindObjectLights(const VisibleNode& node, uint32_t layerMask, bool excludeAutoLights, GrowableBuffer& candidates) const;
    // Writes one forward block at the end of lights.
    void BuildForwardLights(const VisibleNode& node, bool lightmapped, bool dualLightmaps, bool useVertexLit, int pixelLightLimit, bool noAddPass,
        const ColorRGBAf& ambient, GrowableBuffer& lights, GrowableBuffer& candidates) const;
    void BuildVertexLights(const VisibleNode& node, bool lightmapped, GrowableBuffer& lights, GrowableBuffer& candidates) const;

    static void AddLightToSH(const VisibleNode& node, const Light& light, float sh[kSHFloatCount], float weight);
    static LightFade FadeFactor(const LightCandidate* candidates, int count, int index);

    const List<Light>& GetLights() const { return m_Lights; }

private:
    List<Light> m_Lights;
    dynamic_array<VisibleLight> m_VisibleLights;
    bool m_CullingActive;
    bool m_CullingDone;
    Light* m_MainLight;
    float m_MainLightBrightness;
};

// The level's light manager, held by its render settings; null without them.
LightManager* GetLightManagerPtr();
