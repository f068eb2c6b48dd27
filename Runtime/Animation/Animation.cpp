/*
 * Plays animation clips on a game object by advancing a list of states and blending their curves
 * into bound targets. States are made from the clip list when first needed; playing, fading and
 * queueing only change states and the queue. AdvanceAndSample then moves time forward, starts
 * queued clones that are due and calls Sample, which rebuilds bindings or sorts states when
 * m_DirtyBits asks for it and then blends. m_States owns the states, while the queue and the
 * active set only borrow their pointers. Culling works through m_Visible, which helps decide
 * whether the component is linked into an update list.
 */
#include "Runtime/Animation/Animation.h"

#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/AnimationBlending.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Allocator/TempArray.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/CorvidScene.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Math/MinMaxBox.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/NotificationManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <limits>

CORVID_IMPLEMENT_CLASS(Animation)
CORVID_IMPLEMENT_TRANSFER(Animation)

namespace
{
const char* const kSourceFile = "Runtime/Animation/Animation";
const int32_t kTypeTreeVersion = 3;
const int32_t kClipReferenceMetaFlags = 0x800;
const int kDeactivateForLevelLoad = 1;
}

// The order of these calls is the order of the stored fields, so moving one changes the layout of
// the data.
template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kTypeTreeVersion);
    Super::Transfer(transfer);
    transfer.Transfer(m_Animation, "m_Animation", kClipReferenceMetaFlags);
    transfer.Transfer(m_Animations, "m_Animations", kClipReferenceMetaFlags);
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", kClipReferenceMetaFlags);
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    transfer.Transfer(m_UserAABB, "m_UserAABB");
}

Animation::Animation(MemoryLabel label, CreationMode mode)
    : Behaviour(label, mode)
    , m_WrapMode(0)
    , m_PlayAutomatically(true)
    , m_CullingType(kCullingAlwaysAnimate)
    , m_UserAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
    , m_ActiveStates()
    , m_ActiveStateCount(0)
    , m_DirtyBits(0)
    , m_TransformChangeMask(0)
    , m_UpdateNode(this)
    , m_ClipBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
    , m_AnimatePhysics(false)
    , m_Visible(false)
{
    // Leads from the node, which is all the scene is given, back to this component.
    m_CullingNode.owner = this;
}

// Renderers, destroy observers and two linked lists refer back to this object, so each link is cut
// before its memory goes. Queued clones are in m_States too, so the one loop deletes them as well.
Animation::~Animation()
{
    ClearCullingRenderers();
    for (AnimationState* state : m_States)
        delete state;
    m_States.clear();
    RemoveDestroyObservers();
    UnlinkListNode(m_CullingNode.link);
    UnlinkListNode(m_UpdateNode);
}

void Animation::InitializeClass()
{
    AnimationClip::SetClipChangedCallback(&AnimationState::OnClipChanged);
}

// Begins by dropping the renderer claims and the scene link, so that a repeated call sets culling
// up afresh for the current type instead of adding to the old setup.
void Animation::WakeUp(int mode)
{
    Super::WakeUp(mode);
    ClearCullingRenderers();
    UnlinkListNode(m_CullingNode.link);
    if (m_CullingType < kCullingAlwaysAnimate || m_CullingType > kCullingByUserBounds)
    {
        // As stored it would never animate, silently.
        ReportLogMessageString(FormatString("Unknown animation culling type %d on %s: it always animates.", m_CullingType, GetGameObjectPtr() != nullptr ? GetGameObject().GetName() : ""),
                               0, kSourceFile, __LINE__, kLogModeWarning, GetInstanceID());
        m_CullingType = kCullingAlwaysAnimate;
    }
    // Computed before the node joins the scene, so that GetWorldCullingBounds has the box to
    // return.
    if (m_CullingType == kCullingByClipBounds)
        ComputeClipBounds();
    if (m_CullingType == kCullingByClipBounds || m_CullingType == kCullingByUserBounds)
        if (Corvid::Scene* scene = GetSceneInstancePtr())
            scene->AddAnimationNode(m_CullingNode);
    // Without states this is left to CreateStatesForClips, which claims the renderers itself once
    // the states exist.
    if (m_CullingType == kCullingByRenderers && !m_States.empty())
        SetupRendererCulling();
    const int kPlayingWakeUps = kWakeUpLoadedBit | kWakeUpCreatedByCode | kWakeUpActivated;
    // One of the three bits is enough. A wake-up with none of them does not restart the default
    // clip.
    if (m_PlayAutomatically && (mode & kPlayingWakeUps) != 0 && IsGameObjectActive())
        PlayDefault(kStopAll);
}

