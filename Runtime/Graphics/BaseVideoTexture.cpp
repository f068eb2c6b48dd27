/*
 * Keeps the pixel memory and GL texture of live video images, and drives them once per frame.
 * InitVideoMemory must succeed first; a subclass then writes frames into the pixel buffer and
 * calls UploadPixelBuffer, which completes the border and sends the buffer to the GPU.
 * Construction and destruction maintain a shared list, through which the frame update, pause and
 * stop functions reach each texture. The texture is a power of two in size, so the UV scale tells
 * users which part of it the video covers.
 */
#include "Runtime/Graphics/BaseVideoTexture.h"
#include <algorithm>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Graphics/VideoTexture";
// What a pixel of the buffer and of the first texture holds before any frame.
const uint32_t kBlankPixel = 255;

std::vector<BaseVideoTexture*>& VideoTextures()
{
    static std::vector<BaseVideoTexture*> s_Textures;
    return s_Textures;
}

void ReportError(const std::string& message, int line, int instanceID)
{
    ReportLogMessageString(message, 0, kSourceFile, line, kLogModeError, instanceID);
}
}

BaseVideoTexture::BaseVideoTexture(MemoryLabel label, CreationMode mode) : Texture(label, mode)
{
    SetUVScale(float(m_VideoWidth) / float(m_TextureWidth), float(m_VideoHeight) / float(m_TextureHeight));
    VideoTextures().push_back(this);
}

BaseVideoTexture::~BaseVideoTexture()
{
    ReleaseVideoMemory();
    std::vector<BaseVideoTexture*>& textures = VideoTextures();
    const auto found = std::find(textures.begin(), textures.end(), this);
    if (found != textures.end())
        textures.erase(found);
    // The device pointer is tested because a texture can be destroyed when there is no device.
    if (GfxDevice* device = GetGfxDevicePtr())
        device->DeleteTexture(GetTextureID());
}

int BaseVideoTexture::GetDataFormat() const
{
    // Buffer sizes and byte counts assume four bytes per pixel, so an override has to return a
    // format of that size.
    return kTexFormatARGB32;
}

int BaseVideoTexture::GetUploadColorSpace() const
{
    // The stored colour space matters just when rendering is linear; otherwise 0 is passed to the
    // uploads.
    return GetActiveColorSpace() == kLinearColorSpace ? GetStoredColorSpace() : 0;
}

bool BaseVideoTexture::InitVideoMemory(int width, int height)
{
    // Nothing is stored before the size is known to fit: a refused size keeps the last frame's.
    const int largest = GetGraphicsCaps().maxTextureSize;
    if (width < 1 || height < 1 || width > largest || height > largest)
    {
        ReportError(FormatString("Video texture size %d x %d is not between 1 and %d", width, height, largest), __LINE__, GetInstanceID());
        return false;
    }
    const int textureWidth = int(NextPowerOfTwo(uint32_t(width)));
    const int textureHeight = int(NextPowerOfTwo(uint32_t(height)));
    // The border exists where the texture has room for it. A 640 x 480 video gets a 1024 x 512
    // texture and a 641 x 481 buffer; a video as wide as its texture has no unused part to keep
    // out and gets no extra column.
    const int paddedWidth = std::min(width + 1, textureWidth);
    const int paddedHeight = std::min(height + 1, textureHeight);
    // Widened before multiplying, so the product cannot wrap. Below 2^30 pixels the block's byte
    // size also fits in 32 unsigned bits. For 640 x 480 the count is 641 * 482 = 308962.
    const uint64_t pixelCount = uint64_t(paddedWidth) * uint64_t(paddedHeight + 1);
    if (pixelCount >= (uint64_t(1) << 30))
    {
        ReportError("integer overflow in multiplication", __LINE__, GetInstanceID());
        return false;
    }

    m_VideoWidth = width;
    m_VideoHeight = height;
    m_TextureWidth = textureWidth;
    m_TextureHeight = textureHeight;
    m_PaddedWidth = paddedWidth;
    m_PaddedHeight = paddedHeight;
    // Refilling may move the block, so pointers taken from GetPixelBuffer before this call must be
    // fetched again.
    m_Block.assign(size_t(pixelCount), kBlankPixel);
    m_PixelBuffer = m_Block.data() + paddedWidth;

    GfxDevice& device = GetGfxDevice();
    // The whole texture is uploaded once to give it storage, since later frames replace just the
    // padded rectangle.
    const std::vector<uint32_t> blank(size_t(textureWidth) * size_t(textureHeight), kBlankPixel);
    device.UploadTexture2D(GetTextureID(), kTexDim2D, reinterpret_cast<const uint8_t*>(blank.data()), int(blank.size() * 4), textureWidth,
        textureHeight, GetDataFormat(), 1, 1, 0, 0, GetUploadColorSpace());
    device.SetTextureParams(GetTextureID(), kTexDim2D, kTexFilterBilinear, kTexWrapClamp, 1, false);
    // For 640 x 480 this gives 0.625 and 0.9375.
    SetUVScale(float(width) / float(textureWidth), float(height) / float(textureHeight));
    NotifyUVScaleChanged();
    return true;
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    // Swapping with an empty vector gives the memory back, which clear() would not promise. The
    // null pointer then turns uploads and image extraction into no-ops.
    std::vector<uint32_t>().swap(m_Block);
    m_PixelBuffer = nullptr;
}

