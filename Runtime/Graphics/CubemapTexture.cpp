/*
 * Checks that a cube texture's faces are square and power-of-two, stores six of them through the
 * Texture2D base, and hands the whole block to the device in one upload.
 */
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/MathUtilities.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(Cubemap)

namespace
{
const char* const kSourceFile = "Runtime/Graphics/CubemapTexture";
const int kFaceCount = 6;

}

bool Cubemap::InitTexture(int width, int height, int format, int flags, int imageCount)
{
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
    {
        ReportLogMessage("Texture has non-power of two size", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ReportLogMessage("Cubemap faces must be square", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    // The caller's imageCount is ignored: six images are requested whatever was passed.
    return Texture2D::InitTexture(width, width, format, flags, kFaceCount);
}

void Cubemap::UploadTexture(bool reupload)
{
    // Without cubemap support the upload ends silently and MarkUploaded is not reached.
    if (!GetGraphicsCaps().hasCubemaps)
        return;
    // Faces that do not fit a cube would make the device read past the data.
    if (GetGLWidth() != GetGLHeight() || m_ImageCount != kFaceCount)
    {
        ReportLogMessage("GetGLWidth() != GetGLHeight() || m_ImageCount != 6", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    if (m_ImageData == nullptr)
    {
        ReportLogMessage("No Texture memory available to upload", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    const int mipCount = m_MipMap ? CalculateMipMapCount(GetGLWidth(), GetGLHeight(), 1) : 1;
    // The total size comes first, then the stride from one face to the next, each stride covering
    // a face with its mip chain.
    GetGfxDevice().UploadTextureCube(m_TextureID, m_ImageData, kFaceCount * m_CompleteImageSize, m_CompleteImageSize, GetGLWidth(), m_TextureFormat,
        mipCount, reupload ? 1u : 0u, GetUploadColorSpace());
    // Overwrites any wrap mode set earlier, and must come before ApplySettings for that call to
    // see it.
    m_TextureSettings.m_WrapMode = 1;
    ApplySettings();
    MarkUploaded();
}
