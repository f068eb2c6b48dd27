#include "Runtime/Animation/Animation.h"

#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/AnimationBlending.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/NotificationManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>

CORVID_IMPLEMENT_CLASS(Animation)
CORVID_IMPLEMENT_TRANSFER(Animation)

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

Animation::Animation(MemoryLabel label, CreationMode mode)
    : Behaviour(label, mode)
    , m_ActiveStates()
    , m_ActiveStateCount(0)
    , m_DirtyBits(0)
    , m_TransformChangeMask(0)
    , m_AnimatePhysics(false)
{
}

Animation::~Animation()
{
    RemoveDestroyObservers();
    for (AnimationState* state : m_States)
        delete state;
}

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
    if (!SelectActiveStates())
        BlendAnimationStatesPerCurve(*this);
    else if (m_ActiveStateCount != 0)
        BlendAnimationStates(*this);
    BlendAdditiveStates(*this);
    SendTransformChanges();
}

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
    if (root != nullptr)
        BindAnimationCurves(GetAnimationBinder(), keys, *root, m_PinnedInstances, m_BoundCurves, m_MaterialReferences, m_AffectedTransforms, m_TransformChangeMask);

    if (NotificationManager* notifications = GetNotificationManagerPtr())
        for (const BoundCurve& bound : m_BoundCurves)
            if (bound.targetObject != nullptr)
                notifications->AddObserver(kOnDestroyedComponent, &Animation::OnBoundObjectDestroyed, this, bound.targetObject);

    for (AnimationState* state : m_States)
    {
        if (state->IsClone())
            continue;  // shares its original's table
        state->AllocateCurveTable(int(m_BoundCurves.size()));
        if (AnimationClip* clip = state->GetClip())
            FillStateCurveTable(keys, *clip, *state, m_BoundCurves);
    }
    m_ActiveStateCount = 0;
    m_DirtyBits &= ~AnimationState::kRebuildBindings;
}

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

void Animation::OnBoundObjectDestroyed(Object*, void* userData)
{
    static_cast<Animation*>(userData)->ClearBindings();
}

void Animation::RemoveDestroyObservers()
{
    if (NotificationManager* notifications = GetNotificationManagerPtr())
        notifications->RemoveObserver(kOnDestroyedComponent, this);
}

void Animation::SortStates()
{
    std::stable_sort(m_States.begin(), m_States.end(), [](const AnimationState* a, const AnimationState* b) {
        if (a->GetLayer() != b->GetLayer())
            return a->GetLayer() > b->GetLayer();
        return a->GetName().compare(b->GetName()) > 0;
    });
}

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
    if (count == m_ActiveStateCount && std::equal(selected, selected + count, m_ActiveStates))
        return true;
    m_ActiveStateCount = count;
    std::copy(selected, selected + count, m_ActiveStates);
    for (size_t entry = 0; entry < m_BoundCurves.size(); ++entry)
    {
        uint32_t mask = 0;
        for (int i = 0; i < count; ++i)
            if (selected[i]->GetCurveTable() != nullptr && selected[i]->GetCurveTable()[entry] != nullptr)
                mask |= 1u << i;
        m_BoundCurves[entry].stateMask = mask;
    }
    return true;
}

void Animation::SendTransformChanges()
{
    const int mask = m_TransformChangeMask | (m_AnimatePhysics ? kAnimatePhysics : 0);
    for (Transform* transform : m_AffectedTransforms)
        transform->SendTransformChanged(mask);
}
