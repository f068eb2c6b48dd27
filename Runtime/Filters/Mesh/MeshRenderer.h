#pragma once
#include <memory>
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GfxDevice/DrawCallBatcher.h"

// Draws its game object's mesh, one submesh per material slot. Under non-uniform
// scale it draws a private copy of the mesh with the scale applied, so that the
// world matrix it hands the device holds rotation and translation only.
class MeshRenderer : public Renderer
{
    CORVID_DECLARE_OBJECT_CLASS(MeshRenderer, Renderer, kClassIDMeshRenderer)

    MeshRenderer(MemoryLabel label, CreationMode mode);
    ~MeshRenderer() override;

    // The mesh messages, and the batch drawing the draw-call batcher hands runs to.
    static void InitializeClass();

    void WakeUp(int mode) override;
    void OnDeactivate(int mode) override { Renderer::OnDeactivate(mode); }
    // The mesh's own bounds inline, as the pending-renderer pass takes them; a missing
    // mesh or a statically batched one out of line.
    void UpdateLocalAABB() override
    {
        if (m_CachedMesh != nullptr && !IsStaticBatched())
            m_TransformInfo.localAABB = m_CachedMesh->GetBounds();
        else
            UpdateLocalAABBOfMissingOrBatchedMesh();
    }
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    // The combined mesh's instance ID for a statically batched renderer, else 0.
    intptr_t GetStaticBatchKey() const override;

    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetSharedMesh(PPtr<Mesh> mesh);
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    // The scaled copy under non-uniform scale, else the mesh; null without a mesh.
    Mesh* GetMeshUsedForRendering()
    {
        if (m_CachedMesh != nullptr && !m_ScaleDirty && m_ScaledMesh == nullptr)
            return m_CachedMesh;
        return UpdateMeshUsedForRendering();
    }
    // The scaled copy while one exists.
    Mesh* GetScaledMesh() const { return m_ScaledMesh != nullptr ? m_ScaledMesh->mesh : nullptr; }

    void OnTransformChanged(int mask);
    void OnDidModifyMesh();
    void OnDidModifyMeshBounds() { SetTransformDirty(); }
    void OnDidModifyMeshDelete() { m_CachedMesh = nullptr; }

    // Draws two or more batcher entries of mesh renderers with one pass, batching
    // runs of compatible entries statically or dynamically.
    static void RenderMultiple(const DrawCallBatcher::Entry* entries, int count, const ChannelAssigns& channels);

private:
    struct ScaledMesh
    {
        Matrix4x4f scaleMatrix;
        Mesh* mesh;
    };

    void UpdateLocalAABBOfMissingOrBatchedMesh();
    // Makes or drops the scaled copy when the scale changed.
    Mesh* UpdateMeshUsedForRendering();
    void UpdateCachedMesh();
    void DestroyScaledMesh();

    // Read by the pending-renderer pass: first, next to the base class's fields.
    Mesh* m_CachedMesh;
    ListNode<Object> m_MeshUserNode;
    PPtr<Mesh> m_Mesh;
    std::unique_ptr<ScaledMesh> m_ScaledMesh;
    bool m_ScaleDirty;
    bool m_MeshChanged;
};

// The bounds of the game object's geometry in its own space: an active, visible
// renderer's, else its mesh filter's mesh; false and a zero box without either.
bool GetObjectLocalBounds(Corvid::GameObject& gameObject, AABB& bounds);
