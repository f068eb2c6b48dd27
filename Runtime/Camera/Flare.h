#pragma once
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Serialize/SerializeTraits.h"

class Texture;

// One sprite of a flare chain.
struct FlareElement
{
    uint32_t m_ImageIndex = 0;
    // 0 at the source, 1 at the screen centre.
    float m_Position = 0.0F;
    float m_Size = 0.5F;
    ColorRGBAf m_Color = ColorRGBAf(1.0F, 1.0F, 1.0F, 0.0F);
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;

    DECLARE_SERIALIZED_RECORD(FlareElement)
};

// UV rectangle of one image of a flare texture; v is measured from the top.
struct FlareImageRect
{
    float u0, u1, v0, v1;
};

// A lens flare: a texture cut into images by its layout and the chain of elements drawn
// along the line from the source to the screen centre.
class Flare : public NamedObject
{
    CORVID_DECLARE_OBJECT_CLASS(Flare, NamedObject, kClassIDFlare)
    CORVID_DECLARE_TRANSFER()

public:
    Flare(MemoryLabel label, CreationMode mode);

    void ResetToDefaults() override;
    void WakeUp(int mode) override;

    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    int GetTextureLayout() const { return m_TextureLayout; }
    void SetTextureLayout(int layout) { m_TextureLayout = layout; }
    const std::vector<FlareElement>& GetElements() const { return m_Elements; }
    void SetElements(const std::vector<FlareElement>& elements) { m_Elements = elements; }
    bool GetUseFog() const { return m_UseFog; }
    void SetUseFog(bool fog) { m_UseFog = fog; }

    // The image's rectangle, inset by half a texel; the half texel is measured on first use.
    FlareImageRect GetImageRect(uint32_t image);

private:
    void MeasureHalfTexel();

    PPtr<Texture> m_FlareTexture;
    int32_t m_TextureLayout;
    std::vector<FlareElement> m_Elements;
    bool m_UseFog;
    // Half the texture's texel size; -1 until measured.
    float m_HalfTexelX;
    float m_HalfTexelY;
};