void Animation::OnDeactivate(int mode)
{
    Super::OnDeactivate(mode);
    // The level load's temporary deactivation keeps what plays.
    if (mode == kDeactivateForLevelLoad)
        return;
    // The states themselves survive, so a later activation can play them again; the bindings are
    // made anew by the next Sample.
    StopAll();
    ClearBindings();
}

// Leaving first makes this safe to repeat after any change: it moves the node between the two
// lists, or leaves it unlinked when a condition no longer holds. Visibility counts only for
// culling types other than kCullingAlwaysAnimate.
void Animation::JoinUpdateManager()
{
    LeaveUpdateManager();
    AnimationManager* manager = GetAnimationManagerPtr();
    if (manager == nullptr || !GetEnabled() || (m_CullingType != kCullingAlwaysAnimate && !m_Visible))
        return;
    if (!IsGameObjectActive() || m_States.empty())
        return;
    (m_AnimatePhysics ? manager->GetFixedStepList() : manager->GetFrameList()).PushBack(m_UpdateNode);
}

void Animation::LeaveUpdateManager()
{
    UnlinkListNode(m_UpdateNode);
}

// Changes only the default clip. No state is created for it, and what plays now goes on.
void Animation::SetClip(AnimationClip* clip)
{
    m_Animation = PPtr<AnimationClip>(clip);
}

AnimationClip* Animation::GetClip() const
{
    return m_Animation.Resolve();
}

// Does nothing once any state exists, so the accessors can call it every time. If no clip
// resolves, the list stays empty and the next call tries again.
void Animation::CreateStatesForClips()
{
    if (!m_States.empty() || m_Animations.empty())
        return;
    m_States.reserve(m_Animations.size());
    const double now = GetTimeManager().GetCurTime();
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = reference.Resolve();
        if (clip == nullptr)
            continue;
        AnimationState* state = new AnimationState();
        // The clip's own wrap mode wins unless it is 0: a clip with 0 on a component with 2 gets
        // 2.
        state->Init(clip->GetName(), clip, now, clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode, false);
        m_States.push_back(state);
    }
    if (m_CullingType == kCullingByRenderers)
        SetupRendererCulling();
    m_DirtyBits |= AnimationState::kRebuildBindings;
    // Has to wait until here, because JoinUpdateManager refuses a component without states.
    JoinUpdateManager();
}

void Animation::ClearCullingRenderers()
{
    // Each renderer's back pointer is reset before the list is emptied; afterwards nothing here
    // would know which renderers still point to this component.
    for (Renderer* renderer : m_CullingRenderers)
        renderer->SetCullingAnimation(nullptr);
    m_CullingRenderers.clear();
}

// Claims the renderers at and below this object so that their visibility drives the animation. If
// another component already claimed one of them, all claims are given up and the component always
// animates.
void Animation::SetupRendererCulling()
{
    ClearCullingRenderers();
    bool shared = false;
    // Depth first from this transform; a renderer another animation culls by ends the branch.
    std::vector<Transform*> pending;
    if (Transform* root = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr)
        pending.push_back(root);
    while (!pending.empty() && !shared)
    {
        Transform* transform = pending.back();
        pending.pop_back();
        Renderer* renderer = transform->GetGameObjectPtr() != nullptr ? static_cast<Renderer*>(Corvid::FindComponentOfClass(transform->GetGameObject(), kClassIDRenderer)) : nullptr;
        if (renderer != nullptr)
        {
            // One foreign renderer ends the entire walk, since the result is then discarded as a
            // whole.
            if (renderer->GetCullingAnimation() != nullptr && renderer->GetCullingAnimation() != this)
            {
                shared = true;
                break;
            }
            m_CullingRenderers.push_back(renderer);
            renderer->SetCullingAnimation(this);
        }
        // Pushed in reverse, so that the first child is popped, and thus visited, first.
        for (int i = transform->GetChildrenCount() - 1; i >= 0; --i)
            if (Transform* child = transform->GetChild(i))
                pending.push_back(child);
    }
    if (!shared)
    {
        RecomputeRendererVisibility();
        return;
    }
    // Set before joining, because JoinUpdateManager ignores m_Visible only for this type.
    m_CullingType = kCullingAlwaysAnimate;
    ClearCullingRenderers();
    ReportLogMessageString(FormatString("Multiple visibility culling animations in the same hierarchy, animation culling for animation component in %s will be turned off.", GetGameObject().GetName()),
                           0, kSourceFile, __LINE__, kLogModeScriptCreation, GetInstanceID());
    JoinUpdateManager();
}

