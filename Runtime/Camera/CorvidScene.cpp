/*
 * Keeps the renderers, their bounds and their visibility bytes in step under one index, and uses
 * them to find what a camera sees. Camera culling goes through CullScene, which gathers candidates
 * by planes or by the occlusion kit, filters them by layer and LOD, asks the callback, and then
 * notifies the renderers newly seen. BeginCameraRender should come before it, since it binds
 * waiting occlusion data and resets the animation nodes; NotifyInvisible closes the frame by
 * shifting the visibility bits. Handlers called on the way may remove renderers, so an iteration
 * counter defers removals and refuses additions while it is above zero. Binding occlusion data
 * sorts the nodes so that object i and node i share an index, and much of the removal code exists
 * to preserve that.
 */
#include "Runtime/Camera/CorvidScene.h"
#include <algorithm>
#include <cmath>
#include "Kits/Occlusion/OcclusionKit.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Camera/CorvidScene";
const uint32_t kDefaultQueryMode = 1;

// Null until SetRendererCast is called; binding then resolves no renderer, and every occlusion
// object gets a placeholder.
BaseRenderer* (*s_RendererCast)(Object& object) = nullptr;

// Every renderer update and bounds change asks for the scene: the class check is done
// once per scene the slot holds. Only a passed check is kept, and the scene drops it
// when destroyed, so an object made later at the same address is checked again.
Corvid::Scene* s_CheckedScene = nullptr;
}

namespace Corvid
{
CORVID_IMPLEMENT_CLASS(Scene)
CORVID_IMPLEMENT_TRANSFER(Scene)

Scene::Scene(MemoryLabel label, CreationMode mode)
    : LevelGameManager(label, mode)
    , m_OcclusionData(nullptr)
    , m_OcclusionQuery(nullptr)
    , m_QueryBlock(nullptr)
    , m_BufferBlock(nullptr)
    , m_QueryMode(kDefaultQueryMode)
    , m_IterationDepth(0)
    , m_RequestStaticPVSRebuild(false)
{
}

// The occlusion data must go before the nodes. While it is held, RemoveRenderer only empties the
// slots of occlusion objects instead of shrinking the arrays, so the loop in
// RemoveNodesOnDestruction would never see them empty.
Scene::~Scene()
{
    if (s_CheckedScene == this)
        s_CheckedScene = nullptr;
    ClearIntermediateRenderers();
    ReleaseOcclusionData();
    RemoveNodesOnDestruction();
    ClearList(m_AnimationNodes);
}

// The order of the calls is the layout of the stream, so reading and writing share one sequence.
// The occlusion bytes pass through a local array: filled from the kit when writing, and handed to
// ReplaceOcclusionData when reading, even if empty.
template<class TransferFunction>
void Scene::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    std::vector<uint8_t> bytes;
    if constexpr (TransferFunction::IsWriting())
    {
        if (m_OcclusionData != nullptr)
        {
            const Occlusion::Kit& kit = Occlusion::GetKit();
            const uint8_t* data = kit.GetDataBytes(*m_OcclusionData);
            bytes.assign(data, data + kit.GetDataSize(*m_OcclusionData));
        }
    }
    transfer.Transfer(bytes, "m_PVSData");
    if constexpr (TransferFunction::IsReading())
        ReplaceOcclusionData(bytes.data(), bytes.size());
    // The byte array can have any length, so the stream is aligned again before the fields that
    // follow it.
    transfer.Align();
    transfer.Transfer(m_QueryMode, "m_QueryMode");
    transfer.Transfer(m_PVSObjectsArray, "m_PVSObjectsArray");
    transfer.Transfer(m_PVSPortalsArray, "m_PVSPortalsArray");
}

void Scene::SetRendererCast(BaseRenderer* (*cast)(Object& object))
{
    s_RendererCast = cast;
}

