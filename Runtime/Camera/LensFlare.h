#pragma once
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Math/ColorRGBAf.h"

// A flare source at its game object's position, or along its forward axis when
// directional; registered with the flare manager while enabled on an active game object.
class LensFlare : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(LensFlare, Behaviour, kClassIDLensFlare)
    CORVID_DECLARE_TRANSFER()

public:
    LensFlare(MemoryLabel label, CreationMode mode);

    void ResetToDefaults() override;
    void WakeUp(int mode) override;
    void JoinUpdateManager() override;
    void LeaveUpdateManager() override;

    void SetFlare(Flare* flare) { m_Flare = flare; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    void SetBrightness(float brightness) { m_Brightness = brightness; }
    void SetIgnoreLayers(uint32_t layers) { m_IgnoreLayers = layers; }
    void SetDirectional(bool directional) { m_Directional = directional; }
    int GetHandle() const { return m_Handle; }

private:
    void UpdateFlare();

    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color;
    float m_Brightness;
    uint32_t m_IgnoreLayers;
    bool m_Directional;
    // -1 = none.
    int m_Handle;
};