// One visible renderer is enough. With no renderers the result is false, which takes a component
// culled by renderers out of its update list.
void Animation::RecomputeRendererVisibility()
{
    bool visible = false;
    for (Renderer* renderer : m_CullingRenderers)
        visible = visible || renderer->IsVisibleInScene();
    ApplyVisibility(visible);
}

// The order of the list has no meaning, so the last entry fills the gap. The renderer's own
// pointer is left alone, and visibility stays as it was until it is next recomputed.
void Animation::ForgetCullingRenderer(Renderer& renderer)
{
    auto found = std::find(m_CullingRenderers.begin(), m_CullingRenderers.end(), &renderer);
    if (found == m_CullingRenderers.end())
        return;
    *found = m_CullingRenderers.back();
    m_CullingRenderers.pop_back();
}

void Animation::ComputeClipBounds()
{
    MinMaxBox box;
    for (const PPtr<AnimationClip>& reference : m_Animations)
        if (AnimationClip* clip = reference.Resolve())
            box.Encapsulate(clip->GetBounds());
    // Without a resolvable clip the box is invalid, and an empty box at the origin is used
    // instead.
    m_ClipBounds = box.IsValid() ? box.ToAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

int Animation::GetCullingLayer() const
{
    return GetGameObjectPtr() != nullptr ? int(GetGameObject().GetLayer()) : 0;
}

// Takes the local box that fits the culling type and moves it to world space. Other types get an
// empty box, and without a transform the local box is returned as it is.
AABB Animation::GetWorldCullingBounds()
{
    const AABB local = m_CullingType == kCullingByClipBounds ? m_ClipBounds : m_CullingType == kCullingByUserBounds ? m_UserAABB : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? TransformBoundingBox(local, transform->GetLocalToWorldMatrix()) : local;
}

void Animation::ApplyVisibility(bool visible)
{
    // Must be set before JoinUpdateManager, which reads it.
    m_Visible = visible;
    const bool wasLinked = m_UpdateNode.IsInList();
    JoinUpdateManager();
    // Only a change from unlinked to linked samples at once; otherwise an object coming into view
    // would show its old pose until the next update.
    if (!wasLinked && m_UpdateNode.IsInList())
        AdvanceAndSample(GetTimeManager().GetCurTime());
}

int Animation::GetStateCount()
{
    CreateStatesForClips();
    return int(m_States.size());
}

AnimationState* Animation::GetStateAt(int index)
{
    CreateStatesForClips();
    return index >= 0 && size_t(index) < m_States.size() ? m_States[size_t(index)] : nullptr;
}

// The pointer is only compared, never dereferenced, so it need not belong to a live state of this
// component.
AnimationState* Animation::FindState(AnimationState* state)
{
    CreateStatesForClips();
    return std::find(m_States.begin(), m_States.end(), state) != m_States.end() ? state : nullptr;
}

AnimationState* Animation::FindStateByClip(AnimationClip* clip)
{
    CreateStatesForClips();
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip)
            return state;
    return nullptr;
}