// Binding is only requested here, not done: a listed renderer that has no node yet would be given
// a placeholder and lose its occlusion object.
void Scene::WakeUp(int mode)
{
    Super::WakeUp(mode);
    m_RequestStaticPVSRebuild = true;
}

// Takes slot 0 until nothing is left, since each removal moves the last node into it. Empty slots
// left over from a binding come back as null and are no reason for the error; real renderers get
// their handle reset, because RemoveRenderer does not do that.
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
    // A push could reallocate the arrays under a walk that holds pointers or references into them.
    if (m_IterationDepth != 0)
        return kInvalidSceneHandle;
    // The -1 is the pvsHandle, meaning no occlusion object. A new node lands behind the occlusion
    // slots and is box-tested by itself until the next binding. Its bounds are read right here, so
    // it starts out not dirty.
    const SceneNode node = {renderer, uint32_t(renderer->GetLayer()), -1, 0, 0, 0, 0, 0, 0};
    m_RendererNodes.push_back(node);
    m_BoundingBoxes.push_back(renderer->CachedWorldBounds());
    m_VisibilityFlags.push_back(0);
    return SceneHandle(m_RendererNodes.size() - 1);
}

// Works in one of three ways: deferred during a walk, emptied in place for an occlusion slot, or
// otherwise filled with the last node so that the arrays stay dense. With 5 nodes, removing handle
// 1 moves node 4 to slot 1, tells its renderer the new index and leaves 4 nodes.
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
        // A second removal of the same node must not list it twice, or the later pass would remove
        // whatever node had moved into that slot. The node keeps its renderer pointer meanwhile,
        // so walks have to check pendingRemoval before calling through it.
        if (!node.pendingRemoval)
            m_PendingRemoval.push_back(handle);
        node.pendingRemoval = 1;
        return renderer;
    }
    // The slot stays, without a renderer, because the kit's answers are indices: moving another
    // node in would make it answer for the wrong object. Clearing the visibility byte also keeps
    // NotifyVisibleNode away from the null renderer.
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
        // The dirty list still names the old index, which is about to fall out of range. Without a
        // new entry the flag would stay set, and SetDirtyAABB would return early for this node
        // from then on.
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

// The handle is not checked, so it must name an existing node.
void Scene::SetDirtyAABB(SceneHandle handle)
{
    SceneNode& node = m_RendererNodes[handle];
    if (node.boundsDirty)
        return;
    m_DirtyAABBIndices.push_back(handle);
    node.boundsDirty = 1;
}

// Entries can be stale: the index may lie past the end after a removal, or the flag may have been
// cleared by SetRendererAABB or by an emptied slot. Both cases are skipped, so removing a node
// needs no search through this list.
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

// A counter rather than a flag, so walks can nest; every call with true needs one with false.
// Reaching zero does not carry out the deferred removals, which wait for ApplyPendingRemovals.
void Scene::SetPreventAddRemoveRenderer(bool prevent)
{
    m_IterationDepth += prevent ? 1 : -1;
}

// Call only at iteration depth zero: during a walk RemoveRenderer would defer again, and as these
// nodes are already flagged they would not be listed a second time.
void Scene::ApplyPendingRemovals()
{
    if (m_PendingRemoval.empty())
        return;
    dynamic_array<SceneHandle> pending;
    // The member list is emptied first, so the removals below work from a list that nothing else
    // changes.
    pending.swap(m_PendingRemoval);
    std::sort(pending.begin(), pending.end());
    for (size_t i = pending.size(); i-- > 0;)
        RemoveRenderer(pending[i]);
}

// A handler destroying a renderer leaves its node waiting for removal: skipped.
void Scene::NotifyVisibleNode(int handle)
{
    // The byte must equal the current-frame bit exactly. With the previous-frame bit also set the
    // renderer was visible already, and with the called bit set it has been told this frame, so a
    // second camera seeing it causes no second call.
    if (m_VisibilityFlags[handle] != kVisibleInCurrentFrame || m_RendererNodes[handle].pendingRemoval)
        return;
    m_RendererNodes[handle].renderer->RendererBecameVisible();
    m_VisibilityFlags[handle] |= kBecameVisibleCalled;
}

