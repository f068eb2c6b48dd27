#pragma once
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Utilities/LinkedList.h"

enum RenderTextureFormat
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatColor64 = 2,
    kRTFormatDepthShadow = 3,
    kRTFormatRGB565 = 4,
    kRTFormatARGB4444 = 5,
    kRTFormatARGB1555 = 6,
    kRTFormatDefault = 7,
    kRTFormatColor32B = 8,
    kRTFormatDefaultHDR = 9,
    kRTFormatColor64B = 10
};

enum DepthBufferFormat
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24 = 2
};

// A texture the engine renders into. It holds only its settings until first
// needed; then the device makes a colour and a depth surface for it, which bind
// as the device's target. The device remembers which one is current.
class RenderTexture : public Texture
{
    CORVID_DECLARE_OBJECT_CLASS(RenderTexture, Texture, kClassIDRenderTexture)
    CORVID_DECLARE_TRANSFER()

    RenderTexture(MemoryLabel label, CreationMode mode);
    ~RenderTexture() override;

    void WakeUp(int mode) override;
    size_t EstimateMemoryUsage() const override;
    int GetDimension() const override { return m_IsCubemap ? kTexDimCUBE : kTexDim2D; }
    bool ExtractImage(ImageReference& image, int imageIndex) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return m_MipMap; }
    void ApplySettings() override;
    // Surfaces are made again on demand.
    void ReloadToGfxDevice() override {}

    static bool IsUsable();
    bool Create();
    void Release();
    bool IsCreated() const { return m_ColorHandle != nullptr || m_DepthHandle != nullptr; }
    // The back buffer becomes current, then every render texture lets go of its surfaces.
    static void ReleaseAll();
    // Null selects the back buffer. True when the target changed.
    static bool BindAsRenderTarget(RenderTexture* texture, int mipOrFace, int flags);
    static bool SetActiveSurfaces(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, RenderTexture* texture, int width, int height, int mipOrFace, int flags);
    static void ApplySRGBWrite(RenderTexture* texture);
    void CorrectVerticalTexelSize(bool flipped);
    void DiscardContents();
    // A rectangle of the current framebuffer into the texture, clipped to it.
    void GrabPixels(int x, int y, int width, int height);
    void SetGlobalTextureProperty(const char* propertyName);

    void SetWidth(int width);
    void SetHeight(int height);
    void SetColorFormat(int format);
    void SetDepthFormat(int format);
    void SetCubemap(bool cube);
    void SetSRGB(bool sRGB);
    void SetMipMap(bool mipMap) { m_MipMap = mipMap; }
    void SetDiscardOnReuse(bool discard) { m_DiscardOnReuse = discard; }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    bool IsCubemap() const { return m_IsCubemap; }
    bool GetSRGB() const { return m_SRGB; }
    bool GetDiscardOnReuse() const { return m_DiscardOnReuse; }
    bool IsPowerOfTwo() const;
    void UpdateTexelSize();
    RenderSurfaceHandle GetColorSurfaceHandle() const { return m_ColorHandle; }
    RenderSurfaceHandle GetDepthSurfaceHandle() const { return m_DepthHandle; }
    int GetSecondaryTextureID() const { return m_SecondaryTextureID; }

private:
    bool RefuseWhileCreated(const char* message) const;
    void DestroySurfaces();

    int m_Width = 256;
    int m_Height = 256;
    int m_ColorFormat = kRTFormatARGB32;
    int m_DepthFormat = kDepthFormat24;
    bool m_IsCubemap = false;
    bool m_MipMap = false;
    bool m_SRGB = false;
    int m_SecondaryTextureID = 0;
    RenderSurfaceHandle m_ColorHandle = nullptr;
    RenderSurfaceHandle m_DepthHandle = nullptr;
    ListNode<RenderTexture> m_RegistryNode;
    bool m_DepthIsTexture = false;
    bool m_DiscardOnReuse = false;
};

// The render texture the device draws into; null for the back buffer.
RenderTexture* GetBoundRenderTexture();
int EstimateRenderTextureBytes(int width, int height, int colorFormat, int depthFormat, bool cube, bool mipMap);