void Animation::ReportForeignState(const AnimationState& state)
{
    ReportLogMessageString(FormatString("The animation state %s could not be played because it is not attached to the animation component!\n"
                                        "You have to provide an animation state that is attached to the same animation component.", state.GetName().c_str()),
                           0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
}

// Raises one state to weight 1 and lowers the others to 0, on its layer or, with kStopAll, on all
// layers. With fadeLength 0.3 both changes take 0.3; at 0.001 or below they happen at once and the
// others are stopped.
void Animation::CrossFade(AnimationState& played, float fadeLength, int playMode, bool clearQueue)
{
    CreateStatesForClips();
    const bool allLayers = (playMode & kStopAll) != 0;
    const int layer = played.GetLayer();
    bool found = false;
    for (AnimationState* state : m_States)
    {
        if (!allLayers && state->GetLayer() != layer)
            continue;
        if (state == &played)
        {
            found = true;
            state->SetEnabled(true);
            if (fadeLength > 0.001F)
                state->Fade(1.0F, fadeLength, false);
            else
                state->SetWeight(1.0F, false);
            state->SetEndFadeLength(fadeLength);
        }
        else if (fadeLength > 0.001F)
            state->Fade(0.0F, fadeLength, true);
        else
        {
            state->Stop();
            state->SetWeight(0.0F);
        }
    }
    // Clones that have not started yet are dropped from the queue but not deleted, as m_States
    // still holds them; the mark lets AdvanceAndSample delete them. The index stays put after an
    // erase because the next entry moves into its place.
    if (clearQueue)
    {
        for (size_t i = 0; i < m_Queue.size();)
        {
            AnimationState* clone = m_Queue[i].state;
            if (!allLayers && clone->GetLayer() != layer)
            {
                ++i;
                continue;
            }
            clone->Stop();
            clone->SetAutoDestroy(true);
            clone->MarkDeletePending();
            m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
        }
    }
    // played is enabled only if the loop met it in m_States, so a state of another component is
    // reported and left unchanged.
    if (!found)
        ReportForeignState(played);
}

// A queued play is a queued cross-fade of length 0, so it starts when the states of its layer have
// run out.
void Animation::Play(AnimationState& state, int playMode)
{
    if (playMode == kQueuedPlay)
        QueueCrossFade(state, 0.0F, false, kStopSameLayer);
    else
        CrossFade(state, 0.0F, playMode, true);
}

// Queues a copy rather than the state itself, so that a clip can be queued behind its own running
// state with separate time and weight. The returned clone belongs to m_States and may be deleted
// once it has played; null means the state was not from this component.
AnimationState* Animation::QueueCrossFade(AnimationState& queued, float fadeLength, bool startNow, int playMode)
{
    if (FindState(&queued) == nullptr)
    {
        ReportForeignState(queued);
        return nullptr;
    }
    AnimationState* clone = new AnimationState();
    clone->Init(queued.GetName() + " - Queued Clone", queued.GetClip(), GetTimeManager().GetCurTime(), queued.GetWrapMode(), true);
    clone->SetParentName(queued.GetName());
    clone->SetLayer(queued.GetLayer());
    clone->ShareCurveTable(queued);
    // Comes after the setters, so that bits they may have set do not cause a rebuild: the clone
    // already shares its original's curve table.
    clone->ClearDirtyBits(~0);
    clone->SetAutoDestroy(true);
    m_States.push_back(clone);
    // The clone was appended at the end, which need not be its place in the sort order.
    m_DirtyBits |= AnimationState::kResortStates;
    if (startNow)
        CrossFade(*clone, fadeLength, playMode, true);
    else
        m_Queue.push_back(QueuedAnimation{playMode, fadeLength, clone});
    return clone;
}

// A missing default clip returns false silently, while one that matches no state is also reported.
// The lookup creates the states if there are none yet.
bool Animation::PlayDefault(int playMode)
{
    AnimationClip* clip = m_Animation.Resolve();
    if (clip == nullptr)
        return false;
    AnimationState* state = FindStateByClip(clip);
    if (state == nullptr)
    {
        ReportLogMessage("Default clip could not be found in attached animations list.", 0, kSourceFile, __LINE__, kLogModeScriptCreation, GetInstanceID());
        return false;
    }
    Play(*state, playMode);
    return true;
}

void Animation::StopAll()
{
    for (AnimationState* state : m_States)
        state->Stop();
    // Entries left here would start at the next update, since no enabled state would hold them
    // back any more.
    m_Queue.clear();
}

namespace
{
// What still plays before a queued clone may start: the longest remaining time of the
// enabled states (of one layer, or of all), infinite behind a looping one.
float BlockingTime(const std::vector<AnimationState*>& states, bool allLayers, int layer)
{
    float blocking = 0.0F;
    for (const AnimationState* state : states)
    {
        if (!state->IsEnabled() || (!allLayers && state->GetLayer() != layer))
            continue;
        const int wrap = state->GetWrapMode();
        // With a range ending at 2.0 and a time of 1.5, 0.5 remains. A time past the end gives a
        // negative value, which the starting 0 absorbs.
        const float remaining = wrap == AnimationState::kWrapDefault || wrap == AnimationState::kWrapOnce
                                    ? state->GetClipRange().second - float(state->GetTime())
                                    : std::numeric_limits<float>::infinity();
        blocking = std::max(blocking, remaining);
    }
    return blocking;
}
}

// Starts each queued clone whose fade is long enough to cover what still plays. The blocking times
// are kept between entries, so that the states are not scanned again for each one, and returns
// true if anything started.
bool Animation::ProcessQueue()
{
    bool started = false;
    bool haveAll = false;
    bool haveLayer = false;
    float allBlocking = 0.0F;
    float layerBlocking = 0.0F;
    int blockingLayer = 0;
    for (size_t i = 0; i < m_Queue.size();)
    {
        // A copy, because the entry is still used after it has been erased from the queue.
        const QueuedAnimation entry = m_Queue[i];
        float blocking;
        if ((entry.playMode & kStopAll) != 0)
        {
            if (!haveAll)
                allBlocking = BlockingTime(m_States, true, 0), haveAll = true;
            blocking = allBlocking;
        }
        else
        {
            if (!haveLayer || blockingLayer != entry.state->GetLayer())
            {
                blockingLayer = entry.state->GetLayer();
                layerBlocking = BlockingTime(m_States, false, blockingLayer);
                haveLayer = true;
            }
            blocking = layerBlocking;
        }
        // A fade of 0.3 waits while 0.5 remains and starts once 0.3 or less does. Behind a looping
        // state the time is infinite, so the entry waits until that state is disabled.
        if (entry.fadeLength < blocking)
        {
            ++i;
            continue;
        }
        m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
        // Called with clearQueue false, since CrossFade would otherwise erase entries from the
        // queue this loop is walking.
        CrossFade(*entry.state, entry.fadeLength, entry.playMode, false);
        started = true;
        // The clone just started now blocks as well, so both times must be measured again for the
        // entries behind it.
        haveAll = haveLayer = false;
    }
    return started;
}

// Queue entries for the state go first, or ProcessQueue would later use a deleted one. Resetting
// the active count discards m_ActiveStates, which may hold the same pointer.
void Animation::DeleteStateAt(size_t index)
{
    AnimationState* state = m_States[index];
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(), [state](const QueuedAnimation& entry) { return entry.state == state; }), m_Queue.end());
    delete state;
    m_States.erase(m_States.begin() + std::ptrdiff_t(index));
    m_DirtyBits |= AnimationState::kResortStates;
    m_ActiveStateCount = 0;
}