void Scene::NotifyVisible()
{
    SetPreventAddRemoveRenderer(true);
    const int count = GetRendererNodeCount();
    for (int i = 0; i < count; ++i)
        NotifyVisibleNode(i);
    SetPreventAddRemoveRenderer(false);
}

// Only a node this culling found can be new this frame.
void Scene::NotifyVisibleAmong(const int32_t* handles, int count)
{
    SetPreventAddRemoveRenderer(true);
    for (int c = 0; c < count; ++c)
        NotifyVisibleNode(handles[c]);
    SetPreventAddRemoveRenderer(false);
}

// Handlers may destroy renderers: the walk defers their removals, and skips nodes
// already waiting for removal since their renderer may be gone.
void Scene::NotifyInvisible()
{
    // For example, a node seen in frame 1 only holds the current bit, which becomes the previous
    // bit here. Nobody sees it in frame 2, so the byte is still exactly the previous bit at the
    // next call: the renderer is told, and the byte drops to 0.
    SetPreventAddRemoveRenderer(true);
    const int count = GetRendererNodeCount();
    for (int i = 0; i < count; ++i)
    {
        const uint8_t flags = m_VisibilityFlags[i];
        const SceneNode& node = m_RendererNodes[i];
        if (flags == kVisibleInPreviousFrame && node.renderer != nullptr && !node.pendingRemoval)
            node.renderer->RendererBecameInvisible();
        // The called bit is dropped along with the rest, so it lasts for one frame only.
        m_VisibilityFlags[i] = (flags & kVisibleInCurrentFrame) ? kVisibleInPreviousFrame : 0;
    }
    SetPreventAddRemoveRenderer(false);
    // Inside an outer walk the removals must go on waiting, as that walk still relies on the
    // indices.
    if (m_IterationDepth == 0)
        ApplyPendingRemovals();
}

// Forgets both frames: no became-invisible call follows for nodes that were visible, and the next
// culling that finds them reports them as newly visible.
void Scene::ClearVisibility()
{
    std::fill(m_VisibilityFlags.begin(), m_VisibilityFlags.end(), uint8_t(0));
}

inline bool Scene::PassesNodeFlags(const CullingParameters& params, const SceneNode& node)
{
    // The layer range is tested first because it guards the shift and, in PassesNodeFilter, the
    // index into the layer distances.
    if (node.layer >= uint32_t(kNumLayers) || (params.cullingMask & (1U << node.layer)) == 0 || node.renderer == nullptr || node.pendingRemoval)
        return false;
    // A mask of 0 means the node does not depend on LOD. Otherwise one of its levels must be
    // active in its group: a node mask of 2 passes against a group mask of 3 but not against 1.
    // Without LOD masks such nodes are culled.
    return node.lodIndexMask == 0 || (params.lodMasks != nullptr && (params.lodMasks[node.lodGroupIndex] & node.lodIndexMask) != 0);
}

bool Scene::PassesNodeFilter(const CullingParameters& params, const SceneNode& node, const AABB& bounds)
{
    return PassesNodeFlags(params, node) && !IsLayerDistanceCulled(params, node.layer, bounds);
}

