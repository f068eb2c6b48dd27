#pragma once
#include <cstdint>
#include "Runtime/Graphics/Texture.h"

class ImageReference;
class Mutex;

// A texture that owns its pixels: a CPU copy of one or more images, each with
// its mip chain, uploaded to the device. Non-power-of-two data goes up twice:
// resampled to the power-of-two size under the texture ID and padded (edges
// repeated) under the unscaled ID. Textures read on the loading thread queue
// themselves and the main thread uploads them.
class Texture2D : public Texture
{
    CORVID_DECLARE_OBJECT_CLASS(Texture2D, Texture, kClassIDTexture2D)
    CORVID_DECLARE_TRANSFER()

    enum InitFlags
    {
        kMipMapFlag = 1,
        // Keep the current image data and device textures.
        kKeepDataFlag = 4
    };

    Texture2D(MemoryLabel label, CreationMode mode);
    ~Texture2D() override;

    void WakeUp(int mode) override;
    void WakeUpOnLoadingThread() override;
    void ResetToDefaults() override;

    int GetDimension() const override { return m_TextureDimension; }
    bool ExtractImage(ImageReference& image, int imageIndex) const override;
    int GetUnscaledTextureID() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    bool HasMipMap() const override { return m_MipMap; }
    void ApplySettings() override;
    void ReloadToGfxDevice() override;

    virtual void UploadTexture(bool reupload);
    virtual bool InitTexture(int width, int height, int format, int flags, int imageCount);
    // Mips rebuilt from level 0, then uploaded.
    void UpdateImageData();
    void UpdateImageDataDontTouchMipmap();

    // One mip level of one image of the CPU copy, for writing pixels in place;
    // false without a CPU copy or for compressed formats.
    bool GetWriteImageReference(ImageReference& image, int imageIndex, int mipLevel);
    void RebuildMipMaps();
    void DeleteGfxTexture();

    int GetTextureFormat() const { return m_TextureFormat; }
    int GetImageCount() const { return m_ImageCount; }
    int GetCompleteImageSize() const { return m_CompleteImageSize; }
    uint8_t* GetRawImageData() const { return m_ImageData; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // Textures filled from image bytes at run time cannot be read again from a file.
    void SetNeverReload() { m_NeverReload = true; }
    bool IsUploaded() const { return m_IsUploaded; }
    bool IsUnscaledUploaded() const { return m_IsUnscaledUploaded; }

    // Main thread: uploads what the loading thread queued.
    static void UploadQueuedTextures();
    static Mutex& GetUploadQueueMutex();

protected:
    // The image counts a file may hold for this class.
    virtual bool IsValidImageCount(int imageCount) const { return imageCount == 1; }
    bool ExtractImageInternal(ImageReference& dest, bool scale, int imageIndex) const;
    void MarkUploaded() { m_IsUploaded = true; }
    int GetUploadColorSpace() const;
    void SetGLSize(int width, int height);

    uint8_t* m_ImageData = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    int m_TextureFormat;
    int m_CompleteImageSize = 0;
    int m_UnscaledTextureID;
    int m_ImageCount = 0;
    int m_TextureDimension = 0;
    int m_GLWidth = 0;
    int m_GLHeight = 0;
    bool m_MipMap = false;
    bool m_IsPowerOfTwo = true;
    bool m_IsUploaded = false;
    bool m_IsUnscaledUploaded = false;
    bool m_IsReadable = true;
    bool m_ReadAllowed = true;
    bool m_NeverReload = false;

private:
    void AllocateImageData(int64_t size, int format);
    void FreeImageData();
    void ReadImageData(class BinaryReadTransfer& transfer, uint32_t byteCount);
    void PrepareUploadImages(struct UploadImage& scaled, struct UploadImage& padded);
    void UploadToDevice(const struct UploadImage& image, int textureID, bool firstUpload);
    void LeaveUploadQueue();
};

// Makes a texture as the engine does for its own: new instance ID, defaults,
// then WakeUp(mode).
Texture2D* CreateTexture2DObject(int wakeUpMode, MemoryLabel label);
