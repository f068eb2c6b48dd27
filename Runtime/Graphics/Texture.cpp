/*
 * Holds a device texture ID for its lifetime and passes sampler settings on to the device. The
 * setters store a changed value and call the virtual ApplySettings, so a subclass with more than
 * one ID can update them all. Mip bias and UV scale are pushed to each texture environment in the
 * user list.
 */
#include "Runtime/Graphics/Texture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/ColorSpace.h"

CORVID_IMPLEMENT_ABSTRACT_CLASS(Texture)

Texture::Texture(MemoryLabel label, CreationMode mode) : NamedObject(label, mode)
{
    // Textures read on the loading thread are made there: the counter is atomic.
    GfxDevice* device = GetGfxDevicePtr();
    m_TextureID = device != nullptr ? device->CreateTextureID() : 0;
}

Texture::~Texture()
{
    if (GfxDevice* device = GetGfxDevicePtr())
        device->FreeTextureID(m_TextureID);
}

void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

void Texture::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::ApplySettings()
{
    // Outside linear colour space the device gets 0, whatever is stored.
    const int colorSpace = GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
    m_TextureSettings.Apply(m_TextureID, GetDimension(), HasMipMap(), colorSpace);
    NotifyMipBiasChanged();
}

void Texture::SetFilterMode(int mode)
{
    if (mode == m_TextureSettings.m_FilterMode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (mode == m_TextureSettings.m_WrapMode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetStoredColorSpace(int colorSpace)
{
    if (colorSpace == m_ColorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

// For callers that apply the settings themselves afterwards, as RenderTexture::Create does.
void Texture::SetStoredColorSpaceNoApply(int colorSpace)
{
    m_ColorSpace = colorSpace;
}

void Texture::NotifyMipBiasChanged()
{
    for (TexEnv* env : m_TexEnvUsers)
        env->OnMipBiasChanged(m_TextureSettings.m_MipBias);
}

void Texture::NotifyUVScaleChanged()
{
    for (TexEnv* env : m_TexEnvUsers)
        env->OnUVScaleChanged(m_UVScaleX, m_UVScaleY);
}