// Planar mode reuses the camera's far plane with the layer's value as plane distance, so the whole
// box counts. Spherical mode measures from the camera position to the box center only, and 0 means
// no limit: with a distance of 50, a center 60 away is culled because 3600 exceeds 2500, whatever
// the box's size.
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
    LODGroupManager* lodGroups = GetLODGroupManagerPtr();
    // Must be set before any node is filtered, since PassesNodeFlags reads the masks.
    params.lodMasks = lodGroups != nullptr ? lodGroups->ComputeLODMasks(params) : nullptr;
    const int found = CullRenderers(params, callback, culler);
    CullAnimationNodes(params);
    CullIntermediateRenderers(params, m_IntermediateRenderers, callback, culler);
    if (cameraIntermediates != nullptr)
        CullIntermediateRenderers(params, *cameraIntermediates, callback, culler);
    // The animation nodes and intermediate renderers above are still tested against this buffer,
    // so it can end only now. Only the destructor runs, because the memory is m_BufferBlock, which
    // the next culling uses again.
    if (params.occlusionBuffer != nullptr)
        params.occlusionBuffer->~Buffer();
    params.occlusionBuffer = nullptr;
    // The handles still fit: removals made by animation owners were deferred, so no node has moved
    // because of them.
    NotifyVisibleAmong(m_CullCandidates.data(), found);
}

void Scene::BeginCameraRender()
{
    if (m_RequestStaticPVSRebuild)
    {
        // Cleared first, so one request leads to one binding.
        m_RequestStaticPVSRebuild = false;
        BindOcclusionData();
    }
    // Each node goes back before it is handled, so handlers may unlink or add nodes.
    List<AnimationCullingNode> pending;
    SwapLists(pending, m_AnimationNodes);
    while (AnimationCullingNode* node = pending.First() != nullptr ? pending.First()->GetOwner() : nullptr)
    {
        m_AnimationNodes.PushBack(node->link);
        // The cullings since the last call set the mark, so 0 means none of them saw the node. The
        // owner is told so each time, not only on a change.
        if (node->visible == 0)
            node->owner->OnBoundsVisibilityChanged(false);
        node->visible = 0;
    }
}

void Scene::AddAnimationNode(AnimationCullingNode& node)
{
    node.visible = 0;
    m_AnimationNodes.PushBack(node.link);
}

// With an occlusion buffer the kit's answer replaces the plane test. The kit takes each corner as
// a pointer to three floats, which relies on x, y and z lying next to each other in Vector3f. A
// center of (1, 2, 3) with extent (1, 1, 1) gives (0, 1, 2) and (2, 3, 4).
bool Scene::PassesBoxTest(const CullingParameters& params, const AABB& bounds) const
{
    if (params.occlusionBuffer == nullptr)
        return BoxInsideAllPlanes(bounds, params.planes, params.planeCount);
    const Vector3f minimum = bounds.m_Center - bounds.m_Extent;
    const Vector3f maximum = bounds.m_Center + bounds.m_Extent;
    return Occlusion::GetKit().IsBoxVisible(*params.occlusionBuffer, &minimum.x, &maximum.x);
}

void Scene::CullAnimationNodes(const CullingParameters& params)
{
    // An owner told it is seen catches up at once and fires events into scripts: they may move
    // nodes in the list, and renderers they remove wait for ApplyPendingRemovals.
    SetPreventAddRemoveRenderer(true);
    SafeListWalk<AnimationCullingNode> walk(m_AnimationNodes);
    while (AnimationCullingNode* node = walk.Next())
    {
        // Already seen since BeginCameraRender, so its owner has been told.
        if (node->visible != 0)
            continue;
        const uint32_t layer = uint32_t(node->owner->GetCullingLayer());
        if (layer >= uint32_t(kNumLayers) || (params.cullingMask & (1U << layer)) == 0)
            continue;
        const AABB bounds = node->owner->GetCullingBounds();
        if (PassesBoxTest(params, bounds) && !IsLayerDistanceCulled(params, layer, bounds))
        {
            node->visible = 1;
            node->owner->OnBoundsVisibilityChanged(true);
        }
    }
    SetPreventAddRemoveRenderer(false);
}

// They have no visibility byte: the callback's answer is not kept.
void Scene::CullIntermediateRenderers(const CullingParameters& params, const IntermediateRenderers& renderers, SceneCullCallback* callback, void* culler) const
{
    for (const IntermediateRenderer* renderer : renderers)
    {
        const AABB& bounds = renderer->GetWorldBounds();
        if (PassesBoxTest(params, bounds) && PassesNodeFilter(params, renderer->GetNode(), bounds))
            callback(culler, renderer->GetNode(), bounds);
    }
}

