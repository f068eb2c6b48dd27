#include "Runtime/Camera/CorvidScene.h"
#include <algorithm>
#include "Kits/Occlusion/OcclusionKit.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Camera/CorvidScene";
}

namespace Corvid
{
CORVID_IMPLEMENT_CLASS(Scene)

Scene::Scene(MemoryLabel label, CreationMode mode)
    : LevelGameManager(label, mode)
    , m_OcclusionData(nullptr)
    , m_IterationDepth(0)
{
}

Scene::~Scene()
{
    ClearIntermediateRenderers();
    ReleaseOcclusionData();
    RemoveNodesOnDestruction();
}

void Scene::RemoveNodesOnDestruction()
{
    bool foundRenderer = false;
    while (!m_RendererNodes.empty())
    {
        BaseRenderer* renderer = RemoveRenderer(0);
        if (renderer == nullptr)
            continue;
        renderer->SetSceneIndex(kInvalidSceneHandle);
        foundRenderer = true;
    }
    if (foundRenderer)
        CORVID_ERROR_AT(kSourceFile, __LINE__,
            "Scene is being destroyed while there are hidden renderers that are using it. This is likely an editor script creating objects with hideFlags and leaving them enabled.");
}

SceneHandle Scene::AddRenderer(BaseRenderer* renderer)
{
    if (m_IterationDepth != 0)
        return kInvalidSceneHandle;
    const SceneNode node = {renderer, uint32_t(renderer->GetLayer()), -1, 0, 0, 0, 0, 0, 0};
    m_RendererNodes.push_back(node);
    m_BoundingBoxes.push_back(renderer->CachedWorldBounds());
    m_VisibilityFlags.push_back(0);
    return SceneHandle(m_RendererNodes.size() - 1);
}

BaseRenderer* Scene::RemoveRenderer(SceneHandle handle)
{
    if (handle < 0 || handle >= GetRendererNodeCount())
    {
        CORVID_ERROR_AT(kSourceFile, __LINE__, "Invalid SceneHandle");
        return nullptr;
    }
    SceneNode& node = m_RendererNodes[handle];
    BaseRenderer* renderer = node.renderer;
    if (m_IterationDepth != 0)
    {
        if (!node.pendingRemoval)
            m_PendingRemoval.push_back(handle);
        node.pendingRemoval = 1;
        return renderer;
    }
    if (handle < GetOcclusionObjectCount())
    {
        m_VisibilityFlags[handle] = 0;
        node.renderer = nullptr;
        node.boundsDirty = 0;
        node.pendingRemoval = 0;
        return renderer;
    }
    const SceneHandle last = SceneHandle(m_RendererNodes.size() - 1);
    if (handle != last)
    {
        node = m_RendererNodes[last];
        m_BoundingBoxes[handle] = m_BoundingBoxes[last];
        m_VisibilityFlags[handle] = m_VisibilityFlags[last];
        if (node.boundsDirty)
            m_DirtyAABBIndices.push_back(handle);
        if (node.renderer != nullptr)
            node.renderer->SetSceneIndex(handle);
    }
    m_RendererNodes.pop_back();
    m_BoundingBoxes.pop_back();
    m_VisibilityFlags.pop_back();
    return renderer;
}

void Scene::SetRendererAABB(SceneHandle handle, const AABB& bounds)
{
    m_BoundingBoxes[handle] = bounds;
    m_RendererNodes[handle].boundsDirty = 0;
}

void Scene::SetDirtyAABB(SceneHandle handle)
{
    SceneNode& node = m_RendererNodes[handle];
    if (node.boundsDirty)
        return;
    m_DirtyAABBIndices.push_back(handle);
    node.boundsDirty = 1;
}

void Scene::RecalculateDirtyBounds()
{
    for (SceneHandle handle : m_DirtyAABBIndices)
    {
        if (handle >= GetRendererNodeCount())
            continue;
        SceneNode& node = m_RendererNodes[handle];
        if (!node.boundsDirty)
            continue;
        if (node.renderer != nullptr)
            m_BoundingBoxes[handle] = node.renderer->CachedWorldBounds();
        node.boundsDirty = 0;
    }
    m_DirtyAABBIndices.resize_uninitialized(0);
}

void Scene::SetPreventAddRemoveRenderer(bool prevent)
{
    m_IterationDepth += prevent ? 1 : -1;
}

void Scene::ApplyPendingRemovals()
{
    if (m_PendingRemoval.empty())
        return;
    dynamic_array<SceneHandle> pending;
    pending.swap(m_PendingRemoval);
    std::sort(pending.begin(), pending.end());
    for (size_t i = pending.size(); i-- > 0;)
        RemoveRenderer(pending[i]);
}

// A handler destroying a renderer leaves its node waiting for removal: skipped.
void Scene::NotifyVisible()
{
    SetPreventAddRemoveRenderer(true);
    const int count = GetRendererNodeCount();
    for (int i = 0; i < count; ++i)
    {
        if (m_VisibilityFlags[i] != kVisibleInCurrentFrame || m_RendererNodes[i].pendingRemoval)
            continue;
        m_RendererNodes[i].renderer->RendererBecameVisible();
        m_VisibilityFlags[i] |= kBecameVisibleCalled;
    }
    SetPreventAddRemoveRenderer(false);
}

// Handlers may destroy renderers: the walk defers their removals, and skips nodes
// already waiting for removal since their renderer may be gone.
void Scene::NotifyInvisible()
{
    SetPreventAddRemoveRenderer(true);
    const int count = GetRendererNodeCount();
    for (int i = 0; i < count; ++i)
    {
        const uint8_t flags = m_VisibilityFlags[i];
        const SceneNode& node = m_RendererNodes[i];
        if (flags == kVisibleInPreviousFrame && node.renderer != nullptr && !node.pendingRemoval)
            node.renderer->RendererBecameInvisible();
        m_VisibilityFlags[i] = (flags & kVisibleInCurrentFrame) ? kVisibleInPreviousFrame : 0;
    }
    SetPreventAddRemoveRenderer(false);
    if (m_IterationDepth == 0)
        ApplyPendingRemovals();
}

void Scene::ClearVisibility()
{
    std::fill(m_VisibilityFlags.begin(), m_VisibilityFlags.end(), uint8_t(0));
}

bool Scene::PassesNodeFilter(const CullingParameters& params, const SceneNode& node, const AABB& bounds)
{
    if (node.layer >= uint32_t(kNumLayers) || (params.cullingMask & (1U << node.layer)) == 0 || node.renderer == nullptr || node.pendingRemoval)
        return false;
    if (node.lodIndexMask != 0 && (params.lodMasks == nullptr || (params.lodMasks[node.lodGroupIndex] & node.lodIndexMask) == 0))
        return false;
    return !IsLayerDistanceCulled(params, node.layer, bounds);
}

bool Scene::IsLayerDistanceCulled(const CullingParameters& params, uint32_t layer, const AABB& bounds)
{
    const float distance = params.layerCullDistances[layer];
    if (params.layerCull == kLayerCullPlanar)
    {
        Plane farPlane = params.planes[kFarCullingPlane];
        farPlane.distance = distance;
        return !BoxInsideAllPlanes(bounds, &farPlane, 1);
    }
    if (params.layerCull == kLayerCullSpherical)
        return distance != 0.0F && SqrMagnitude(bounds.m_Center - params.position) > distance * distance;
    return false;
}

void Scene::CullScene(CullingParameters& params, SceneCullCallback* callback, void* culler, IntermediateRenderers* cameraIntermediates)
{
    params.lodMasks = nullptr;
    CullRenderers(params, callback, culler);
    CullIntermediateRenderers(params, m_IntermediateRenderers, callback, culler);
    if (cameraIntermediates != nullptr)
        CullIntermediateRenderers(params, *cameraIntermediates, callback, culler);
    params.occlusionBuffer = nullptr;
    NotifyVisible();
}

void Scene::BeginCameraRender()
{
}

// They have no visibility byte: the callback's answer is not kept.
void Scene::CullIntermediateRenderers(const CullingParameters& params, const IntermediateRenderers& renderers, SceneCullCallback* callback, void* culler)
{
    for (const IntermediateRenderer* renderer : renderers)
    {
        const AABB& bounds = renderer->GetWorldBounds();
        if (BoxInsideAllPlanes(bounds, params.planes, params.planeCount) && PassesNodeFilter(params, renderer->GetNode(), bounds))
            callback(culler, renderer->GetNode(), bounds);
    }
}

void Scene::CullRenderers(const CullingParameters& params, SceneCullCallback* callback, void* culler)
{
    const int count = GetRendererNodeCount();
    // Kept between cullings so a warm frame allocates nothing.
    m_CullCandidates.resize_uninitialized(count);
    int32_t* candidates = m_CullCandidates.data();
    RecalculateDirtyBounds();
    const AABB* bounds = m_BoundingBoxes.data();
    const SceneNode* nodes = m_RendererNodes.data();
    int candidateCount = 0;
    for (int i = 0; i < count; ++i)
        if (BoxInsideAllPlanes(bounds[i], params.planes, params.planeCount))
            candidates[candidateCount++] = i;
    int kept = 0;
    for (int c = 0; c < candidateCount; ++c)
    {
        const int i = candidates[c];
        if (PassesNodeFilter(params, nodes[i], bounds[i]) && callback(culler, nodes[i], bounds[i]))
            candidates[kept++] = i;
    }
    for (int c = 0; c < kept; ++c)
        m_VisibilityFlags[candidates[c]] |= kVisibleInCurrentFrame;
}

void Scene::ReplaceOcclusionData(const uint8_t* bytes, size_t size)
{
    ReleaseOcclusionData();
    m_OcclusionData = Occlusion::GetKit().LoadData(bytes, size);
}

void Scene::ReleaseOcclusionData()
{
    if (m_OcclusionData == nullptr)
        return;
    Occlusion::GetKit().ReleaseData(m_OcclusionData);
    m_OcclusionData = nullptr;
}

int Scene::GetOcclusionObjectCount() const
{
    return m_OcclusionData != nullptr ? Occlusion::GetKit().GetObjectCount(*m_OcclusionData) : 0;
}
}

Corvid::Scene& GetSceneInstance()
{
    return *GetSceneInstancePtr();
}

Corvid::Scene* GetSceneInstancePtr()
{
    return GetManagerOfClass<Corvid::Scene>(kManagerScene);
}
