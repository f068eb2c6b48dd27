/*
 * Loads and saves a lens flare asset and turns an image index into the UV rectangle of that image
 * in the flare texture. The layout number picks how the texture is cut, and rectangles are inset
 * by half a texel so filtering does not pull in a neighbouring image. That half texel is cached: a
 * negative value means not measured yet, and WakeUp and SetTexture put it back to that.
 */
#include "Runtime/Camera/Flare.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(Flare)
CORVID_IMPLEMENT_TRANSFER(Flare)

namespace
{
const int32_t kEditorFieldFlags = 0x800;
}

template<class TransferFunction>
void FlareElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ImageIndex, "m_ImageIndex", kEditorFieldFlags);
    transfer.Transfer(m_Position, "m_Position", kEditorFieldFlags);
    transfer.Transfer(m_Size, "m_Size", kEditorFieldFlags);
    transfer.Transfer(m_Color, "m_Color", kEditorFieldFlags);
    transfer.Transfer(m_UseLightColor, "m_UseLightColor");
    transfer.Transfer(m_Rotate, "m_Rotate");
    transfer.Transfer(m_Zoom, "m_Zoom");
    transfer.Transfer(m_Fade, "m_Fade");
}

template<class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture", kEditorFieldFlags);
    transfer.Transfer(m_TextureLayout, "m_TextureLayout", kEditorFieldFlags);
    transfer.Transfer(m_Elements, "m_Elements", kEditorFieldFlags);
    transfer.Transfer(m_UseFog, "m_UseFog");
    transfer.Align();
}

Flare::Flare(MemoryLabel label, CreationMode mode)
    : NamedObject(label, mode)
    , m_TextureLayout(0)
    , m_UseFog(true)
    , m_HalfTexelX(-1.0F)
    , m_HalfTexelY(-1.0F)
{
}

void Flare::ResetToDefaults()
{
    m_FlareTexture = PPtr<Texture>();
    m_TextureLayout = 0;
    m_Elements.assign(1, FlareElement());
    m_UseFog = true;
}

void Flare::WakeUp(int mode)
{
    Super::WakeUp(mode);
    // Loading may have replaced the texture reference without SetTexture, so the cached size
    // cannot be kept.
    m_HalfTexelX = m_HalfTexelY = -1.0F;
}

Texture* Flare::GetTexture() const
{
    return m_FlareTexture.Resolve();
}

void Flare::SetTexture(Texture* texture)
{
    m_FlareTexture = texture;
    m_HalfTexelX = m_HalfTexelY = -1.0F;
}

void Flare::MeasureHalfTexel()
{
    const Texture* texture = m_FlareTexture.Resolve();
    // Without a texture the result is 0, which counts as measured, so the lookup is not repeated
    // until SetTexture or WakeUp.
    m_HalfTexelX = texture != nullptr ? 0.5F * texture->GetTexelSizeX() : 0.0F;
    m_HalfTexelY = texture != nullptr ? 0.5F * texture->GetTexelSizeY() : 0.0F;
}

FlareImageRect Flare::GetImageRect(uint32_t image)
{
    if (m_HalfTexelX < 0.0F)
        MeasureHalfTexel();
    const float hx = m_HalfTexelX, hy = m_HalfTexelY;
    if (m_TextureLayout == 0)
    {
        // One large image over the top half, 2 x 2 columns of quarter-height images below.
        if (image == 0)
            return {hx, 1.0F - hx, hy, 0.5F - hy};
        // Images count from 1 here, row by row: image 4 gives c 1 and r 1, so u runs from 0.5 to 1
        // and v from 0.75 to 1, before the inset.
        const float c = float((image - 1) % 2), r = float((image - 1) / 2);
        return {0.5F * c + hx, 0.5F * (c + 1.0F) - hx, 0.5F + 0.25F * r + hy, 0.5F + 0.25F * (r + 1.0F) - hy};
    }
    if (m_TextureLayout == 1)
    {
        // Three images down the left, small ones in the lower right; the first three are
        // inset only at their far edges.
        if (image == 0)
            return {0.0F, 1.0F - hx, 0.0F, 0.5F - hy};
        if (image == 1)
            return {0.0F, 0.5F - hx, 0.5F, 0.75F - hy};
        if (image == 2)
            return {0.0F, 0.5F - hx, 0.75F, 1.0F - hy};
        // Image 6 gives c 1 and r 1: u 0.75 to 1 and v 0.625 to 0.75, before the inset.
        const float c = float((image - 3) % 2), r = float((image - 3) / 2);
        return {0.5F + 0.25F * c + hx, 0.5F + 0.25F * (c + 1.0F) - hx, 0.5F + 0.125F * r + hy, 0.5F + 0.125F * (r + 1.0F) - hy};
    }
    // A square grid of (layout - 1) images a side.
    const int grid = m_TextureLayout - 1;
    const float g = float(grid);
    // Layout 2 makes the whole texture one image; layout 3 makes 2 x 2, where image 3 has c 1 and
    // r 1.
    const float c = float(image % uint32_t(grid)), r = float(image / uint32_t(grid));
    return {c / g + hx, (c + 1.0F) / g - hx, r / g + hy, (r + 1.0F) / g - hy};
}