// Advances the enabled states, then starts queued clones, then samples once if something stopped
// or has visible weight. Deletion happens inside the loop, so the index moves on only when the
// state stays.
void Animation::AdvanceAndSample(double time)
{
    // Read up front, because after an event handler has destroyed the component its members can no
    // longer be used.
    const InstanceID self = GetInstanceID();
    const size_t capacity = m_States.size();
    CORVID_TEMP_ARRAY(AnimationState*, stopped, capacity, kMemAnimationTemp);
    size_t stoppedCount = 0;
    bool needsSample = false;
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        bool stoppedNow = false;
        if (state->IsEnabled())
        {
            const bool firesEvents = state->HasFlag(AnimationState::kHasEvents);
            stoppedNow = AdvanceAnimationState(*state, time, this);
            // An event handler may have destroyed this component.
            if (firesEvents && LookupInstanceMap(self) != this)
                return;
            if (stoppedNow && stoppedCount < capacity)
                stopped[stoppedCount++] = state;
        }
        if (state->GetClip() != nullptr && state->IsEnabled() && state->GetWeight() > 0.0001F)
            needsSample = true;
        // Collected before a possible deletion, so that the state's requests are not lost with it.
        m_DirtyBits |= state->GetDirtyBits();
        state->ClearDirtyBits(~0);
        // A clone that stopped just now keeps its last pose for this update and goes in the next.
        if (state->HasFlag(AnimationState::kDeletePending) && !stoppedNow)
            DeleteStateAt(i);
        else
            ++i;
    }
    // Runs before sampling, so a clone started now already takes part in this update's pose.
    if (ProcessQueue())
        needsSample = true;
    // States that ended in this update are prepared for one last sample and restored afterwards,
    // so that their final pose is applied before they drop out.
    if (stoppedCount != 0)
    {
        for (size_t i = 0; i < stoppedCount; ++i)
            stopped[i]->PrepareFinalSample();
        Sample();
        for (size_t i = 0; i < stoppedCount; ++i)
            stopped[i]->RestoreAfterFinalSample();
    }
    else if (needsSample)
        Sample();
}

