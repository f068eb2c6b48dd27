/*
 * Keeps a behaviour's place in its update manager in step with its enabled flag and its game
 * object's active state. Waking, enabling and deactivating all go through UpdateManagerState,
 * which calls the subclass's join or leave hook only when the answer changes.
 */
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_ABSTRACT_CLASS(Behaviour)
CORVID_IMPLEMENT_TRANSFER(Behaviour)

namespace
{
enum { kEnabledMetaFlags = 0x101 };
}

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kEnabledMetaFlags);
    transfer.Align();
}
CORVID_INSTANTIATE_TRANSFER(Behaviour)

void Behaviour::InitializeClass()
{
    CreateBehaviourManagers();
}

void Behaviour::CleanupClass()
{
    DestroyBehaviourManagers();
}

void Behaviour::UpdateManagerState(bool active)
{
    const bool shouldTakePart = active && m_Enabled != 0;
    if (shouldTakePart == m_IsAddedToManager)
        return;
    // Changed before the hook runs, so a hook that comes back here with the same state returns
    // early instead of joining or leaving twice.
    m_IsAddedToManager = shouldTakePart;
    if (shouldTakePart)
        JoinUpdateManager();
    else
        LeaveUpdateManager();
}

void Behaviour::WakeUp(int mode)
{
    Super::WakeUp(mode);
    UpdateManagerState(IsGameObjectActive());
}

void Behaviour::SetEnabled(bool enabled)
{
    if (enabled == (m_Enabled != 0))
        return;
    m_Enabled = enabled ? 1 : 0;
    UpdateManagerState(IsGameObjectActive());
}

void Behaviour::OnDeactivate(int mode)
{
    // Passes false without asking the game object. m_Enabled is untouched, so a later WakeUp can
    // join again.
    UpdateManagerState(false);
}
