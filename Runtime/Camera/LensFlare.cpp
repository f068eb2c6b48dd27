/*
 * Mirrors a flare component into a record of the flare manager. Joining takes a handle and fills
 * the record at once, leaving gives it back, and a handle of -1 means there is no record.
 * UpdateFlare pushes the complete state each time, so a changed field reaches the manager only
 * when it runs.
 */
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/BaseClasses/BitFieldRecord.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(LensFlare)
CORVID_IMPLEMENT_TRANSFER(LensFlare)

namespace
{
const int32_t kEditorFieldFlags = 0x800;
// Layers 1 and 2 never hide a flare.
const uint32_t kDefaultIgnoreLayers = 6;
}

template<class TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Flare, "m_Flare", kEditorFieldFlags);
    transfer.Transfer(m_Color, "m_Color", kEditorFieldFlags);
    transfer.Transfer(m_Brightness, "m_Brightness");
    // The mask passes through a temporary record and is read back afterwards, so the same code
    // serves both loading and saving.
    BitFieldRecord ignore = {m_IgnoreLayers};
    transfer.Transfer(ignore, "m_IgnoreLayers");
    m_IgnoreLayers = ignore.m_Bits;
    transfer.Transfer(m_Directional, "m_Directional");
    transfer.Align();
}

LensFlare::LensFlare(MemoryLabel label, CreationMode mode)
    : Behaviour(label, mode)
    , m_Color(1.0F, 1.0F, 1.0F, 0.0F)
    , m_Brightness(1.0F)
    , m_IgnoreLayers(kDefaultIgnoreLayers)
    , m_Directional(false)
    , m_Handle(-1)
{
}

void LensFlare::ResetToDefaults()
{
    m_Flare = PPtr<Flare>();
    m_Color = ColorRGBAf(1.0F, 1.0F, 1.0F, 0.0F);
    m_Brightness = 1.0F;
    m_IgnoreLayers = kDefaultIgnoreLayers;
    m_Directional = false;
}

void LensFlare::WakeUp(int mode)
{
    Super::WakeUp(mode);
    // Without a handle there is no record to refresh; joining will fill it.
    if (m_Handle != -1 && (mode & kWakeUpLoadedBit) == 0)
        UpdateFlare();
}

void LensFlare::JoinUpdateManager()
{
    m_Handle = FlareManager::Get().AddFlare();
    UpdateFlare();
}

void LensFlare::LeaveUpdateManager()
{
    if (m_Handle != -1)
        FlareManager::Get().DeleteFlare(m_Handle);
    // Clearing the handle makes a second leave harmless.
    m_Handle = -1;
}

void LensFlare::UpdateFlare()
{
    Corvid::GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    Vector3f position(0.0F, 0.0F, 0.0F);
    // A directional flare has no place, so the position argument carries the object's forward
    // direction instead. Without a transform it stays zero.
    if (transform != nullptr)
        position = m_Directional ? transform->TransformDirection(Vector3f(0.0F, 0.0F, 1.0F)) : transform->GetPosition();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    // Shifting by 32 or more is undefined, so such a layer gets no bit.
    const uint32_t layerBit = layer < 32 ? 1u << layer : 0u;
    FlareManager::Get().UpdateFlare(m_Handle, m_Flare.Resolve(), position, m_Directional, m_Brightness, m_Color, layerBit, m_IgnoreLayers);
}
