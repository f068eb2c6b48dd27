#pragma once
#include <cstdint>
#include <vector>
#include "Runtime/Graphics/Texture.h"

// A texture whose image comes from a live source and changes every frame. The
// subclass fills the pixel buffer, one row and one column larger than the video
// image, whose extra row and column repeat the image's edge so that bilinear
// sampling at the edge does not reach the unused part of the power-of-two texture.
// Every video texture is in one list, which the player loop updates each frame.
class BaseVideoTexture : public Texture
{
public:
    BaseVideoTexture(MemoryLabel label, CreationMode mode);
    ~BaseVideoTexture() override;

    int GetDimension() const override { return 2; }
    // The current frame, video-sized; false before any memory was made.
    bool ExtractImage(ImageReference& image, int imageIndex) const override;
    int GetDataWidth() const override { return m_VideoWidth; }
    int GetDataHeight() const override { return m_VideoHeight; }
    bool HasMipMap() const override { return false; }
    void ReloadToGfxDevice() override {}
    size_t EstimateMemoryUsage() const override { return size_t(m_TextureWidth) * size_t(m_TextureHeight) * 4; }

    // Grabs a new frame; called each frame while playing.
    virtual void Update() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }
    virtual int GetDataFormat() const;

    // Sizes the buffers for a video of width x height and makes the GL texture. A size
    // below 1 or above the largest texture, or one whose buffer cannot be counted, is
    // reported and changes nothing.
    bool InitVideoMemory(int width, int height);
    void ReleaseVideoMemory();
    // Repeats the edge into the border and uploads the whole buffer.
    void UploadPixelBuffer();

    int GetTextureWidth() const { return m_TextureWidth; }
    int GetTextureHeight() const { return m_TextureHeight; }
    int GetPaddedWidth() const { return m_PaddedWidth; }
    int GetPaddedHeight() const { return m_PaddedHeight; }
    // Rows of GetPaddedWidth() pixels; null before any memory was made.
    uint32_t* GetPixelBuffer() { return m_PixelBuffer; }
    bool IsUploadedThisFrame() const { return m_UploadedThisFrame; }
    void ClearUploadedThisFrame() { m_UploadedThisFrame = false; }

private:
    int GetUploadColorSpace() const;

    int m_VideoWidth = 16;
    int m_VideoHeight = 16;
    int m_TextureWidth = 16;
    int m_TextureHeight = 16;
    int m_PaddedWidth = 0;
    int m_PaddedHeight = 0;
    // One padded row more than the buffer; the buffer starts one row in.
    std::vector<uint32_t> m_Block;
    uint32_t* m_PixelBuffer = nullptr;
    bool m_IsPlaying = false;
    bool m_UploadedThisFrame = false;
};

// Every live video texture, in creation order.
const std::vector<BaseVideoTexture*>& GetVideoTextures();
// Once a frame before rendering: each texture forgets its upload, and the playing ones update.
void UpdateVideoTextures();
// A new level pauses every video texture; shutdown stops them.
void PauseVideoTextures();
void StopVideoTextures();
