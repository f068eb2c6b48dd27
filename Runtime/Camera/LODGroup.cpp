/*
 * Ties a group's renderers to the manager slot that selects their level of detail. Register
 * obtains a slot, or settles for slot 0, and then stamps the slot and level bits into the
 * renderers' scene nodes; Unregister clears the nodes first and gives the slot back last. In
 * between, the manager may move the group to another slot and reports it through SetLODGroupIndex,
 * which rewrites the nodes. The index doubles as the state: -1 is unregistered, 0 is disabled, and
 * anything higher is a live slot.
 */
#include "Runtime/Camera/LODGroup.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(LODGroup)
CORVID_IMPLEMENT_TRANSFER(LODGroup)

namespace
{
const char* const kSourceFile = "Runtime/Camera/LODGroup";
const int kDisabledSlot = 0;
const int kUnregistered = -1;

void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<LODGroup*>(receiver)->OnTransformChanged(int(data.data));
}

Transform* FindTransform(const LODGroup& group)
{
    Corvid::GameObject* gameObject = group.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

// The renderer's node in the level's registry; null while it is not in the scene.
SceneNode* FindNode(const Renderer& renderer)
{
    Corvid::Scene* scene = GetSceneInstancePtr();
    return renderer.IsInScene() && scene != nullptr ? &scene->GetRendererNode(renderer.GetSceneIndex()) : nullptr;
}
}

template<class TransferFunction>
void LODRenderer::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(renderer, "renderer");
}

template<class TransferFunction>
void LOD::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
    transfer.Transfer(renderers, "renderers");
}

template<class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LocalReferencePoint, "m_LocalReferencePoint");
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_ScreenRelativeTransitionHeight, "m_ScreenRelativeTransitionHeight");
    transfer.Transfer(m_LODs, "m_LODs");
    transfer.Transfer(m_Enabled, "m_Enabled", 1);
    transfer.Align();
}

LODGroup::LODGroup(MemoryLabel label, CreationMode mode)
    : Component(label, mode)
    , m_LocalReferencePoint(0.0F, 0.0F, 0.0F)
    , m_Size(1.0F)
    , m_LODGroupIndex(kUnregistered)
    , m_Enabled(true)
    , m_ScreenRelativeTransitionHeight(0.0F)
    , m_Renderers(kMemRenderer)
{
}

LODGroup::~LODGroup()
{
    // Leaves no renderer or manager record pointing at the dead group; it does nothing if the
    // group is already unregistered.
    Unregister();
}

void LODGroup::InitializeClass()
{
    AddMessageCallback(kClassID, kOnTransformChanged, &HandleTransformChanged, kIntMessageArgument);
    CreateLODGroupManager();
}

void LODGroup::CleanupClass()
{
    DestroyLODGroupManager();
}

void LODGroup::ResetToDefaults()
{
    m_LocalReferencePoint = Vector3f(0.0F, 0.0F, 0.0F);
    m_ScreenRelativeTransitionHeight = 0.0F;
    m_Size = 1.0F;
    m_LODs.clear();
}

void LODGroup::ResetToSceneDefaults()
{
    // Three levels without renderers. Heights must fall from level to level, because the manager
    // takes the first level whose distance is large enough: with size 1 these give about 1.67,
    // 3.33 and 10.
    for (float height : {0.6F, 0.3F, 0.1F})
    {
        LOD lod;
        lod.screenRelativeHeight = height;
        m_LODs.push_back(lod);
    }
}

void LODGroup::CheckConsistency()
{
    Super::CheckConsistency();
    // Level masks are one byte per slot in the manager, so a ninth level would have no bit.
    if (m_LODs.size() > kMaximumLODLevels)
        m_LODs.resize(kMaximumLODLevels);
}

void LODGroup::WakeUp(int mode)
{
    Super::WakeUp(mode);
    // Starting afresh picks up changed levels, size and renderers. Registering again without this
    // would take a second slot and leave the first one orphaned.
    Unregister();
    if (IsGameObjectActive())
        Register();
}

void LODGroup::OnDeactivate(int)
{
    Unregister();
}

void LODGroup::OnTransformChanged(int changeMask)
{
    LODGroupManager* manager = GetLODGroupManagerPtr();
    // Slot 0 is shared by the disabled groups and must stay empty, so it is never updated from
    // here.
    if (m_LODGroupIndex == kUnregistered || m_LODGroupIndex == kDisabledSlot || manager == nullptr)
        return;
    // Only a scale change alters the world size and with it the level distances; a move or
    // rotation needs just the new reference point.
    if ((changeMask & kScaleChanged) != 0)
        manager->UpdateLODGroup(m_LODGroupIndex, *this, GetWorldReferencePoint(), GetWorldSpaceSize());
    else
        manager->SetWorldReferencePoint(m_LODGroupIndex, GetWorldReferencePoint());
}

