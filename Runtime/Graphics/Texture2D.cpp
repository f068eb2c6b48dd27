/*
 * Keeps a 2D texture's pixels in memory and uploads them to the device. Transfer and InitTexture
 * allocate the pixels; WakeUp, the update methods or the upload queue then call UploadTexture,
 * which frees them again unless the texture is readable. A size that is not a power of two goes up
 * twice: stretched to the next power of two under the main ID, and unstretched with a padded
 * border under a second ID. Loading threads fill the queue and UploadQueuedTextures empties it,
 * with one mutex between them.
 */
#include "Runtime/Graphics/Texture2D.h"
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>
#include "Kits/Imaging/Blit.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/PVRTCDecompressor.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Math/MathUtilities.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(Texture2D)
CORVID_IMPLEMENT_TRANSFER(Texture2D)

namespace
{
const char* const kSourceFile = "Runtime/Graphics/Texture2D";
const int kMaxTextureSize = 10000;
// Above this many queued bytes the loading thread waits until they are uploaded.
const int64_t kUnlockedUploadBytes = 0x80000;
const int32_t kMetaHideInEditor = 0x1;
const int32_t kMetaNotEditable = 0x10;

std::vector<Texture2D*>& UploadQueue()
{
    static std::vector<Texture2D*> queue;
    return queue;
}



// At least 1, so that an empty texture has a finite texel size.
int GLSizeOf(int size)
{
    return std::max(1, int(NextPowerOfTwo(uint32_t(std::max(size, 1)))));
}

// The count of leading zeros is undefined for 0, so small values are answered first. For 100, with
// 25 leading zeros, the result is 6.
int FloorLog2(int value)
{
    return value <= 1 ? 0 : 31 - __builtin_clz(unsigned(value));
}

// Bytes of one image. The result has 64 bits so that callers can multiply it by the image count
// before testing the range.
int64_t ImageSizeFor(int width, int height, int format, bool mipMap)
{
    return mipMap ? CalculateImageSizeWithMips(width, height, format) : CalculateImageSize(width, height, format);
}
}

// A source for one device upload: the texture's own data or a temporary
// resampled or padded copy of all its images.
struct UploadImage
{
    // Points into the texture's own pixels or into temporary below, so it is valid only as long as
    // both are left alone.
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int format = 0;
    // Bytes of one image, although data holds all of them one after another.
    int size = 0;
    std::vector<uint8_t> temporary;
};

Mutex& Texture2D::GetUploadQueueMutex()
{
    static Mutex mutex;
    return mutex;
}

// The second ID is taken at once, though only sizes that are not a power of two come to use it.
Texture2D::Texture2D(MemoryLabel label, CreationMode mode)
    : Texture(label, mode), m_TextureFormat(kTexFormatARGB32)
{
    GfxDevice* device = GetGfxDevicePtr();
    m_UnscaledTextureID = device != nullptr ? device->CreateTextureID() : 0;
}

// Leaves the queue first, so a later UploadQueuedTextures does not find a pointer to a destroyed
// object. The device textures are deleted before their IDs are given back.
Texture2D::~Texture2D()
{
    LeaveUploadQueue();
    DeleteGfxTexture();
    if (GfxDevice* device = GetGfxDevicePtr())
        device->FreeTextureID(m_UnscaledTextureID);
}

// Removes every entry for this texture, since WakeUpOnLoadingThread adds one without looking for
// an earlier one.
void Texture2D::LeaveUploadQueue()
{
    Mutex::AutoLock lock(GetUploadQueueMutex());
    std::vector<Texture2D*>& queue = UploadQueue();
    queue.erase(std::remove(queue.begin(), queue.end(), this), queue.end());
}

