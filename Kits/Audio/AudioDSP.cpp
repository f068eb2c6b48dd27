/*
 * Carries out the calls of a DSP unit handle. Remove and Release pass the handle to the system,
 * while the others work on the UnitState under the system's state mutex. Bypass and user data
 * raise m_Dirty when set; parameters are written without it.
 */
#include "Kits/Audio/AudioHandles.h"

#include "Kits/Audio/AudioSystem.h"

#include <cmath>

namespace Audio
{
// Declares system, lock and unit in the calling method. The lock is held until that method
// returns, so the unit pointer must not be kept beyond it.
#define AUDIO_UNIT_STATE() \
    System* system = m_Handle.system; \
    if (!system) \
        return kErrInvalidHandle; \
    Mutex::AutoLock lock(system->m_StateMutex); \
    UnitState* unit = system->ResolveUnit(m_Handle); \
    if (!unit) \
        return kErrInvalidHandle

Result DSP::Remove() const
{
    if (!m_Handle.system)
        return kErrInvalidHandle;
    return m_Handle.system->RemoveUnit(m_Handle);
}

Result DSP::SetParameter(int index, float value) const
{
    AUDIO_UNIT_STATE();
    // The type is tested before the index, so any other unit answers kErrUnsupported whatever the
    // index is.
    if (unit->type != kDSPTypeSFXReverb)
        return kErrUnsupported;
    if (index < 0 || index >= kSFXReverbParameterCount || !std::isfinite(value))
        return kErrInvalidParameter;
    unit->parameters[index] = value;
    return kOK;
}

Result DSP::GetParameter(int index, float* value) const
{
    AUDIO_UNIT_STATE();
    if (unit->type != kDSPTypeSFXReverb)
        return kErrUnsupported;
    if (index < 0 || index >= kSFXReverbParameterCount)
        return kErrInvalidParameter;
    if (value)
        *value = unit->parameters[index];
    return kOK;
}

Result DSP::SetBypass(bool bypass) const
{
    AUDIO_UNIT_STATE();
    unit->bypass = bypass;
    system->m_Dirty.store(true);
    return kOK;
}

Result DSP::GetBypass(bool* bypass) const
{
    AUDIO_UNIT_STATE();
    if (bypass)
        *bypass = unit->bypass;
    return kOK;
}

Result DSP::SetUserData(void* userData) const
{
    AUDIO_UNIT_STATE();
    // Replaces the pointer in the unit's own description, the same field that GetUserData reads.
    unit->description.userData = userData;
    system->m_Dirty.store(true);
    return kOK;
}

Result DSP::GetUserData(void** userData) const
{
    AUDIO_UNIT_STATE();
    if (userData)
        *userData = unit->description.userData;
    return kOK;
}

Result DSP::Release() const
{
    if (!m_Handle.system)
        return kErrInvalidHandle;
    return m_Handle.system->ReleaseUnit(m_Handle);
}
}