// m_States owns the new state. Only dirty bits are set here; the actual binding and sorting wait
// for the next Sample.
AnimationState& Animation::AddState(const std::string& name, AnimationClip* clip, double globalTime, int wrapMode)
{
    AnimationState* state = new AnimationState();
    state->Init(name, clip, globalTime, wrapMode, false);
    m_States.push_back(state);
    m_DirtyBits |= AnimationState::kRebuildBindings | AnimationState::kResortStates;
    return *state;
}

void Animation::Sample()
{
    // Gathered again although AdvanceAndSample does it too: starting queued clones may set new
    // bits, and Sample can be called on its own.
    for (AnimationState* state : m_States)
    {
        m_DirtyBits |= state->GetDirtyBits();
        state->ClearDirtyBits(~0);
    }
    if ((m_DirtyBits & AnimationState::kRebuildBindings) != 0)
        RebuildBindings();
    if ((m_DirtyBits & AnimationState::kResortStates) != 0)
    {
        SortStates();
        m_DirtyBits &= ~AnimationState::kResortStates;
        m_ActiveStateCount = 0;
    }
    if (m_BoundCurves.empty())
        return;
    // False means that the blending states do not fit the fixed active set, so the slower route
    // without state masks is taken. Additive states are blended after either route, on top of its
    // result.
    if (!SelectActiveStates())
        BlendAnimationStatesPerCurve(*this);
    else if (m_ActiveStateCount != 0)
        BlendAnimationStates(*this);
    BlendAdditiveStates(*this);
    SendTransformChanges();
}

// Collects the curves of all clips into one key table, binds them to targets below this transform
// and gives the states matching tables. Entry n of a state's table belongs to entry n of
// m_BoundCurves, so both must be replaced together.
void Animation::RebuildBindings()
{
    if (!m_BoundCurves.empty())
        RemoveDestroyObservers();
    Transform* root = GetGameObject().QueryComponent<Transform>();
    CurveKeyTable keys;
    for (AnimationState* state : m_States)
        if (AnimationClip* clip = state->GetClip())
            AddCurveKeys(keys, *clip);
    m_BoundCurves.clear();
    m_MaterialReferences.clear();
    m_AffectedTransforms.clear();
    m_TransformChangeMask = 0;
    m_PinnedInstances.ReleaseAll();
    // Without a transform nothing is bound; m_BoundCurves stays empty and Sample returns early.
    if (root != nullptr)
        BindAnimationCurves(GetAnimationBinder(), keys, *root, m_PinnedInstances, m_BoundCurves, m_MaterialReferences, m_AffectedTransforms, m_TransformChangeMask);

    // Bound curves point straight at their targets, so the destruction of any target must be heard
    // of before the next blend.
    if (NotificationManager* notifications = GetNotificationManagerPtr())
        for (const BoundCurve& bound : m_BoundCurves)
            if (bound.targetObject != nullptr)
                notifications->AddObserver(kOnDestroyedComponent, &Animation::OnBoundObjectDestroyed, this, bound.targetObject);

    auto giveOwnTable = [&](AnimationState& state) {
        state.AllocateCurveTable(int(m_BoundCurves.size()));
        if (AnimationClip* clip = state.GetClip())
            FillStateCurveTable(keys, *clip, state, m_BoundCurves);
    };
    // Originals come first: a clone that shared earlier would get the table about to be replaced.
    for (AnimationState* state : m_States)
        if (!state->IsClone())
            giveOwnTable(*state);
    // A queued clone shares its original's table, which every rebuild replaces; without its
    // original it keeps a table of its own.
    for (AnimationState* clone : m_States)
    {
        if (!clone->IsClone())
            continue;
        auto original = std::find_if(m_States.begin(), m_States.end(), [clone](const AnimationState* state) {
            return !state->IsClone() && state->GetName() == clone->GetParentName();
        });
        if (original != m_States.end())
            clone->ShareCurveTable(**original);
        else
            giveOwnTable(*clone);
    }
    // Forces SelectActiveStates to fill the state masks of the new bound curves, even if the same
    // states are active.
    m_ActiveStateCount = 0;
    m_DirtyBits &= ~AnimationState::kRebuildBindings;
}

