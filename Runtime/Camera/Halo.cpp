/*
 * Registers a halo with the halo manager between JoinUpdateManager and LeaveUpdateManager and
 * pushes its colour, size, world position and layer there. Joining obtains the handle that updates
 * and removal use, and handle 0 means not registered.
 */
#include "Runtime/Camera/Halo.h"
#include <cstring>
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(Halo)
CORVID_IMPLEMENT_TRANSFER(Halo)

namespace
{
const int32_t kEditorFieldFlags = 0x800;

// A 32-bit colour stored as one word, bytes r, g, b, a from the lowest address.
struct PackedColorRecord
{
    uint32_t rgba;

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsGeneratingTypeTree())
            transfer.SetVersion(2);
        transfer.Transfer(rgba, "rgba", 1);
    }
};

uint32_t LayerBit(const Corvid::GameObject& gameObject)
{
    // Shifting a 32-bit value by 32 or more is undefined, so such a layer gives an empty mask;
    // layer 8 gives 256.
    const uint32_t layer = gameObject.GetLayer();
    return layer < 32 ? 1u << layer : 0u;
}
}

template<class TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    PackedColorRecord color;
    // The colour is copied out before the transfer and back after it, so the same code serves
    // writing and reading.
    std::memcpy(&color.rgba, &m_Color, sizeof(color.rgba));
    transfer.Transfer(color, "m_Color", kEditorFieldFlags);
    std::memcpy(&m_Color, &color.rgba, sizeof(color.rgba));
    transfer.Transfer(m_Size, "m_Size", kEditorFieldFlags);
}

Halo::Halo(MemoryLabel label, CreationMode mode)
    : Behaviour(label, mode)
    , m_Color(128, 128, 128, 255)
    , m_Size(5.0F)
    , m_Handle(0)
{
}

void Halo::ResetToDefaults()
{
    m_Color = ColorRGBA32(128, 128, 128, 255);
    m_Size = 5.0F;
}

void Halo::WakeUp(int mode)
{
    Super::WakeUp(mode);
    // With the loaded bit set nothing is pushed here; otherwise an already registered halo passes
    // on its current values.
    if (m_Handle != 0 && (mode & kWakeUpLoadedBit) == 0)
        UpdateHalo();
}

void Halo::JoinUpdateManager()
{
    if (HaloManager* manager = GetHaloManagerPtr())
    {
        m_Handle = manager->AddHalo();
        UpdateHalo();
    }
}

void Halo::LeaveUpdateManager()
{
    if (HaloManager* manager = GetHaloManagerPtr(); manager != nullptr && m_Handle != 0)
        manager->DeleteHalo(m_Handle);
    // Clearing the handle keeps a later WakeUp from updating an entry that was given back.
    m_Handle = 0;
}

void Halo::UpdateHalo()
{
    HaloManager* manager = GetHaloManagerPtr();
    Corvid::GameObject* gameObject = GetGameObjectPtr();
    if (manager == nullptr || gameObject == nullptr)
        return;
    const Transform* transform = gameObject->QueryComponent<Transform>();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0F, 0.0F, 0.0F);
    manager->UpdateHalo(m_Handle, position, m_Color, m_Size, LayerBit(*gameObject));
}
