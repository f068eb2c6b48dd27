#include "Runtime/Filters/Renderer.h"
#include "Runtime/Animation/Animation.h"
#include <algorithm>
#include <cmath>
#include <new>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/CorvidScene.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_ABSTRACT_CLASS(Renderer)
CORVID_IMPLEMENT_TRANSFER(Renderer)

namespace
{
const char* const kSourceFile = "Runtime/Filters/Renderer";
const int32_t kMetaHideInEditor = 1;
// The identity transform is hidden and never saved.
const int kHiddenDontSaveFlags = 13;
// Arrays of a file's GPU resource image; renderers keep none there.
const int kGPUResourceImage = 0;

typedef ListNode<Renderer> PendingNode;
List<Renderer> s_PendingRenderers;
Transform* s_IdentityTransform = nullptr;

void HandleTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<Renderer*>(receiver)->SetTransformDirty();
}

void HandleLayersChanged(Object* receiver, int, MessageData&)
{
    static_cast<Renderer*>(receiver)->OnLayersChanged();
}

BaseRenderer* CastToBaseRenderer(Object& object)
{
    return ToRenderer(&object);
}

// The scale GetWorldMatrixAndScale reports for a uniformly scaled chain, without its matrices.
float WorldUniformScale(const Transform& transform)
{
    float scale = transform.GetLocalScale().x;
    for (const Transform* ancestor = transform.GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
        scale *= ancestor->GetLocalScale().x;
    return scale;
}

// A pass's renderers lie apart in memory, each with its game object and transform
// elsewhere again. While one is updated, the lines of the renderer two nodes ahead
// are asked for, found from its node's address alone (its fields are not read yet),
// and the transform of the next one, through the game object it reads. Only nodes
// still in the walk are read, so callbacks that destroy renderers leave nothing stale.
// Inlined by force: called out of line it reads as a function without effects, whose
// call the optimiser drops.
__attribute__((always_inline)) inline void PrefetchPendingAhead(const PendingNode& node, const LinkedListElement& end)
{
    const LinkedListElement* next = node.m_Next;
    if (next == &end)
        return;
    if (const Corvid::GameObject* gameObject = static_cast<const PendingNode*>(next)->GetOwner()->GetResolvedGameObject())
    {
        if (const Corvid::Component* transform = gameObject->GetCachedTransform())
            static_cast<const Transform*>(transform)->PrefetchWorldMatrixFields();
    }
    const LinkedListElement* second = next->m_Next;
    if (second == &end)
        return;
    // Every pending node sits at the same place in its renderer; a mesh renderer keeps
    // its mesh in the first field after the base. One request per line, a constant count
    // the compiler unrolls: the renderer's first byte, one every line further on, and its
    // last byte.
    const char* renderer = reinterpret_cast<const char*>(second) - (reinterpret_cast<const char*>(&node) - reinterpret_cast<const char*>(node.GetOwner()));
    const size_t bytes = sizeof(Renderer) + sizeof(void*);
    for (size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(renderer + offset, 1);
    __builtin_prefetch(renderer + bytes - 1, 1);
}

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}

Renderer* ToRenderer(Object* object)
{
    if (object == nullptr || !IsClassDerivedFrom(*object, kClassIDRenderer))
        return nullptr;
    return static_cast<Renderer*>(object);
}

template<class TransferFunction, class Container>
void Renderer::TransferRendererArray(TransferFunction& transfer, Container& data, const char* name, int32_t metaFlags)
{
    if constexpr (TransferFunction::IsReading())
    {
        // Only mesh data lies in a resource image: a renderer's arrays there are
        // consumed and dropped rather than read as the words that follow.
        if (transfer.GetResourceImage(kGPUResourceImage) != nullptr)
        {
            uint32_t size = 0;
            uint32_t offset = 0;
            transfer.Transfer(size, "ri_size");
            transfer.Transfer(offset, "ri_offset");
            data.clear();
            ReportLogMessageString(std::string("Renderer ") + name + " stored in a resource image cannot be read; the renderer has none.", 0,
                kSourceFile, __LINE__, kLogModeError, GetInstanceID());
            return;
        }
    }
    transfer.Transfer(data, name, metaFlags);
}

template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kMetaHideInEditor);
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_ReceiveShadows, "m_ReceiveShadows");
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", kMetaHideInEditor);
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset", kMetaHideInEditor);
    TransferRendererArray(transfer, m_Materials, "m_Materials", 0);
    TransferRendererArray(transfer, m_SubsetIndices, "m_SubsetIndices", kMetaHideInEditor);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kMetaHideInEditor);
    transfer.Transfer(m_UseLightProbes, "m_UseLightProbes");
    transfer.Align();
    transfer.Transfer(m_LightProbeAnchor, "m_LightProbeAnchor");
}