void BaseVideoTexture::UploadPixelBuffer()
{
    if (m_PixelBuffer == nullptr)
        return;
    const size_t rowPixels = size_t(m_PaddedWidth);
    // The last video row is repeated below itself: for 480 rows, row 479 goes to row 480.
    if (m_VideoHeight < m_PaddedHeight && m_PaddedHeight > 1)
        std::copy_n(m_PixelBuffer + (m_VideoHeight - 1) * rowPixels, rowPixels, m_PixelBuffer + m_VideoHeight * rowPixels);
    // Runs over the padded height, so the repeated row gets its extra column too and the corner
    // holds the image's last pixel.
    if (m_VideoWidth < m_PaddedWidth && m_PaddedWidth > 1)
        for (int row = 0; row < m_PaddedHeight; ++row)
        {
            uint32_t* pixels = m_PixelBuffer + row * rowPixels;
            pixels[m_VideoWidth] = pixels[m_VideoWidth - 1];
        }
    GetGfxDevice().UploadTextureSubData2D(GetTextureID(), reinterpret_cast<const uint8_t*>(m_PixelBuffer), int(rowPixels * m_PaddedHeight * 4), 0, 0, 0,
        m_PaddedWidth, m_PaddedHeight, GetDataFormat(), GetUploadColorSpace());
    m_UploadedThisFrame = true;
}

bool BaseVideoTexture::ExtractImage(ImageReference& image, int) const
{
    if (m_PixelBuffer == nullptr)
        return false;
    // The buffer is wrapped without a copy. Its row stride is the padded width while its size is
    // the video's, which leaves the border out of the result.
    BlitImage(image, ImageReference(m_VideoWidth, m_VideoHeight, m_PaddedWidth * 4, GetDataFormat(), m_PixelBuffer), 0);
    return true;
}

const std::vector<BaseVideoTexture*>& GetVideoTextures()
{
    return VideoTextures();
}

void UpdateVideoTextures()
{
    // Copied: an update may make or destroy video textures.
    const std::vector<BaseVideoTexture*> textures = VideoTextures();
    for (BaseVideoTexture* texture : textures)
    {
        // Done for paused textures as well, so a set flag refers to the current frame.
        texture->ClearUploadedThisFrame();
        if (texture->IsPlaying())
            texture->Update();
    }
}

void PauseVideoTextures()
{
    // Textures already paused are called too, so an override of Pause must bear repeated calls.
    for (BaseVideoTexture* texture : VideoTextures())
        texture->Pause();
}

void StopVideoTextures()
{
    for (BaseVideoTexture* texture : VideoTextures())
        texture->Stop();
}
