#pragma once
#include <vector>
#include "Kits/Occlusion/OcclusionKit.h"
#include "Runtime/BaseClasses/ClassReference.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/AnimationCullingNode.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/dynamic_array.h"

struct RendererClass
{
    static constexpr ClassID kClassID = kClassIDRenderer;
    static const char* GetTypeString() { return "PPtr<Renderer>"; }
};
// No class of this player is a portal, so the references are kept and written
// back but never resolved.
struct OcclusionPortalClass
{
    static const char* GetTypeString() { return "PPtr<OcclusionPortal>"; }
};

// Answers whether the node the culling found is visible to the caller.
typedef bool SceneCullCallback(void* culler, const SceneNode& node, const AABB& bounds);

namespace Corvid
{
// The level's registry of every renderer taking part in culling: nodes, world
// bounds and visibility bytes in three parallel arrays indexed by SceneHandle.
// Code walking the nodes and calling out raises the iteration depth, so removals
// wait and additions are refused until it ends.
class Scene : public LevelGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(Scene, LevelGameManager, kClassIDScene)
    CORVID_DECLARE_TRANSFER()

    typedef std::vector<ClassReference<RendererClass>> RendererReferences;
    typedef std::vector<ClassReference<OcclusionPortalClass>> PortalReferences;

    Scene(MemoryLabel label, CreationMode mode);
    ~Scene() override;

    // The renderer side of an object of the renderer classes; installed by them.
    static void SetRendererCast(BaseRenderer* (*cast)(Object& object));

    // The next camera binds the occlusion data again.
    void WakeUp(int mode) override;

    // -1 (nothing added) while the nodes are being walked.
    SceneHandle AddRenderer(BaseRenderer* renderer);
    // The node's renderer; none (with an error) for a handle out of range. The
    // caller resets its own handle.
    BaseRenderer* RemoveRenderer(SceneHandle handle);
    void SetRendererAABB(SceneHandle handle, const AABB& bounds)
    {
        m_BoundingBoxes[handle] = bounds;
        m_RendererNodes[handle].boundsDirty = 0;
    }
    // Lists the handle once until the next recalculation.
    void SetDirtyAABB(SceneHandle handle);
    void RecalculateDirtyBounds();
    void SetPreventAddRemoveRenderer(bool prevent);
    // Highest handle first, so no pending node moves before its own removal.
    void ApplyPendingRemovals();
    // Became-visible calls for nodes first seen this frame; ends each culling.
    void NotifyVisible();
    // Start of frame: became-invisible for nodes seen the frame before but not in
    // the one just finished; then shifts this frame's visibility into the previous.
    void NotifyInvisible();
    void ClearVisibility();
    // The level's occlusion data bytes; rejected bytes leave the scene without data.
    void ReplaceOcclusionData(const uint8_t* bytes, size_t size);
    bool HasOcclusionData() const { return m_OcclusionData != nullptr; }
    bool HasOcclusionQuery() const { return m_OcclusionQuery != nullptr; }
    const Occlusion::GateStates& GetGateStates() const { return m_GateStates; }
    RendererReferences& GetOcclusionRenderers() { return m_PVSObjectsArray; }
    PortalReferences& GetOcclusionPortals() { return m_PVSPortalsArray; }
    void SetQueryMode(uint32_t mode) { m_QueryMode = mode; }
    // Places the renderer of occlusion object i at node i; missing ones get placeholders.
    void BindOcclusionData();

    // The animation unlinks the node itself.
    void AddAnimationNode(AnimationCullingNode& node);

    // Hands every node the camera sees to the callback and marks those it accepts,
    // then the frame's and the camera's intermediate renderers it sees; ends with
    // the became-visible pass.
    void CullScene(CullingParameters& params, SceneCullCallback* callback, void* culler, IntermediateRenderers* cameraIntermediates = nullptr);
    // Before each camera renders.
    void BeginCameraRender();
    // Renderers for this frame only; the scene destroys them after rendering.
    void AddIntermediateRenderer(IntermediateRenderer* renderer) { m_IntermediateRenderers.push_back(renderer); }
    void ClearIntermediateRenderers() { ::ClearIntermediateRenderers(m_IntermediateRenderers); }
    // What culling does to a node it saw.
    void MarkVisible(SceneHandle handle) { m_VisibilityFlags[handle] |= kVisibleInCurrentFrame; }

    int GetRendererNodeCount() const { return int(m_RendererNodes.size()); }
    SceneNode& GetRendererNode(SceneHandle handle) { return m_RendererNodes[handle]; }
    const SceneNode* GetRendererNodes() const { return m_RendererNodes.data(); }
    const AABB* GetBoundingBoxes() const { return m_BoundingBoxes.data(); }
    const uint8_t* GetVisibilityFlags() const { return m_VisibilityFlags.data(); }
    bool IsIterating() const { return m_IterationDepth != 0; }

private:
    // Occlusion objects sit at fixed slots 0 to N-1 while the data is held.
    int GetOcclusionObjectCount() const;
    void ReleaseOcclusionData();
    void ReleaseOcclusionQuery();
    void UnbindOcclusionData();
    void AppendPlaceholderNode(int object);
    void ReorderOcclusionNodes();
    void CreateOcclusionQuery();
    // Candidates of the query's list, then of the nodes after the occlusion objects.
    int CollectOcclusionCandidates(CullingParameters& params, int32_t* candidates);
    bool PassesBoxTest(const CullingParameters& params, const AABB& bounds) const;
    void CullAnimationNodes(const CullingParameters& params);
    void SwapNodes(int a, int b);
    // The handles found visible stay at the front of the candidate array; answers their count.
    int CullRenderers(CullingParameters& params, SceneCullCallback* callback, void* culler);
    void NotifyVisibleNode(int handle);
    void NotifyVisibleAmong(const int32_t* handles, int count);
    void CullIntermediateRenderers(const CullingParameters& params, const IntermediateRenderers& renderers, SceneCullCallback* callback, void* culler) const;
    // Layer, mask, removal and LOD; the filter adds the layer's distance.
    static bool PassesNodeFlags(const CullingParameters& params, const SceneNode& node);
    static bool PassesNodeFilter(const CullingParameters& params, const SceneNode& node, const AABB& bounds);
    static bool IsLayerDistanceCulled(const CullingParameters& params, uint32_t layer, const AABB& bounds);
    void RemoveNodesOnDestruction();

    IntermediateRenderers m_IntermediateRenderers;
    dynamic_array<SceneHandle> m_PendingRemoval;
    RendererReferences m_PVSObjectsArray;
    PortalReferences m_PVSPortalsArray;
    dynamic_array<SceneNode> m_RendererNodes;
    dynamic_array<AABB> m_BoundingBoxes;
    dynamic_array<uint8_t> m_VisibilityFlags;
    dynamic_array<SceneHandle> m_DirtyAABBIndices;
    List<AnimationCullingNode> m_AnimationNodes;
    dynamic_array<int32_t> m_CullCandidates;
    dynamic_array<int32_t> m_OcclusionList;
    Occlusion::Data* m_OcclusionData;
    Occlusion::Query* m_OcclusionQuery;
    void* m_QueryBlock;
    // Kept from the first occlusion culling on, so warm frames allocate nothing.
    void* m_BufferBlock;
    Occlusion::GateStates m_GateStates;
    uint32_t m_QueryMode;
    int32_t m_IterationDepth;
    bool m_RequestStaticPVSRebuild;
};
}

// Manager slot 18; null before a level made one.
Corvid::Scene& GetSceneInstance();
Corvid::Scene* GetSceneInstancePtr();