namespace
{
// The planes of one culling with their absolute normals worked out once: the same
// test as BoxInsideAllPlanes, inlined into the walk.
class CullingPlanes
{
public:
    // The count is clamped to the size of the member arrays, which the loop fills.
    CullingPlanes(const Plane* planes, int count) : m_Count(std::clamp(count, 0, int(kMaxCullingPlanes)))
    {
        for (int p = 0; p < m_Count; ++p)
        {
            m_Normals[p] = planes[p].normal;
            const Vector3f& n = planes[p].normal;
            m_AbsNormals[p] = Vector3f(std::fabs(n.x), std::fabs(n.y), std::fabs(n.z));
            m_Distances[p] = planes[p].distance;
        }
    }

    // Tests the corner lying farthest along each plane's normal, so a box is rejected only when it
    // is wholly behind one plane. For normal (1, 0, 0) and distance 5, a box centered at x = -7
    // with extent 1 gives -7 + 5 + 1 = -1 and is out; with extent 3 it gives 1 and stays.
    bool ContainBox(const AABB& box) const
    {
        for (int p = 0; p < m_Count; ++p)
            if (Dot(m_Normals[p], box.m_Center) + m_Distances[p] + Dot(m_AbsNormals[p], box.m_Extent) < 0.0F)
                return false;
        return true;
    }

private:
    int m_Count;
    Vector3f m_Normals[kMaxCullingPlanes];
    Vector3f m_AbsNormals[kMaxCullingPlanes];
    float m_Distances[kMaxCullingPlanes];
};
}

int Scene::CullRenderers(CullingParameters& params, SceneCullCallback* callback, void* culler)
{
    const int count = GetRendererNodeCount();
    // Kept between cullings so a warm frame allocates nothing.
    m_CullCandidates.resize_uninitialized(count);
    int32_t* candidates = m_CullCandidates.data();
    // Has to come before the boxes are tested, or moved renderers would be culled by their old
    // bounds.
    RecalculateDirtyBounds();
    const AABB* bounds = m_BoundingBoxes.data();
    const SceneNode* nodes = m_RendererNodes.data();
    uint8_t* flags = m_VisibilityFlags.data();
    int kept = 0;
    if (m_OcclusionQuery != nullptr && params.useOcclusion)
    {
        const int candidateCount = CollectOcclusionCandidates(params, candidates);
        for (int c = 0; c < candidateCount; ++c)
        {
            const int i = candidates[c];
            // Compacts in place: kept never runs ahead of c, so no unread candidate is
            // overwritten. Of candidates 4, 7 and 9 with 7 refused, 4 and 9 remain in front and
            // kept is 2.
            if (PassesNodeFilter(params, nodes[i], bounds[i]) && callback(culler, nodes[i], bounds[i]))
                candidates[kept++] = i;
        }
    }
    else
    {
        // The boxes passed the far plane already: a layer culled at that plane needs no second test.
        const bool farPlaneTested = params.layerCull == kLayerCullPlanar && params.planeCount > kFarCullingPlane;
        const float farPlaneDistance = params.planes[kFarCullingPlane].distance;
        const CullingPlanes planes(params.planes, params.planeCount);
        for (int i = 0; i < count; ++i)
        {
            if (!planes.ContainBox(bounds[i]))
                continue;
            const SceneNode& node = nodes[i];
            // An equal distance makes the layer's plane the very far plane that ContainBox has
            // just tested, so checking the flags is enough.
            const bool farPlaneOnly = farPlaneTested && node.layer < uint32_t(kNumLayers) && params.layerCullDistances[node.layer] == farPlaneDistance;
            if ((farPlaneOnly ? PassesNodeFlags(params, node) : PassesNodeFilter(params, node, bounds[i])) && callback(culler, node, bounds[i]))
            {
                flags[i] |= kVisibleInCurrentFrame;
                candidates[kept++] = i;
            }
        }
        return kept;
    }
    for (int c = 0; c < kept; ++c)
        flags[candidates[c]] |= kVisibleInCurrentFrame;
    return kept;
}

