#pragma once
#include <cstdint>
#include <memory>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/GfxDevice/RendererPropertyBlock.h"

class ChannelAssigns;
class GfxDevice;
class IntShader;
class LightmapSettings;
namespace Corvid { class Material; }

// What culling and the render loops keep of a renderer's placement.
struct TransformInfo
{
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    AABB localAABB;
    // 1 / uniform scale of the world matrix; 1 when unscaled.
    float invScale;
    // Scale-kind bits: 1 no scale, 2 uniform, 4 non-uniform, 8 mirrored.
    uint32_t transformType;
};

enum RendererType
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererParticleSystem = 4
};

// The face every drawable thing shows to culling and to the render loops.
class BaseRenderer
{
public:
    explicit BaseRenderer(RendererType type);
    virtual ~BaseRenderer() = default;

    virtual void Render(int subsetIndex, const ChannelAssigns& channels) = 0;
    // Recomputes the transform information and the world bounds.
    virtual void UpdateTransformInfo() = 0;
    virtual void RendererBecameVisible() { m_IsVisibleInScene = true; }
    virtual void RendererBecameInvisible() { m_IsVisibleInScene = false; }
    virtual int GetLayer() const = 0;
    // Subtracted from the queue's distance key.
    virtual float GetSortingBias() const { return 0.0F; }
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Corvid::Material> GetMaterial(int slot) const = 0;
    virtual int GetSubsetIndex(int materialIndex) const { return materialIndex; }
    // The identity of a statically batched renderer's combined mesh; 0 otherwise.
    virtual intptr_t GetStaticBatchKey() const { return 0; }
    // The scene registry moved this renderer's node.
    virtual void SetSceneIndex(int handle) {}
    virtual int GetSceneIndex() const { return -1; }
    // "OnWillRenderObject" to the owner's scripts; asked only of renderers whose
    // node says they have receivers.
    virtual void SendWillRenderObject() {}

    // Refreshes a stale transform information first.
    const AABB& CachedWorldBounds() { return UpdatedTransformInfo().worldAABB; }
    const TransformInfo& GetTransformInfo() const { return m_TransformInfo; }
    // Runs the refresh when the transform or the bounds changed since the last one.
    const TransformInfo& UpdatedTransformInfo()
    {
        if (m_TransformDirty || m_BoundsDirty)
        {
            UpdateTransformInfo();
            m_TransformDirty = false;
            m_BoundsDirty = false;
        }
        return m_TransformInfo;
    }
    void SetTransformDirty() { m_TransformDirty = true; }
    void SetBoundsDirty() { m_BoundsDirty = true; }
    bool IsTransformOrBoundsDirty() const { return m_TransformDirty || m_BoundsDirty; }

    RendererType GetRendererType() const { return RendererType(m_RendererType); }
    bool IsVisibleInScene() const { return m_IsVisibleInScene; }

    // -1 for none.
    int GetLightmapIndexInt() const { return m_LightmapIndex == 255 ? -1 : m_LightmapIndex; }
    // -1 and out-of-range values store none; the latter are an error.
    void SetLightmapIndexInt(int index);
    bool IsLightmapped() const { return m_LightmapIndex != 254 && m_LightmapIndex != 255; }
    const Vector4f& GetLightmapTilingOffset() const { return m_LightmapTilingOffset; }
    void SetLightmapTilingOffset(const Vector4f& value) { m_LightmapTilingOffset = value; }
    bool GetCastShadows() const { return m_CastShadows; }
    void SetCastShadows(bool value) { m_CastShadows = value; }
    bool GetReceiveShadows() const { return m_ReceiveShadows; }
    void SetReceiveShadows(bool value) { m_ReceiveShadows = value; }
    // Per-renderer shader values; null when the renderer has none.
    const RendererPropertyBlock* GetCustomProperties() const { return m_CustomProperties.get(); }
    void SetCustomProperties(std::unique_ptr<RendererPropertyBlock> block) { m_CustomProperties = std::move(block); }

protected:
    Vector4f m_LightmapTilingOffset;
    uint8_t m_RendererType;
    uint8_t m_LightmapIndex;
    bool m_CastShadows;
    bool m_ReceiveShadows;
    bool m_IsVisibleInScene;
    bool m_TransformDirty;
    bool m_BoundsDirty;
    TransformInfo m_TransformInfo;
    std::unique_ptr<RendererPropertyBlock> m_CustomProperties;
};

// The per-object state the render loops switch before drawing a renderer.

// The world matrix, then normalization (type & 6) and winding (bit 8) from the type.
void SetObjectMatrixWithScaleKind(GfxDevice& device, const Matrix4x4f& matrix, int transformType);
// corvid_Scale becomes (0, 0, fade, inverse scale); "ENABLE_LOD_FADE" is on unless
// the fade is exactly the no-fade value 0.999.
void SetObjectScaleAndLODFade(GfxDevice& device, float fade, float inverseScale);
// Binds the entry's three maps and switches the lightmap keywords; an index with
// no entry or an entry without a lightmap binds nothing. True when a map was bound.
bool SetupLightmaps(const LightmapSettings& settings, int lightmapIndex, const Vector4f& tilingOffset, bool setMatrix);
// Sets the renderer's values on the material for the properties the subshader
// uses. False when the renderer has no values.
bool ApplyCustomProperties(const BaseRenderer& renderer, Corvid::Material& material, const IntShader& shader, int subShaderIndex);
