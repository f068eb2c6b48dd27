/*
 * Carries out the calls of a channel group handle. Apart from Release, which passes the handle to
 * the system, each call works directly on the GroupState while holding the system's state mutex.
 * Groups form a tree through parentSlot, and the calls that change a group raise m_Dirty before
 * the lock is let go.
 */
#include "Kits/Audio/AudioHandles.h"

#include "Kits/Audio/AudioSystem.h"

#include <cmath>

namespace Audio
{
// The lock lasts until the calling method returns, which covers every use of the group pointer
// resolved under it.
#define AUDIO_GROUP_STATE() \
    System* system = m_Handle.system; \
    if (!system) \
        return kErrInvalidHandle; \
    Mutex::AutoLock lock(system->m_StateMutex); \
    GroupState* group = system->ResolveGroup(m_Handle); \
    if (!group) \
        return kErrInvalidHandle

Result ChannelGroup::SetVolume(float volume) const
{
    // Checked before the lock is taken, so the null handle needs its own test to keep its usual
    // answer.
    if (!std::isfinite(volume) || volume < 0.0f)
        return m_Handle.system ? kErrInvalidParameter : kErrInvalidHandle;
    AUDIO_GROUP_STATE();
    group->volume = volume;
    system->m_Dirty.store(true);
    return kOK;
}

Result ChannelGroup::GetVolume(float* volume) const
{
    AUDIO_GROUP_STATE();
    if (volume)
        *volume = group->volume;
    return kOK;
}

// Only the child's parentSlot changes, so a child that had another parent is moved. The walk up
// starts at this group, so adding a group to itself is refused too.
Result ChannelGroup::AddGroup(const ChannelGroup& child) const
{
    AUDIO_GROUP_STATE();
    if (!system->ResolveGroup(child.GetHandle()))
        return kErrInvalidHandle;
    const uint32_t childSlot = child.GetHandle().slot;
    if (childSlot == system->m_State.masterGroup)
        return kErrInvalidParameter;
    // Refuse a cycle: the child may not be this group or above it.
    for (int slot = int(m_Handle.slot); slot >= 0; slot = system->m_State.groups[slot].parentSlot)
        if (uint32_t(slot) == childSlot)
            return kErrInvalidParameter;
    system->m_State.groups[childSlot].parentSlot = int(m_Handle.slot);
    system->m_Dirty.store(true);
    return kOK;
}

Result ChannelGroup::GetParentGroup(ChannelGroup* parent) const
{
    AUDIO_GROUP_STATE();
    if (parent)
        *parent = group->parentSlot < 0 ? ChannelGroup()
            : ChannelGroup(ObjectHandle{ system, uint32_t(group->parentSlot), system->m_State.groups[group->parentSlot].generation });
    return kOK;
}

Result ChannelGroup::AddDSP(const DSP& unit) const
{
    AUDIO_GROUP_STATE();
    UnitState* unitState = system->ResolveUnit(unit.GetHandle());
    if (!unitState)
        return kErrInvalidHandle;
    if (unitState->generatorChannel >= 0)
        return kErrUnsupported;
    // Leaves the unit in one chain at a time; adding it again to the same group moves it to the
    // end.
    system->RemoveUnitFromChain(*unitState, unit.GetHandle().slot);
    group->unitSlots.push_back(unit.GetHandle().slot);
    unitState->groupSlot = int(m_Handle.slot);
    system->m_Dirty.store(true);
    return kOK;
}

Result ChannelGroup::Release() const
{
    if (!m_Handle.system)
        return kErrInvalidHandle;
    return m_Handle.system->ReleaseGroup(m_Handle);
}
}