// Fills the array with at most one entry per node: no more than objects from the kit's list, then
// at most one for each node behind them. That is why the array sized in CullRenderers is large
// enough.
int Scene::CollectOcclusionCandidates(CullingParameters& params, int32_t* candidates)
{
    Occlusion::Kit& kit = Occlusion::GetKit();
    const int count = GetRendererNodeCount();
    const int objects = std::min(GetOcclusionObjectCount(), count);
    m_OcclusionList.resize_uninitialized(count);
    Occlusion::ObjectList list;
    list.indices = m_OcclusionList.data();
    list.capacity = objects;

    Occlusion::CameraSetup camera;
    // The camera's own planes reach the kit through worldToClip; only those beyond
    // kCameraCullingPlaneCount are passed separately, up to the kit's limit. Two planes more than
    // that count give two extra planes.
    camera.extraPlaneCount = std::clamp(params.planeCount - kCameraCullingPlaneCount, 0, int(Occlusion::kMaxExtraPlanes));
    for (int p = 0; p < camera.extraPlaneCount; ++p)
    {
        const Plane& plane = params.planes[kCameraCullingPlaneCount + p];
        camera.extraPlanes[p][0] = plane.normal.x;
        camera.extraPlanes[p][1] = plane.normal.y;
        camera.extraPlanes[p][2] = plane.normal.z;
        camera.extraPlanes[p][3] = plane.distance;
    }
    std::copy(params.worldToClip.m_Data, params.worldToClip.m_Data + 16, camera.worldToClip);
    camera.eye[0] = params.lodPosition.x;
    camera.eye[1] = params.lodPosition.y;
    camera.eye[2] = params.lodPosition.z;

    if (m_BufferBlock == nullptr)
        m_BufferBlock = CORVID_MALLOC_ALIGNED(kMemPVS, Occlusion::kBufferBlockSize, 16);
    Occlusion::Buffer* buffer = kit.CreateBuffer(m_BufferBlock, Occlusion::kBufferBlockSize);
    kit.AttachBuffer(*m_OcclusionQuery, buffer);
    // From here on PassesBoxTest asks the kit instead of the planes, which the loop over the
    // remaining nodes below depends on.
    params.occlusionBuffer = buffer;
    kit.QueryPortalVisibility(*m_OcclusionQuery, m_QueryMode, list, camera);
    // The buffer is destroyed at the end of CullScene while the query lives on, so the query must
    // not stay attached to it.
    kit.AttachBuffer(*m_OcclusionQuery, nullptr);

    const AABB* bounds = m_BoundingBoxes.data();
    const bool exact = kit.IsExactList(*m_OcclusionData);
    const int listed = std::clamp(list.count, 0, objects);
    int candidateCount = 0;
    for (int l = 0; l < listed; ++l)
    {
        // Only the occlusion objects' slots: any other index from the kit is no object.
        const int32_t i = list.indices[l];
        if (i < 0 || i >= objects)
            continue;
        // The plane test is skipped only when the kit reports its list as exact.
        if (exact || BoxInsideAllPlanes(bounds[i], params.planes, params.planeCount))
            candidates[candidateCount++] = i;
    }
    for (int i = objects; i < count; ++i)
        if (PassesBoxTest(params, bounds[i]))
            candidates[candidateCount++] = i;
    return candidateCount;
}

// Loads without arranging any nodes. There is no query until BindOcclusionData has run, so culling
// takes the plane path until then.
void Scene::ReplaceOcclusionData(const uint8_t* bytes, size_t size)
{
    ReleaseOcclusionData();
    m_OcclusionData = Occlusion::GetKit().LoadData(bytes, size);
}