template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width", kMetaNotEditable);
    transfer.Transfer(m_Height, "m_Height", kMetaNotEditable);
    transfer.Transfer(m_CompleteImageSize, "m_CompleteImageSize", kMetaNotEditable);
    transfer.Transfer(m_TextureFormat, "m_TextureFormat", kMetaHideInEditor);
    transfer.Transfer(m_MipMap, "m_MipMap", kMetaNotEditable);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", kMetaNotEditable);
    transfer.Align();
    transfer.Transfer(m_ImageCount, "m_ImageCount", kMetaNotEditable);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kMetaHideInEditor);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");

    // A negative product becomes 0. One beyond 32 bits is cut by the cast, which ReadImageData
    // notices by comparing with the full 64-bit product.
    uint32_t byteCount = uint32_t(std::max<int64_t>(0, int64_t(m_CompleteImageSize) * m_ImageCount));
    transfer.TransferTypelessData(byteCount, "image data", kMetaHideInEditor);
    // Has to be decided at compile time: ReadImageData accepts only a BinaryReadTransfer, so the
    // call would not compile for a writing transfer.
    if constexpr (TransferFunction::IsReading())
        ReadImageData(transfer, byteCount);
    else
        transfer.TransferTypelessDataBytes(byteCount, m_ImageData);
}

