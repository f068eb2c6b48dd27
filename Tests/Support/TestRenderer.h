#pragma once
#include <functional>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/SceneNode.h"

// A renderer with settable bounds and layer that counts its visibility calls and
// follows its scene handle; the handlers let a test act from inside a callback
// ("OnWillRenderObject" included).
class TestRenderer : public BaseRenderer
{
public:
    explicit TestRenderer(const AABB& bounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), int layer = 0)
        : BaseRenderer(kRendererUnknown), bounds(bounds), layer(layer)
    {
    }

    void Render(int subsetIndex, const ChannelAssigns& channels) override {}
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
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int slot) const override { return PPtr<Material>(); }
    void SetSceneIndex(int value) override { handle = value; }
    int GetSceneIndex() const override { return handle; }

    // Moves the renderer: the next refresh reads the new bounds.
    void SetBounds(const AABB& value)
    {
        bounds = value;
        SetBoundsDirty();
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
};