void Scene::ReleaseOcclusionData()
{
    // The query was created from the data, so it goes first.
    ReleaseOcclusionQuery();
    if (m_OcclusionData != nullptr)
        Occlusion::GetKit().ReleaseData(m_OcclusionData);
    m_OcclusionData = nullptr;
    if (m_BufferBlock != nullptr)
        CORVID_FREE(kMemPVS, m_BufferBlock);
    m_BufferBlock = nullptr;
}

// The query is destroyed before the block it was created in and before the gate states attached to
// it. Safe to call with any of these missing, as each is tested and then reset.
void Scene::ReleaseOcclusionQuery()
{
    if (m_OcclusionQuery != nullptr)
        Occlusion::GetKit().DestroyQuery(m_OcclusionQuery);
    m_OcclusionQuery = nullptr;
    if (m_QueryBlock != nullptr)
        CORVID_FREE(kMemPVS, m_QueryBlock);
    m_QueryBlock = nullptr;
    if (m_GateStates.bytes != nullptr)
        CORVID_FREE(kMemPVS, m_GateStates.bytes);
    m_GateStates = Occlusion::GateStates();
}

// Swaps all three arrays together and tells both renderers their new index. The dirty list is not
// updated, so no node may be dirty when this is called.
void Scene::SwapNodes(int a, int b)
{
    std::swap(m_RendererNodes[a], m_RendererNodes[b]);
    std::swap(m_BoundingBoxes[a], m_BoundingBoxes[b]);
    std::swap(m_VisibilityFlags[a], m_VisibilityFlags[b]);
    if (m_RendererNodes[a].renderer != nullptr)
        m_RendererNodes[a].renderer->SetSceneIndex(a);
    if (m_RendererNodes[b].renderer != nullptr)
        m_RendererNodes[b].renderer->SetSceneIndex(b);
}

// Nodes without renderer are left from an earlier binding; their removal moves
// nodes, so the data is held aside meanwhile.
void Scene::UnbindOcclusionData()
{
    // The query goes first because the nodes are about to leave the order its answers refer to.
    ReleaseOcclusionQuery();
    for (SceneNode& node : m_RendererNodes)
        node.pvsHandle = -1;
    Occlusion::Data* data = m_OcclusionData;
    // With no data held the occlusion object count is 0, so RemoveRenderer really removes the
    // empty slots instead of keeping them.
    m_OcclusionData = nullptr;
    for (int i = 0; i < GetRendererNodeCount();)
    {
        // The last node has moved into slot i and needs checking too, so i does not advance.
        if (m_RendererNodes[i].renderer == nullptr)
            RemoveRenderer(i);
        else
            ++i;
    }
    m_OcclusionData = data;
}

// The null renderer fails PassesNodeFlags, so the zero-sized box never reaches a callback; the
// node only holds the object's slot.
void Scene::AppendPlaceholderNode(int object)
{
    const SceneNode node = {nullptr, 0, object, 0, 0, 0, 0, 0, 0};
    m_RendererNodes.push_back(node);
    m_BoundingBoxes.push_back(AABB(Vector3f(0.0F, 0.0F, 0.0F), Vector3f(0.0F, 0.0F, 0.0F)));
    m_VisibilityFlags.push_back(0);
}