// Replaces pixels and device textures with what the stream holds, or leaves the texture empty if
// the stored fields contradict each other.
void Texture2D::ReadImageData(BinaryReadTransfer& transfer, uint32_t byteCount)
{
    DeleteGfxTexture();
    // The order of the tests matters: the image size is worked out only from a format and
    // dimensions already found valid.
    const char* problem = nullptr;
    if (!IsValidTextureFormat(m_TextureFormat))
        problem = "its format is invalid";
    else if (m_Width < 0 || m_Width > kMaxTextureSize || m_Height < 0 || m_Height > kMaxTextureSize)
        problem = "its size is out of range";
    else if (int64_t(m_CompleteImageSize) != ImageSizeFor(m_Width, m_Height, m_TextureFormat, m_MipMap))
        problem = "its image size does not match its size and format";
    else if (!IsValidImageCount(m_ImageCount))
        problem = "its image count is wrong";
    else if (int64_t(byteCount) < int64_t(m_CompleteImageSize) * m_ImageCount)
        problem = "its image data is too short";
    if (problem != nullptr)
    {
        transfer.TransferTypelessDataBytes(byteCount, nullptr);
        // DeleteGfxTexture above has left m_ImageData null. With the size at 0 too, the fields
        // agree that there are no pixels, and UploadQueuedTextures passes the texture over.
        m_CompleteImageSize = 0;
        ReportLogMessageString(FormatString("Texture '%s' was not loaded: %s.", GetName(), problem), 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    AllocateImageData(byteCount, m_TextureFormat);
    SetGLSize(m_Width, m_Height);
    transfer.TransferTypelessDataBytes(byteCount, m_ImageData);
    m_IsPowerOfTwo = IsPowerOfTwo(m_Width) && IsPowerOfTwo(m_Height);
}

// A 100 x 60 texture gets 128 x 64 here and a texel size of 1/128 by 1/64, matching the stretched
// copy that is uploaded, not the stored pixels.
void Texture2D::SetGLSize(int width, int height)
{
    m_GLWidth = GLSizeOf(width);
    m_GLHeight = GLSizeOf(height);
    SetTexelSize(1.0F / float(m_GLWidth), 1.0F / float(m_GLHeight));
}

// The size covers all images. Uncompressed data gets one spare pixel behind it, so a read that
// runs up to a pixel past the end stays inside the block: 4 x 4 pixels of 4 bytes take 68 bytes.
// The previous pixels are lost.
void Texture2D::AllocateImageData(int64_t size, int format)
{
    FreeImageData();
    const int64_t slack = IsCompressedTextureFormat(format) ? 0 : GetBytesFromTextureFormat(format);
    m_ImageData = static_cast<uint8_t*>(CORVID_MALLOC_ALIGNED(kMemTexture, size_t(size + slack), 32));
}

void Texture2D::FreeImageData()
{
    CORVID_FREE(kMemTexture, m_ImageData);
    m_ImageData = nullptr;
}

void Texture2D::WakeUp(int mode)
{
    Super::WakeUp(mode);
    // A texture just made by code has no pixels yet. Returning here avoids the error UploadTexture
    // would log.
    if ((mode == kWakeUpInactiveGameObject || mode == kWakeUpCreatedByCode) && m_ImageData == nullptr)
        return;
    // The upload queue may have been quicker. A second upload would be wasted, and for a texture
    // that is not readable the pixels are already gone.
    if ((mode & 2) != 0 && m_IsUploaded)
        return;
    UploadTexture(false);
}

// Only queues the texture; the upload happens in whichever thread calls UploadQueuedTextures.
// While that method holds the mutex for a large batch, this one waits, which keeps loading from
// running far ahead.
void Texture2D::WakeUpOnLoadingThread()
{
    Super::WakeUpOnLoadingThread();
    {
        Mutex::AutoLock lock(GetUploadQueueMutex());
        UploadQueue().push_back(this);
    }
    // Outside the lock's scope, so the uploading thread can take the mutex during the pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Takes the whole queue in one swap, so new textures gather in an empty one. A 256 x 256 ARGB32
// texture without mip maps has 262144 bytes, under the limit of 524288, and the mutex is released
// before uploading; at 512 x 512 it has 1048576, and the mutex is held to the end.
void Texture2D::UploadQueuedTextures()
{
    Mutex& mutex = GetUploadQueueMutex();
    mutex.Lock();
    std::vector<Texture2D*> queued;
    queued.swap(UploadQueue());
    int64_t bytes = 0;
    for (Texture2D* texture : queued)
        bytes += texture->m_CompleteImageSize;
    bool locked = true;
    if (bytes <= kUnlockedUploadBytes)
    {
        mutex.Unlock();
        locked = false;
    }
    for (Texture2D* texture : queued)
    {
        // Pixels can be missing because the data was refused on reading, or because an earlier
        // upload freed them.
        if (texture->m_ImageData != nullptr)
            texture->UploadTexture(false);
    }
    if (locked)
        mutex.Unlock();
}

void Texture2D::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_TextureSettings.Reset();
}

// Sets size and format and allocates the pixels, but neither fills nor uploads them; the caller
// does that and then calls UpdateImageData. All tests come before the first change, so a false
// result leaves the texture as it was.
bool Texture2D::InitTexture(int width, int height, int format, int flags, int imageCount)
{
    // As unsigned, a negative width becomes a huge number, so one comparison covers both ends.
    if (unsigned(width) > unsigned(kMaxTextureSize) || height < 0 || height > kMaxTextureSize)
    {
        ReportLogMessage("Texture has out of range widht / height", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ReportLogMessage("TextureFormat is invalid!", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    const bool mipMap = (flags & kMipMapFlag) != 0;
    const int64_t size = ImageSizeFor(width, height, format, mipMap);
    const int64_t total = size * imageCount;
    const int64_t slack = IsCompressedTextureFormat(format) ? 0 : GetBytesFromTextureFormat(format);
    // Six images of 10000 x 10000 in a 4-byte format need 2400000000 bytes, more than an int
    // holds, and are refused without a message. The spare pixel counts as well.
    if (imageCount < 0 || total > INT32_MAX || total + slack > INT32_MAX)
        return false;
    // The flag keeps the uploaded device textures in use until the next upload. The pixels in
    // memory are replaced either way, as AllocateImageData frees the old block.
    if ((flags & kKeepDataFlag) == 0)
        DeleteGfxTexture();
    AllocateImageData(total, format);
    m_TextureDimension = 2;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_CompleteImageSize = int(size);
    m_MipMap = mipMap;
    m_ImageCount = imageCount;
    m_IsPowerOfTwo = IsPowerOfTwo(width) && IsPowerOfTwo(height);
    SetGLSize(width, height);
    return true;
}

// The smaller levels are rebuilt before the upload, because the upload may free the pixels.
void Texture2D::UpdateImageData()
{
    RebuildMipMaps();
    UploadTexture(false);
}

// For callers that filled the smaller levels themselves; UpdateImageData would overwrite them.
void Texture2D::UpdateImageDataDontTouchMipmap()
{
    UploadTexture(false);
}

// Power-of-two textures have no separate unscaled copy, so the main ID serves for both.
int Texture2D::GetUnscaledTextureID() const
{
    return m_IsUnscaledUploaded ? m_UnscaledTextureID : m_TextureID;
}

int Texture2D::GetUploadColorSpace() const
{
    return GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
}

void Texture2D::ApplySettings()
{
    Super::ApplySettings();
    if (m_IsUnscaledUploaded)
        m_TextureSettings.Apply(GetUnscaledTextureID(), GetDimension(), HasMipMap(), GetUploadColorSpace());
}

// The level count comes from the power-of-two size, which is the size of both kinds of upload
// image. The sampler settings follow each upload, since the two IDs hold them separately.
void Texture2D::UploadToDevice(const UploadImage& image, int textureID, bool firstUpload)
{
    const int mipCount = m_MipMap ? CalculateMipMapCount(m_GLWidth, m_GLHeight, 1) : 1;
    GetGfxDevice().UploadTexture2D(textureID, GetDimension(), image.data, image.size, image.width, image.height, image.format, mipCount,
        firstUpload ? 1u : 0u, GetGlobalMipmapLimit(), m_LightmapFormat, GetUploadColorSpace());
    m_TextureSettings.Apply(textureID, GetDimension(), HasMipMap(), GetUploadColorSpace());
}

// The pixels must be in memory; an empty size is skipped without a message. Each ID tracks its own
// first upload, because the device is told whether the texture is new.
void Texture2D::UploadTexture(bool reupload)
{
    if (m_ImageData == nullptr)
    {
        ReportLogMessage("No Texture memory available to upload", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    if (m_Width == 0 || m_Height == 0)
        return;
    UploadImage scaled, padded;
    PrepareUploadImages(scaled, padded);
    UploadToDevice(scaled, m_TextureID, reupload || !m_IsUploaded);
    m_IsUploaded = true;
    if (!m_IsPowerOfTwo)
    {
        UploadToDevice(padded, m_UnscaledTextureID, reupload || !m_IsUnscaledUploaded);
        m_IsUnscaledUploaded = true;
    }
    // From here on the pixels exist only on the device, and ReloadToGfxDevice has to read them
    // from file again. The size becomes 0 with them, or Transfer would write that many bytes from
    // a null pointer.
    if (!m_IsReadable)
    {
        FreeImageData();
        m_CompleteImageSize = 0;
    }
}

// Fills both upload images. Power-of-two data is used in place; other sizes get two temporary
// copies at the power-of-two size, built level by level for each image.
void Texture2D::PrepareUploadImages(UploadImage& scaled, UploadImage& padded)
{
    if (m_TextureDimension == 1)
        m_TextureDimension = 2;
    if (m_IsPowerOfTwo)
    {
        for (UploadImage* image : { &scaled, &padded })
        {
            image->data = m_ImageData;
            image->width = m_Width;
            image->height = m_Height;
            image->format = m_TextureFormat;
            image->size = m_CompleteImageSize;
        }
        SetTexelSize(1.0F / float(m_Width), 1.0F / float(m_Height));
        return;
    }
    const bool compressed = IsCompressedTextureFormat(m_TextureFormat);
    const int mipCount = m_MipMap ? CalculateMipMapCount(m_GLWidth, m_GLHeight, 1) : 1;
    // Compressed blocks cannot be stretched, so the scaled copy is decoded to RGBA32. The padded
    // copy keeps the format, because whole blocks can be moved.
    scaled.format = compressed ? kTexFormatRGBA32 : m_TextureFormat;
    padded.format = m_TextureFormat;
    for (UploadImage* image : { &scaled, &padded })
    {
        image->width = m_GLWidth;
        image->height = m_GLHeight;
        image->size = int(ImageSizeFor(m_GLWidth, m_GLHeight, image->format, m_MipMap));
        // Zero-filled, so a level that cannot be produced below is uploaded as zeros and not as
        // leftover memory.
        image->temporary.assign(size_t(image->size) * size_t(m_ImageCount), 0);
        // Taken after assign, which allocates the block.
        image->data = image->temporary.data();
    }
    for (int imageIndex = 0; imageIndex < m_ImageCount; ++imageIndex)
    {
        for (int level = 0; level < mipCount; ++level)
        {
            // The shorter side reaches 0 first: at level 7, 64 >> 7 is 0 and becomes 1.
            const int width = std::max(m_GLWidth >> level, 1);
            const int height = std::max(m_GLHeight >> level, 1);
            uint8_t* scaledLevel = scaled.data + size_t(scaled.size) * imageIndex + CalculateMipMapOffset(m_GLWidth, m_GLHeight, scaled.format, level);
            ImageReference scaledImage(width, height, GetRowBytesFromWidthAndFormat(width, scaled.format), scaled.format, scaledLevel);
            ExtractImageInternal(scaledImage, true, imageIndex);
            uint8_t* paddedLevel = padded.data + size_t(padded.size) * imageIndex + CalculateMipMapOffset(m_GLWidth, m_GLHeight, padded.format, level);
            if (compressed)
            {
                // The enlarged size can have more levels than the stored data, so the last stored
                // level is used again for those beyond it.
                const int sourceLevel = std::min(level, m_MipMap ? CalculateMipMapCount(m_Width, m_Height, 1) - 1 : 0);
                const int sourceWidth = std::max(m_Width >> sourceLevel, 1);
                const int sourceHeight = std::max(m_Height >> sourceLevel, 1);
                const uint8_t* source = m_ImageData + size_t(m_CompleteImageSize) * imageIndex + CalculateMipMapOffset(m_Width, m_Height, m_TextureFormat, sourceLevel);
                // Formats whose data is not in 4 x 4 blocks hold fewer bytes than a block copy reads.
                if (CompressedPaddedSourceSize(m_TextureFormat, sourceWidth, sourceHeight) > CalculateImageSize(sourceWidth, sourceHeight, m_TextureFormat))
                    ReportLogMessage("Texture data can not be accessed", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
                else
                    CopyCompressedPadded(m_TextureFormat, source, sourceWidth, sourceHeight, paddedLevel, width, height, true);
            }
            else
            {
                ImageReference paddedImage(width, height, GetRowBytesFromWidthAndFormat(width, padded.format), padded.format, paddedLevel);
                ExtractImageInternal(paddedImage, false, imageIndex);
            }
        }
    }
}

// Callers outside get the picture stretched to their image; the padded form is needed only for
// uploads.
bool Texture2D::ExtractImage(ImageReference& image, int imageIndex) const
{
    return ExtractImageInternal(image, true, imageIndex);
}

// Picks the stored level nearest in size, decodes it if compressed, then stretches or pads it into
// the destination. The image index is not checked and must be below m_ImageCount.
bool Texture2D::ExtractImageInternal(ImageReference& dest, bool scale, int imageIndex) const
{
    if (m_ImageData == nullptr)
    {
        ReportLogMessage("Texture is not accessible.", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    if (m_Width == 0 || m_Height == 0)
        return false;
    const int dataMipCount = m_MipMap ? CalculateMipMapCount(m_Width, m_Height, 1) : 1;
    // Compares powers of two on each axis and takes the larger step. From 100 x 60 to 32 x 32 the
    // width gives 7 - 5 = 2 and the height 6 - 5 = 1, so level 2 is read, 25 x 15 pixels. A larger
    // destination gives 0.
    int level = std::max({ 0, FloorLog2(GLSizeOf(m_Width)) - FloorLog2(GLSizeOf(dest.GetWidth())),
        FloorLog2(GLSizeOf(m_Height)) - FloorLog2(GLSizeOf(dest.GetHeight())) });
    level = std::min(level, dataMipCount - 1);
    const int width = std::max(m_Width >> level, 1);
    const int height = std::max(m_Height >> level, 1);
    uint8_t* levelData = m_ImageData + size_t(m_CompleteImageSize) * imageIndex + CalculateMipMapOffset(m_Width, m_Height, m_TextureFormat, level);

    // Declared out here because source may point into it until the blit is done.
    std::vector<uint8_t> decoded;
    ImageReference source(width, height, GetRowBytesFromWidthAndFormat(width, m_TextureFormat), m_TextureFormat, levelData);
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        // The decoder works on whole blocks.
        const int decodedWidth = (width + 3) / 4 * 4;
        const int decodedHeight = (height + 3) / 4 * 4;
        decoded.resize(size_t(decodedWidth) * size_t(decodedHeight) * 4);
        if (!DecompressNativeTextureFormat(m_TextureFormat, decodedWidth, decodedHeight, levelData, decoded.data()))
            return false;
        // Cuts off what rounding to whole blocks added: a 25 x 15 level is decoded as 28 x 16 and
        // clipped back.
        source = ImageReference(decodedWidth, decodedHeight, decodedWidth * 4, kTexFormatRGBA32, decoded.data()).ClipImage(0, 0, width, height);
    }
    if (scale)
        BlitImage(dest, source, Imaging::kBlitScale);
    else
    {
        BlitImage(dest, source, Imaging::kBlitCopy);
        PadImageBorder(dest, source.GetWidth(), source.GetHeight());
    }
    return true;
}

void Texture2D::RebuildMipMaps()
{
    // An empty image has no level to build from (its smaller levels would count as one pixel).
    if (m_ImageData == nullptr || !m_MipMap || m_Width == 0 || m_Height == 0)
        return;
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        ReportLogMessage("Rebuilding mipmaps of compressed textures is not supported", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    for (int imageIndex = 0; imageIndex < m_ImageCount; ++imageIndex)
        CreateMipMap(m_ImageData + size_t(m_CompleteImageSize) * imageIndex, m_Width, m_Height, 1, GetBytesFromTextureFormat(m_TextureFormat), m_TextureFormat);
}

// Drops the pixels as well as the device textures, but keeps the IDs, so the texture can be filled
// and uploaded again.
void Texture2D::DeleteGfxTexture()
{
    FreeImageData();
    GfxDevice* device = GetGfxDevicePtr();
    if (m_IsUploaded)
    {
        if (device != nullptr)
            device->DeleteTexture(m_TextureID);
        m_IsUploaded = false;
    }
    if (m_IsUnscaledUploaded)
    {
        // The flag must still be set here: once it is cleared, GetUnscaledTextureID returns the
        // main ID.
        if (device != nullptr)
            device->DeleteTexture(GetUnscaledTextureID());
        m_IsUnscaledUploaded = false;
    }
}

// Uploads again from memory if the pixels are there, and otherwise reads the object from its file.
void Texture2D::ReloadToGfxDevice()
{
    if (m_NeverReload)
        return;
    if (m_ImageData != nullptr || m_IsReadable)
    {
        // DeleteGfxTexture would not do here, as it also frees the pixels that are about to be
        // uploaded.
        if (m_IsUploaded)
        {
            GetGfxDevice().DeleteTexture(m_TextureID);
            m_IsUploaded = false;
        }
        if (m_IsUnscaledUploaded)
        {
            GetGfxDevice().DeleteTexture(m_UnscaledTextureID);
            m_IsUnscaledUploaded = false;
        }
        UploadTexture(true);
        return;
    }
    // Reading the object again overwrites the settings through Transfer, so changes made at run
    // time are saved and put back.
    const GLTextureSettings settings = m_TextureSettings;
    GetPersistentManager().RereadObject(*this);
    m_TextureSettings = settings;
    ApplySettings();
}

// The reference points straight into the texture's pixels: writes reach the device only with the
// next upload, and it dangles once the pixels are freed or reallocated. Image index and level are
// not checked. Compressed formats are refused, as they have no single pixels to write.
bool Texture2D::GetWriteImageReference(ImageReference& image, int imageIndex, int mipLevel)
{
    if (m_ImageData == nullptr || IsCompressedTextureFormat(m_TextureFormat) || m_Width == 0 || m_Height == 0)
        return false;
    const int width = std::max(m_Width >> mipLevel, 1);
    const int height = std::max(m_Height >> mipLevel, 1);
    uint8_t* data = m_ImageData + size_t(m_CompleteImageSize) * imageIndex + CalculateMipMapOffset(m_Width, m_Height, m_TextureFormat, mipLevel);
    image = ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, m_TextureFormat), m_TextureFormat, data);
    return true;
}

// Defaults are set before waking, so WakeUp sees a complete object. With kWakeUpCreatedByCode it
// returns early, and the caller goes on with InitTexture.
Texture2D* CreateTexture2DObject(int wakeUpMode, MemoryLabel label)
{
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfClass(kClassIDTexture2D, kInstanceIDNone, label, kCreationModeNormal));
    texture->ResetToDefaults();
    texture->WakeUp(wakeUpMode);
    return texture;
}
