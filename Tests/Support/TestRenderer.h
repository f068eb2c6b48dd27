#pragma once
#include <functional>
#include <memory>
#include <vector>
#include "External/hueform/ChannelAssigns.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/VBO.h"
#include "Runtime/Shaders/VertexBufferData.h"

// A renderer with settable bounds, layer and materials that counts its visibility
// calls and follows its scene handle; the handlers let a test act from inside a
// callback ("OnWillRenderObject" included). Drawn, it puts the front face of its
// bounds (the face at the smallest z) as two triangles through a buffer of the
// current device, so a camera test can read back where it landed.
class TestRenderer : public BaseRenderer
{
public:
    explicit TestRenderer(const AABB& bounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), int layer = 0)
        : BaseRenderer(kRendererUnknown), bounds(bounds), layer(layer)
    {
    }
    ~TestRenderer() override
    {
        // A buffer of a device that is gone went with it.
        if (m_Draw != nullptr && m_Draw->buffer != nullptr && GetGfxDevicePtr() == m_Draw->device)
            m_Draw->device->DeleteVBO(m_Draw->buffer);
    }

    void Render(int subsetIndex, const ChannelAssigns& channels) override
    {
        renderedSubsets.push_back(subsetIndex);
        VBO* buffer = Buffer();
        if (buffer == nullptr)
            return;
        const uint32_t present = 1u << kShaderChannelVertex;
        buffer->DrawVBO(channels, 0, 6, 0, 2, 0, 4, channels.GetSourceMap() & ~present, present);
    }
    void UpdateTransformInfo() override
    {
        ++transformUpdates;
        m_TransformInfo.worldMatrix = Matrix4x4f::identity;
        m_TransformInfo.worldAABB = bounds;
        m_TransformInfo.localAABB = bounds;
        m_TransformInfo.invScale = 1.0F;
        m_TransformInfo.transformType = 1;
    }
    void RendererBecameVisible() override
    {
        BaseRenderer::RendererBecameVisible();
        ++becameVisible;
        if (onBecameVisible)
            onBecameVisible();
    }
    void RendererBecameInvisible() override
    {
        BaseRenderer::RendererBecameInvisible();
        ++becameInvisible;
        if (onBecameInvisible)
            onBecameInvisible();
    }
    void SendWillRenderObject() override
    {
        ++willRender;
        if (onWillRender)
            onWillRender();
    }
    int GetLayer() const override { return layer; }
    int GetMaterialCount() const override { return int(materials.size()); }
    PPtr<Corvid::Material> GetMaterial(int slot) const override { return materials[slot]; }
    void SetSceneIndex(int value) override { handle = value; }
    int GetSceneIndex() const override { return handle; }

    // Moves the renderer: the next refresh reads the new bounds.
    void SetBounds(const AABB& value)
    {
        bounds = value;
        SetBoundsDirty();
        m_VerticesStale = true;
    }

    AABB bounds;
    int layer;
    SceneHandle handle = kInvalidSceneHandle;
    int becameVisible = 0;
    int becameInvisible = 0;
    int transformUpdates = 0;
    int willRender = 0;
    std::function<void()> onBecameVisible;
    std::function<void()> onBecameInvisible;
    std::function<void()> onWillRender;
    std::vector<PPtr<Corvid::Material>> materials;
    std::vector<int> renderedSubsets;

private:
    // Made on the first draw, on the device current then; kept out of line so the
    // renderers culled by the benchmarks stay small.
    struct DrawBuffer
    {
        GfxDevice* device = nullptr;
        VBO* buffer = nullptr;
        bool stale = true;
    };

    // Null on a device without buffers.
    VBO* Buffer()
    {
        GfxDevice* device = GetGfxDevicePtr();
        if (device == nullptr)
            return nullptr;
        if (m_Draw == nullptr)
            m_Draw.reset(new DrawBuffer);
        if (m_Draw->device != device)
        {
            m_Draw->buffer = device->CreateVBO();
            m_Draw->device = device;
            m_Draw->stale = true;
        }
        if (m_Draw->buffer != nullptr && (m_Draw->stale || m_VerticesStale))
        {
            const Vector3f lo = bounds.m_Center - bounds.m_Extent;
            const Vector3f hi = bounds.m_Center + bounds.m_Extent;
            Vector3f vertices[4] = {Vector3f(lo.x, lo.y, lo.z), Vector3f(hi.x, lo.y, lo.z), Vector3f(hi.x, hi.y, lo.z), Vector3f(lo.x, hi.y, lo.z)};
            VertexBufferData data = {};
            data.channels[kShaderChannelVertex] = vertices;
            data.stride = sizeof(Vector3f);
            data.vertexCount = 4;
            m_Draw->buffer->UpdateVertexData(data);
            // The buffer may keep the index address to rebuild after a context loss.
            m_Draw->buffer->UpdateIndexData(IndexBufferData{kQuadIndices, 2, 6});
            m_Draw->stale = false;
            m_VerticesStale = false;
        }
        return m_Draw->buffer;
    }

    static constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};
    std::unique_ptr<DrawBuffer> m_Draw;
    bool m_VerticesStale = true;
};
