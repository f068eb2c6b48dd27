#pragma once
#include "External/hueform/TexEnv.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Utilities/LinkedList.h"

class ImageReference;

// Base of every texture asset: the device texture ID, the sampler settings, the
// stored lightmap format and colour space, the UV scale and texel size shaders
// read, and the texture environments that bind it. Subclasses serialize the
// fields they need; the transfer is NamedObject's.
class Texture : public NamedObject
{
    CORVID_DECLARE_OBJECT_CLASS(Texture, NamedObject, kClassIDTexture)

    Texture(MemoryLabel label, CreationMode mode);
    ~Texture() override;

    void CheckConsistency() override;
    void ResetToDefaults() override;
    bool SkipsCollectorTraversal() const override { return true; }

    // 1 unspecified (2D on upload), 2 2D, 3 3D, 4 cube map.
    virtual int GetDimension() const = 0;
    virtual bool ExtractImage(ImageReference& image, int imageIndex) const = 0;
    virtual int GetUnscaledTextureID() const { return m_TextureID; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    virtual bool HasMipMap() const = 0;
    // The sampler settings to the device, then the mip bias to the environments.
    virtual void ApplySettings();
    virtual void ReloadToGfxDevice() = 0;

    int GetTextureID() const { return m_TextureID; }
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }

    // An equal value changes nothing; another one applies the settings.
    void SetFilterMode(int mode);
    void SetWrapMode(int mode);
    void SetStoredColorSpace(int colorSpace);
    void SetStoredColorSpaceNoApply(int colorSpace);
    int GetStoredColorSpace() const { return m_ColorSpace; }
    int GetLightmapFormat() const { return m_LightmapFormat; }
    void SetLightmapFormat(int format) { m_LightmapFormat = format; }

    float GetUVScaleX() const { return m_UVScaleX; }
    float GetUVScaleY() const { return m_UVScaleY; }
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }

    void NotifyMipBiasChanged();
    void NotifyUVScaleChanged();
    // The environment leaves any list it is in first.
    void AddTexEnvUser(TexEnv::UserNode& user) { m_TexEnvUsers.PushBack(user); }
    int CountTexEnvUsers() const { return m_TexEnvUsers.Count(); }

protected:
    void SetUVScale(float x, float y)
    {
        m_UVScaleX = x;
        m_UVScaleY = y;
    }
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }

    GLTextureSettings m_TextureSettings;
    int m_TextureID;
    int m_LightmapFormat = 0;
    int m_ColorSpace = 0;
    float m_UVScaleX = 1.0F;
    float m_UVScaleY = 1.0F;
    float m_TexelSizeX = 1.0F;
    float m_TexelSizeY = 1.0F;
    List<TexEnv> m_TexEnvUsers;
};