// Lets go of all targets at once. The dirty bit makes the next Sample bind again, so playback
// itself is not stopped.
void Animation::ClearBindings()
{
    RemoveDestroyObservers();
    m_BoundCurves.clear();
    m_MaterialReferences.clear();
    m_AffectedTransforms.clear();
    m_TransformChangeMask = 0;
    m_PinnedInstances.ReleaseAll();
    m_ActiveStateCount = 0;
    m_DirtyBits |= AnimationState::kRebuildBindings;
}

// userData is the component passed when the observer was added. One lost target drops all
// bindings, not only its own.
void Animation::OnBoundObjectDestroyed(Object*, void* userData)
{
    static_cast<Animation*>(userData)->ClearBindings();
}

void Animation::RemoveDestroyObservers()
{
    if (NotificationManager* notifications = GetNotificationManagerPtr())
        notifications->RemoveObserver(kOnDestroyedComponent, this);
}

// Higher layers come first, and within a layer names run in descending order, so Walk stands
// before Idle. The order also decides which bit each active state gets in the masks.
void Animation::SortStates()
{
    std::stable_sort(m_States.begin(), m_States.end(), [](const AnimationState* a, const AnimationState* b) {
        if (a->GetLayer() != b->GetLayer())
            return a->GetLayer() > b->GetLayer();
        return a->GetName().compare(b->GetName()) > 0;
    });
}

// Gathers the blending states into m_ActiveStates and marks, for each bound curve, which of them
// animate it. Returns false, with the old set untouched, when the array is full and states remain
// to be looked at.
bool Animation::SelectActiveStates()
{
    AnimationState* selected[kMaxActiveStates];
    int count = 0;
    for (AnimationState* state : m_States)
    {
        if (count == kMaxActiveStates)
            return false;
        if (IsBlendingState(*state))
            selected[count++] = state;
    }
    // The same states in the same order leave the masks valid. Code that changes the bindings or
    // deletes a state must therefore set m_ActiveStateCount to 0.
    if (count == m_ActiveStateCount && std::equal(selected, selected + count, m_ActiveStates))
        return true;
    m_ActiveStateCount = count;
    std::copy(selected, selected + count, m_ActiveStates);
    for (size_t entry = 0; entry < m_BoundCurves.size(); ++entry)
    {
        uint32_t mask = 0;
        // Bit i stands for active state i: if states 0 and 2 have this curve, the mask is 5. This
        // needs kMaxActiveStates to be at most 32.
        for (int i = 0; i < count; ++i)
            if (selected[i]->GetCurveTable() != nullptr && selected[i]->GetCurveTable()[entry] != nullptr)
                mask |= 1u << i;
        m_BoundCurves[entry].stateMask = mask;
    }
    return true;
}

// Called after all blending, so each affected transform is notified once per sample rather than
// once per curve.
void Animation::SendTransformChanges()
{
    const int mask = m_TransformChangeMask | (m_AnimatePhysics ? kAnimatePhysics : 0);
    for (Transform* transform : m_AffectedTransforms)
        transform->SendTransformChanged(mask);
}