// The particle renderer adds its fields after these.
CORVID_INSTANTIATE_TRANSFER(Renderer)

Renderer::Renderer(RendererType type, MemoryLabel label, CreationMode mode)
    : Corvid::Component(label, mode)
    , BaseRenderer(type)
    , m_SceneHandle(kInvalidSceneHandle)
    , m_Enabled(true)
    , m_Visible(true)
    , m_UseLightProbes(false)
    , m_PendingUpdateNode(this)
    , m_LODGroup(nullptr)
    , m_SubsetIndices(kMemRenderer)
    , m_Materials(kMemRenderer)
    , m_LightProbeCellHint(-1)
    , m_CullingAnimation(nullptr)
{
}

Renderer::~Renderer()
{
    if (m_LODGroup != nullptr)
        m_LODGroup->RemoveRenderer(*this);
    if (m_CullingAnimation != nullptr)
        m_CullingAnimation->ForgetCullingRenderer(*this);
    // The scene let go of the node when the renderer was deactivated.
    UnlinkListNode(m_PendingUpdateNode);
}

void Renderer::InitializeClass()
{
    AddMessageCallback(kClassID, kOnTransformChanged, &HandleTransformChanged, kIntMessageArgument);
    AddMessageCallback(kClassID, kOnLayersChanged, &HandleLayersChanged, kNoMessageArgument);
    Corvid::Scene::SetRendererCast(&CastToBaseRenderer);
}

