#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/dynamic_array.h"

class Animation;
class LODGroup;
class Transform;
namespace Corvid { class Material; class Scene; }

// The component base of everything drawn from a game object. It keeps the
// renderer's node in the level's registry up to date: additions wait in the
// pending-update list for the next pass, removals happen at once. Never made on
// its own; the mesh and particle renderers derive from it. Main thread only.
class Renderer : public Corvid::Component, public BaseRenderer
{
    CORVID_DECLARE_OBJECT_CLASS(Renderer, Corvid::Component, kClassIDRenderer)
    CORVID_DECLARE_TRANSFER()

    typedef dynamic_array<PPtr<Corvid::Material>> MaterialArray;
    typedef dynamic_array<uint32_t> SubsetIndices;

    Renderer(RendererType type, MemoryLabel label, CreationMode mode);
    ~Renderer() override;

    // "OnTransformChanged" and "OnLayersChanged", and the registry's view of the class.
    static void InitializeClass();
    // The hidden transform of statically batched renderers without a usable root;
    // made at graphics start-up, destroyed when the player unloads.
    static void InitializeIdentityTransform();
    static void CleanupIdentityTransform();
    static Transform* GetIdentityTransform();

    void WakeUp(int mode) override;
    void CheckConsistency() override;
    void ResetToSceneDefaults() override;
    void OnMessageMaskChanged(int mask) override;
    void OnDeactivate(int mode) override;

    // What culling and the render loops see.
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    int GetLayer() const override;
    void UpdateTransformInfo() override;
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    // No range check: callers check against the count.
    PPtr<Corvid::Material> GetMaterial(int index) const override { return m_Materials[size_t(index)]; }
    // A slot past the stored indices (read data not yet made consistent) draws its own index.
    int GetSubsetIndex(int index) const override { return size_t(index) < m_SubsetIndices.size() ? int(m_SubsetIndices[size_t(index)]) : index; }
    // Only the scene calls it, when it adds, moves or removes the node.
    void SetSceneIndex(int handle) override { m_SceneHandle = handle; }
    int GetSceneIndex() const override { return m_SceneHandle; }
    void SendWillRenderObject() override;

    // Derived classes fill the local bounds.
    virtual void UpdateLocalAABB() {}
    // Settles the scene membership; run by the pending-update pass.
    virtual void UpdateRenderer();

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    bool GetVisible() const { return m_Visible; }
    // A derived class clears it to keep an enabled renderer out of the scene.
    void SetVisible(bool visible);
    // Enabled, visible, with an active game object.
    bool IsActive() const { return IsActiveOn(GetGameObjectPtr()); }
    bool IsActiveOn(const Corvid::GameObject* gameObject) const { return m_Enabled && m_Visible && gameObject != nullptr && gameObject->IsActive(); }
    bool IsInScene() const { return m_SceneHandle != kInvalidSceneHandle; }
    bool IsVisibleInScene() const { return IsInScene() && BaseRenderer::IsVisibleInScene(); }
    void SetPendingUpdate(bool link);
    bool IsPendingUpdate() const { return m_PendingUpdateNode.IsInList(); }

    // Both also list the node for the scene's bounds refresh.
    void SetTransformDirty();
    void SetBoundsDirty();
    void OnLayersChanged();

    void SetMaterialCount(int count);
    // The slot must exist.
    void SetMaterial(int index, PPtr<Corvid::Material> material);
    const MaterialArray& GetMaterialArray() const { return m_Materials; }
    // This renderer's own copy of the material in the slot (the default material's
    // when the slot is empty or missing), stored in the slot.
    Corvid::Material* GetMaterialInstance(int index);

    const SubsetIndices& GetSubsetIndices() const { return m_SubsetIndices; }
    void SetSubsetIndices(const uint32_t* indices, int count);
    bool IsStaticBatched() const { return !m_SubsetIndices.empty(); }
    PPtr<Transform> GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    void SetStaticBatchRoot(PPtr<Transform> root) { m_StaticBatchRoot = root; }
    // The game object's transform, or for a statically batched renderer the batch
    // root (the identity transform when that does not resolve).
    Transform& GetTransform();

    void SetLightmapIndex(int index) { SetLightmapIndexInt(index); }
    bool GetUseLightProbes() const { return m_UseLightProbes; }
    void SetUseLightProbes(bool use) { m_UseLightProbes = use; }
    PPtr<Transform> GetLightProbeAnchor() const { return m_LightProbeAnchor; }
    void SetLightProbeAnchor(PPtr<Transform> anchor) { m_LightProbeAnchor = anchor; }
    int GetLightProbeCellHint() const { return m_LightProbeCellHint; }
    void SetLightProbeCellHint(int cell) { m_LightProbeCellHint = cell; }
    // The anchor's position, else the centre of the given or cached world bounds;
    // the origin when the cached bounds are not finite.
    Vector3f GetLightProbePosition(const TransformInfo* info);
    // Set and cleared by the LOD group that lists this renderer.
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }
    // The animation that animates only while this renderer is seen; set and cleared by it.
    Animation* GetCullingAnimation() const { return m_CullingAnimation; }
    void SetCullingAnimation(Animation* animation) { m_CullingAnimation = animation; }

protected:
    void RemoveFromScene();
    // The flag says the renderer is a mesh renderer: its transform information is then refreshed inline.
    void UpdateSceneInfo(Corvid::Scene& scene, Corvid::GameObject& gameObject, bool meshRenderer);

private:
    friend void UpdateAllPendingRenderers();
    // Adds, refreshes or removes the scene node: the base update, inline in the pass.
    void SettleSceneMembership(Corvid::Scene* scene, bool meshRenderer);
    const TransformInfo& UpdatedMeshRendererTransformInfo();
    void RefreshTransformInfo(bool meshRenderer);
    Transform& GetTransformInline();
    // The world matrix keeps rotation and position only; the local bounds take the scale.
    __attribute__((noinline)) void MoveNonUniformScaleIntoLocalBounds(const Transform& transform);
    __attribute__((noinline)) Transform& GetStaticBatchTransform();
    void SyncSubsetIndices();
    void UpdateLODGroupInfo(SceneNode& node) const;
    template<class TransferFunction, class Container>
    void TransferRendererArray(TransferFunction& transfer, Container& data, const char* name, int32_t metaFlags);

    // What the pending-renderer pass reads comes first and together, next to the
    // transform information, so that a pass over many renderers touches few lines.
    SceneHandle m_SceneHandle;
    bool m_Enabled;
    bool m_Visible;
    bool m_UseLightProbes;
    ListNode<Renderer> m_PendingUpdateNode;
    LODGroup* m_LODGroup;
    SubsetIndices m_SubsetIndices;
    MaterialArray m_Materials;
    PPtr<Transform> m_StaticBatchRoot;
    PPtr<Transform> m_LightProbeAnchor;
    int32_t m_LightProbeCellHint;
    Animation* m_CullingAnimation;
};

// Settles every renderer waiting in the pending-update list; once per frame and
// after a level load.
void UpdateAllPendingRenderers();
// The renderer side of an object of a renderer class; null for other objects.
Renderer* ToRenderer(Object* object);