// Every occlusion object gets exactly one node, so node i can serve object i and
// the kit's answers index the objects' slots.
void Scene::BindOcclusionData()
{
    // Must precede any reordering: SwapNodes carries the dirty flag along but not the listed
    // index, and a node flagged without an entry would never have its bounds refreshed again.
    RecalculateDirtyBounds();
    UnbindOcclusionData();
    if (m_OcclusionData == nullptr)
        return;
    const Occlusion::Kit& kit = Occlusion::GetKit();
    const int objects = kit.GetObjectCount(*m_OcclusionData);
    for (int i = 0; i < objects; ++i)
    {
        const int userID = kit.GetObjectUserID(*m_OcclusionData, i);
        BaseRenderer* renderer = nullptr;
        if (userID >= 0 && size_t(userID) < m_PVSObjectsArray.size() && s_RendererCast != nullptr)
            if (Object* object = m_PVSObjectsArray[userID].Lookup())
                renderer = s_RendererCast(*object);
        // The index is believed only if that node really holds this renderer; one that is not in
        // the scene, or has a stale index, leads to a placeholder.
        const int handle = renderer != nullptr ? renderer->GetSceneIndex() : -1;
        // A renderer listed twice keeps its first object; the second gets a placeholder.
        if (handle >= 0 && handle < GetRendererNodeCount() && m_RendererNodes[handle].renderer == renderer && m_RendererNodes[handle].pvsHandle == -1)
            m_RendererNodes[handle].pvsHandle = i;
        else
            AppendPlaceholderNode(i);
    }
    ReorderOcclusionNodes();
    CreateOcclusionQuery();
}

// Swaps the node at k to its own slot until k holds either its object or a node without one. Each
// swap settles one node for good, so the loop ends. Handles 2, -1, 0, 1 become 0, -1, 2, 1 at k =
// 0 and 0, 1, 2, -1 at k = 3, leaving the node without an object last.
void Scene::ReorderOcclusionNodes()
{
    for (int k = 0; k < GetRendererNodeCount(); ++k)
    {
        for (int p = m_RendererNodes[k].pvsHandle; p != -1 && p != k; p = m_RendererNodes[k].pvsHandle)
            SwapNodes(k, p);
    }
}

// If the block or the query cannot be made, m_OcclusionQuery stays null and culling falls back to
// the planes, while the nodes keep their order.
void Scene::CreateOcclusionQuery()
{
    Occlusion::Kit& kit = Occlusion::GetKit();
    m_QueryBlock = LabeledAlloc(Occlusion::kQueryBlockSize, 16, kMemPVS, 1, __FILE__, __LINE__);
    if (m_QueryBlock == nullptr)
        return;
    m_OcclusionQuery = kit.CreateQuery(m_QueryBlock, Occlusion::kQueryBlockSize, *m_OcclusionData);
    if (m_OcclusionQuery == nullptr)
    {
        CORVID_FREE(kMemPVS, m_QueryBlock);
        m_QueryBlock = nullptr;
        return;
    }
    // Gate states are made only when the data has gates and the scene lists portals; otherwise the
    // query runs without them.
    if (kit.GetGateCount(*m_OcclusionData) == 0 || m_PVSPortalsArray.empty())
        return;
    m_GateStates.size = kit.GetGateStateSize(*m_OcclusionData);
    // At least one byte is requested, so a state size of 0 does not become an empty allocation.
    m_GateStates.bytes = static_cast<uint8_t*>(CORVID_MALLOC(kMemPVS, std::max<size_t>(m_GateStates.size, 1)));
    std::fill(m_GateStates.bytes, m_GateStates.bytes + m_GateStates.size, uint8_t(0));
    kit.AttachGateStates(*m_OcclusionQuery, &m_GateStates);
}

int Scene::GetOcclusionObjectCount() const
{
    return m_OcclusionData != nullptr ? Occlusion::GetKit().GetObjectCount(*m_OcclusionData) : 0;
}
}

// Only for callers that know the scene exists, since the pointer is dereferenced without a test.
Corvid::Scene& GetSceneInstance()
{
    return *GetSceneInstancePtr();
}

Corvid::Scene* GetSceneInstancePtr()
{
    Object* manager = GetManagerByIndex(kManagerScene);
    // A slot that is empty or holds another object differs from the kept scene, so the class
    // lookup runs again; in the usual case one comparison is enough.
    if (manager != s_CheckedScene)
        s_CheckedScene = GetManagerOfClass<Corvid::Scene>(kManagerScene);
    return s_CheckedScene;
}