void Renderer::InitializeIdentityTransform()
{
    if (s_IdentityTransform != nullptr)
        return;
    s_IdentityTransform = static_cast<Transform*>(CreateObjectOfClass(kClassIDTransform, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    s_IdentityTransform->ResetToDefaults();
    s_IdentityTransform->SetObjectFlags(kHiddenDontSaveFlags);
}

void Renderer::CleanupIdentityTransform()
{
    if (s_IdentityTransform == nullptr)
        return;
    DestroyObjectNow(s_IdentityTransform);
    s_IdentityTransform = nullptr;
}

Transform* Renderer::GetIdentityTransform()
{
    return s_IdentityTransform;
}

void Renderer::WakeUp(int mode)
{
    Super::WakeUp(mode);
    if ((mode & kWakeUpLoadedBit) == 0)
        SetVisible(m_Visible);
    SetPendingUpdate(IsGameObjectActive());
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    SyncSubsetIndices();
}

void Renderer::ResetToSceneDefaults()
{
    SetMaterialCount(1);
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    SetVisible(m_Visible);
}

void Renderer::SetVisible(bool visible)
{
    m_Visible = visible;
    const bool active = IsActive();
    if (active == IsInScene())
        return;
    if (active)
        SetPendingUpdate(true);
    else
    {
        RemoveFromScene();
        SetPendingUpdate(false);
    }
}

void Renderer::SetPendingUpdate(bool link)
{
    if (m_PendingUpdateNode.IsInList() == link)
        return;
    if (link)
        InsertListNode(*s_PendingRenderers.m_Next, m_PendingUpdateNode);
    else
        UnlinkListNode(m_PendingUpdateNode);
}

void UpdateAllPendingRenderers()
{
    // The walk takes every node: one an update's callbacks unlink leaves the walk and is
    // skipped, one they link joins the emptied list and waits for the next pass.
    LinkedListElement walk;
    walk.MakeEmptyHead();
    SpliceListBefore(walk, s_PendingRenderers);
    // No update makes or replaces the scene manager: it is looked up once for the pass.
    Corvid::Scene* scene = GetSceneInstancePtr();
    while (walk.m_Next != &walk)
    {
        PendingNode& node = static_cast<PendingNode&>(*walk.m_Next);
        PrefetchPendingAhead(node, walk);
        UnlinkListNode(node);
        Renderer& renderer = *node.GetOwner();
        // Mesh renderers, most of the pass, keep the base update and the base transform
        // information, and their local bounds are the mesh's: all are taken inline,
        // without the virtual hops.
        if (renderer.GetRendererType() == kRendererMesh)
            renderer.SettleSceneMembership(scene, true);
        else
            renderer.UpdateRenderer();
    }
}

__attribute__((always_inline)) inline void Renderer::UpdateLODGroupInfo(SceneNode& node) const
{
    uint32_t index = 0;
    uint32_t mask = 0;
    if (m_LODGroup != nullptr)
        m_LODGroup->GetLODGroupIndexAndMask(GetInstanceID(), index, mask);
    node.lodGroupIndex = index;
    node.lodIndexMask = mask;
}

void Renderer::UpdateRenderer()
{
    SettleSceneMembership(GetSceneInstancePtr(), false);
}

// The pass visits thousands of renderers: each resolves its game object once.
__attribute__((always_inline)) inline void Renderer::SettleSceneMembership(Corvid::Scene* scene, bool meshRenderer)
{
    Corvid::GameObject* gameObject = GetGameObjectPtr();
    if (!IsActiveOn(gameObject))
    {
        RemoveFromScene();
        return;
    }
    if (scene == nullptr)
        return;
    if (m_SceneHandle == kInvalidSceneHandle)
        m_SceneHandle = scene->AddRenderer(this);
    UpdateSceneInfo(*scene, *gameObject, meshRenderer);
}

__attribute__((always_inline)) inline void Renderer::UpdateSceneInfo(Corvid::Scene& scene, Corvid::GameObject& gameObject, bool meshRenderer)
{
    const AABB& bounds = meshRenderer ? UpdatedMeshRendererTransformInfo().worldAABB : CachedWorldBounds();
    SceneNode& node = scene.GetRendererNode(m_SceneHandle);
    int mask = gameObject.GetMessageMask();
    if (mask == Corvid::kMessageMaskUnknown)
        mask = gameObject.ComputeMessageMask();
    node.needsWillRenderMessage = (mask & Corvid::kWillRenderObjectMessageMask) != 0;
    node.layer = gameObject.GetLayer();
    UpdateLODGroupInfo(node);
    // Stored last: copied right after it was built, the box would stall the pass.
    scene.SetRendererAABB(m_SceneHandle, bounds);
}

void Renderer::RemoveFromScene()
{
    if (m_SceneHandle == kInvalidSceneHandle)
        return;
    const bool wasVisible = IsVisibleInScene();
    if (Corvid::Scene* scene = GetSceneInstancePtr())
        scene->RemoveRenderer(m_SceneHandle);
    m_SceneHandle = kInvalidSceneHandle;
    if (wasVisible)
        RendererBecameInvisible();
}

void Renderer::OnDeactivate(int mode)
{
    RemoveFromScene();
    SetPendingUpdate(false);
}

void Renderer::OnMessageMaskChanged(int mask)
{
    Corvid::Scene* scene = GetSceneInstancePtr();
    if (IsInScene() && scene != nullptr)
        scene->GetRendererNode(m_SceneHandle).needsWillRenderMessage = (mask & Corvid::kWillRenderObjectMessageMask) != 0;
}

void Renderer::OnLayersChanged()
{
    Corvid::Scene* scene = GetSceneInstancePtr();
    if (IsInScene() && scene != nullptr)
        scene->GetRendererNode(m_SceneHandle).layer = uint32_t(GetLayer());
}

void Renderer::SetBoundsDirty()
{
    BaseRenderer::SetBoundsDirty();
    Corvid::Scene* scene = GetSceneInstancePtr();
    if (IsInScene() && scene != nullptr)
        scene->SetDirtyAABB(m_SceneHandle);
}

void Renderer::SetTransformDirty()
{
    BaseRenderer::SetTransformDirty();
    SetBoundsDirty();
}

int Renderer::GetLayer() const
{
    Corvid::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? int(gameObject->GetLayer()) : 0;
}

// Inline for the transform information, which every moved renderer refreshes in the pending pass.
__attribute__((always_inline)) inline Transform& Renderer::GetTransformInline()
{
    if (!m_SubsetIndices.empty())
        return GetStaticBatchTransform();
    Transform* own = GetGameObject().QueryComponent<Transform>();
    return own != nullptr ? *own : *s_IdentityTransform;
}

Transform& Renderer::GetTransform()
{
    return GetTransformInline();
}

Transform& Renderer::GetStaticBatchTransform()
{
    Transform* root = m_StaticBatchRoot.Resolve();
    return root != nullptr ? *root : *s_IdentityTransform;
}

void Renderer::UpdateTransformInfo()
{
    RefreshTransformInfo(false);
}

// UpdatedTransformInfo for a mesh renderer, which keeps the refresh of this class.
__attribute__((always_inline)) inline const TransformInfo& Renderer::UpdatedMeshRendererTransformInfo()
{
    if (m_TransformDirty || m_BoundsDirty)
    {
        RefreshTransformInfo(true);
        m_TransformDirty = false;
        m_BoundsDirty = false;
    }
    return m_TransformInfo;
}

__attribute__((always_inline)) inline void Renderer::RefreshTransformInfo(bool meshRenderer)
{
    Transform& transform = GetTransformInline();
    TransformInfo& info = m_TransformInfo;
    // Under non-uniform scale the stored matrix lost its scale below: the bounds are
    // measured against the full matrix again, or they would shrink to the unscaled box.
    const bool refresh = m_TransformDirty || (m_BoundsDirty && (info.transformType & kNonUniformScale) != 0);
    // The local bounds come first (none of them reads the matrix refreshed here), so that
    // a fresh matrix gives the world bounds straight from the registers that built it.
    if (m_BoundsDirty)
    {
        if (meshRenderer)
            static_cast<MeshRenderer*>(this)->MeshRenderer::UpdateLocalAABB();
        else
            UpdateLocalAABB();
    }
    if (refresh)
    {
        info.invScale = 1.0F;
        info.transformType = uint32_t(transform.UpdateCachedWorldMatrix(info.localAABB, info.worldMatrix, info.worldAABB));
    }
    else
        ::new (static_cast<void*>(&info.worldAABB)) AABB(TransformBoundingBox(info.localAABB, info.worldMatrix));
    if ((info.transformType & (kUniformScale | kNonUniformScale)) == 0)
        return;
    if ((info.transformType & kNonUniformScale) == 0)
        info.invScale = 1.0F / WorldUniformScale(transform);
    else
        MoveNonUniformScaleIntoLocalBounds(transform);
}

void Renderer::MoveNonUniformScaleIntoLocalBounds(const Transform& transform)
{
    TransformInfo& info = m_TransformInfo;
    Matrix4x4f scaleMatrix;
    float uniformScale = 1.0F;
    const int kind = transform.GetWorldMatrixAndScale(info.worldMatrix, scaleMatrix, uniformScale);
    info.invScale = 1.0F / uniformScale;
    if ((kind & kNonUniformScale) != 0)
    {
        // Derived classes draw a copy of the geometry with the scale applied.
        UpdateLocalAABB();
        info.localAABB = TransformBoundingBox(info.localAABB, scaleMatrix);
    }
}

void Renderer::RendererBecameVisible()
{
    BaseRenderer::RendererBecameVisible();
    // The animation catches up before the scripts hear of it.
    if (m_CullingAnimation != nullptr)
        m_CullingAnimation->OnRendererVisibilityChanged(true);
    MessageData none;
    SendMessageToGameObject(kOnBecameVisible, none);
}

void Renderer::RendererBecameInvisible()
{
    BaseRenderer::RendererBecameInvisible();
    MessageData none;
    SendMessageToGameObject(kOnBecameInvisible, none);
    if (m_CullingAnimation != nullptr)
        m_CullingAnimation->RecomputeRendererVisibility();
}

void Renderer::SendWillRenderObject()
{
    MessageData none;
    SendMessageToGameObject(kOnWillRenderObject, none);
}

void Renderer::SetMaterialCount(int count)
{
    if (count < 0 || size_t(count) == m_Materials.size())
        return;
    m_Materials.resize_initialized(size_t(count), PPtr<Corvid::Material>());
    SyncSubsetIndices();
    SetBoundsDirty();
}

void Renderer::SetMaterial(int index, PPtr<Corvid::Material> material)
{
    m_Materials[size_t(index)] = material;
}

void Renderer::SyncSubsetIndices()
{
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == m_Materials.size())
        return;
    const size_t kept = m_SubsetIndices.size();
    m_SubsetIndices.resize_uninitialized(m_Materials.size());
    for (size_t i = kept; i < m_SubsetIndices.size(); ++i)
        m_SubsetIndices[i] = uint32_t(i);
    SetBoundsDirty();
}

void Renderer::SetSubsetIndices(const uint32_t* indices, int count)
{
    m_SubsetIndices.assign(indices, indices + count);
    SetTransformDirty();
}

Corvid::Material* Renderer::GetMaterialInstance(int index)
{
    Corvid::Material* shared = index >= 0 && index < GetMaterialCount() ? m_Materials[size_t(index)].Resolve() : nullptr;
    Corvid::Material* instance = Corvid::Material::CreateInstanceForRenderer(shared, this);
    if (instance != shared)
    {
        SetMaterialCount(std::max(GetMaterialCount(), index + 1));
        m_Materials[size_t(index)] = PPtr<Corvid::Material>(instance);
    }
    return instance;
}

Vector3f Renderer::GetLightProbePosition(const TransformInfo* info)
{
    if (Transform* anchor = m_LightProbeAnchor.Resolve())
        return anchor->GetPosition();
    if (info != nullptr)
        return info->worldAABB.m_Center;
    const AABB& bounds = CachedWorldBounds();
    if (!IsFinite(bounds.m_Center) || !IsFinite(bounds.m_Extent))
        return Vector3f(0.0F, 0.0F, 0.0F);
    return bounds.m_Center;
}
