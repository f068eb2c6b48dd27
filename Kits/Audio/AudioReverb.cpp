/*
 * Reads and writes reverb settings in the system's state table. Each call first takes the state
 * lock and resolves its handle, so a stale handle is refused before a field is touched. Setters
 * check their input before they store it, and getters skip null outputs.
 */
#include "Kits/Audio/AudioHandles.h"

#include "Kits/Audio/AudioSystem.h"

#include <cmath>

namespace Audio
{
// The macro opens the lock in the scope of the method that uses it, so reverb stays valid until
// that method returns.
#define AUDIO_REVERB_STATE() \
    System* system = m_Handle.system; \
    if (!system) \
        return kErrInvalidHandle; \
    Mutex::AutoLock lock(system->m_StateMutex); \
    ReverbState* reverb = system->ResolveReverb(m_Handle); \
    if (!reverb) \
        return kErrInvalidHandle

Result Reverb::SetActive(bool active) const
{
    AUDIO_REVERB_STATE();
    reverb->active = active;
    return kOK;
}

Result Reverb::GetActive(bool* active) const
{
    AUDIO_REVERB_STATE();
    if (active)
        *active = reverb->active;
    return kOK;
}

Result Reverb::Set3DAttributes(const Vector* position, float minDistance, float maxDistance) const
{
    AUDIO_REVERB_STATE();
    // All the checks run before the first store, so a refused call changes nothing. Equal
    // distances pass, and a null position keeps the stored one.
    if (!std::isfinite(minDistance) || !std::isfinite(maxDistance) || minDistance < 0.0f || maxDistance < minDistance
        || (position && !(std::isfinite(position->x) && std::isfinite(position->y) && std::isfinite(position->z))))
        return kErrInvalidParameter;
    if (position)
        reverb->position = *position;
    reverb->minDistance = minDistance;
    reverb->maxDistance = maxDistance;
    return kOK;
}

Result Reverb::Get3DAttributes(Vector* position, float* minDistance, float* maxDistance) const
{
    AUDIO_REVERB_STATE();
    if (position)
        *position = reverb->position;
    if (minDistance)
        *minDistance = reverb->minDistance;
    if (maxDistance)
        *maxDistance = reverb->maxDistance;
    return kOK;
}

Result Reverb::SetProperties(const ReverbProperties* properties) const
{
    AUDIO_REVERB_STATE();
    if (!properties)
        return kErrInvalidParameter;
    reverb->properties = *properties;
    return kOK;
}

Result Reverb::GetProperties(ReverbProperties* properties) const
{
    AUDIO_REVERB_STATE();
    if (properties)
        *properties = reverb->properties;
    return kOK;
}

// The reset clears used, which frees the slot for CreateReverb and makes old handles fail.
Result Reverb::Release() const
{
    AUDIO_REVERB_STATE();
    *reverb = ReverbState();
    return kOK;
}
}