Vector3f LODGroup::GetWorldReferencePoint() const
{
    const Transform* transform = FindTransform(*this);
    return transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

float LODGroup::GetWorldSpaceSize() const
{
    const Transform* transform = FindTransform(*this);
    if (transform == nullptr)
        return m_Size;
    const Vector3f scale = transform->GetWorldScaleLossy();
    // The largest axis counts, and mirroring is ignored: size 2 with scale (1, -3, 2) gives 6.
    return m_Size * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
}

void LODGroup::Register()
{
    LODGroupManager* manager = GetLODGroupManagerPtr();
    // AddLODGroup sets m_LODGroupIndex through SetLODGroupIndex, so on either branch the slot is
    // known before the loop below copies it into the nodes.
    if (m_Enabled && manager != nullptr)
        manager->AddLODGroup(*this, GetWorldReferencePoint(), GetWorldSpaceSize());
    else
        m_LODGroupIndex = kDisabledSlot;

    for (size_t level = 0; level < m_LODs.size(); ++level)
    {
        const uint32_t bit = 1u << level;
        for (const LODRenderer& entry : m_LODs[level].renderers)
        {
            Renderer* renderer = ToRenderer(entry.renderer.Resolve());
            if (renderer == nullptr)
                continue;
            // The first listing claims the renderer and starts its mask; further listings in this
            // group only add bits. A renderer in levels 0 and 2 gets 1, then 1 | 4 = 5, and enters
            // m_Renderers once. If another group already owns it, that group keeps it and only a
            // warning is logged.
            LODGroup* owner = renderer->GetLODGroup();
            SceneNode* node = FindNode(*renderer);
            if (owner == nullptr)
            {
                renderer->SetLODGroup(this);
                m_Renderers.push_back(renderer);
                if (node != nullptr)
                {
                    node->lodGroupIndex = uint32_t(m_LODGroupIndex);
                    node->lodIndexMask = bit;
                }
            }
            else if (owner == this)
            {
                if (node != nullptr)
                    node->lodIndexMask |= bit;
            }
            else
            {
                ReportLogMessageString(FormatString("Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').", renderer->GetName(), GetName(), owner->GetName()),
                    0, kSourceFile, __LINE__, kLogModeWarning, renderer->GetInstanceID());
            }
        }
    }
}

void LODGroup::Unregister()
{
    if (m_LODGroupIndex == kUnregistered)
        return;
    for (Renderer* renderer : m_Renderers)
    {
        // Ownership is released even when the renderer has no node, so that another group can
        // claim it.
        renderer->SetLODGroup(nullptr);
        if (SceneNode* node = FindNode(*renderer))
        {
            node->lodGroupIndex = 0;
            node->lodIndexMask = 0;
        }
    }
    // The list must be empty before RemoveLODGroup, which calls SetLODGroupIndex(-1): renderers
    // still listed would get that -1 written into their nodes in place of the 0 set above.
    m_Renderers.clear();

    LODGroupManager* manager = GetLODGroupManagerPtr();
    // Slot 0 has no record of this group to remove, so only the index is reset.
    if (m_LODGroupIndex == kDisabledSlot || manager == nullptr)
        m_LODGroupIndex = kUnregistered;
    else
        manager->RemoveLODGroup(*this);
}

void LODGroup::SetLODGroupIndex(int index)
{
    m_LODGroupIndex = index;
    for (Renderer* renderer : m_Renderers)
    {
        // A renderer outside the scene has no node to rewrite.
        if (SceneNode* node = FindNode(*renderer))
            node->lodGroupIndex = uint32_t(index);
    }
}

void LODGroup::RemoveRenderer(Renderer& renderer)
{
    for (size_t i = 0; i < m_Renderers.size(); ++i)
    {
        if (m_Renderers[i] == &renderer)
        {
            // The order of the list carries no meaning, so the last entry fills the gap. Register
            // adds a renderer only once, so the search can stop here.
            m_Renderers[i] = m_Renderers.back();
            m_Renderers.pop_back();
            return;
        }
    }
}

void LODGroup::GetLODGroupIndexAndMask(InstanceID id, uint32_t& index, uint32_t& mask) const
{
    // Works from the serialized levels and compares ids without resolving them, so it does not
    // depend on who owns the renderer. One that is not listed gets mask 0, yet still receives the
    // group's index.
    mask = 0;
    for (size_t level = 0; level < m_LODs.size(); ++level)
    {
        for (const LODRenderer& entry : m_LODs[level].renderers)
        {
            if (entry.renderer.instanceID == id)
                mask |= 1u << level;
        }
    }
    index = uint32_t(m_LODGroupIndex);
}
