#pragma once
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/ColorRGBA32.h"

// A glow disc at its game object's position, kept in the level's halo manager while the
// component is enabled on an active game object.
class Halo : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(Halo, Behaviour, kClassIDHalo)
    CORVID_DECLARE_TRANSFER()

public:
    Halo(MemoryLabel label, CreationMode mode);

    void ResetToDefaults() override;
    void WakeUp(int mode) override;
    void JoinUpdateManager() override;
    void LeaveUpdateManager() override;

    const ColorRGBA32& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBA32& color) { m_Color = color; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    int GetHandle() const { return m_Handle; }

private:
    void UpdateHalo();

    ColorRGBA32 m_Color;
    float m_Size;
    // 0 = none.
    int m_Handle;
};
