/*
 * Uploads a stack of slices as one volume on top of the 2D class's storage. InitTexture passes the
 * depth to the base class as its image count, and UploadTexture reads it back from m_ImageCount.
 */
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/MathUtilities.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(Texture3D)

namespace
{
const char* const kSourceFile = "Runtime/Graphics/Texture3D";

}

bool Texture3D::InitTexture(int width, int height, int format, int flags, int depth)
{
    // Tested before the base call, so a rejected size never reaches the base class's set-up.
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || !IsPowerOfTwo(depth))
    {
        ReportLogMessage("Texture has non-power of two size", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    return Texture2D::InitTexture(width, height, format, flags, depth);
}

void Texture3D::UploadTexture(bool reupload)
{
    const int depth = m_ImageCount;
    // Depth counts towards the chain: 8x8x32 needs 6 levels, although a single 8x8 slice would
    // need only 4.
    const int mipCount = m_MipMap ? CalculateMipMapCount(GetGLWidth(), GetGLHeight(), depth) : 1;
    GetGfxDevice().UploadTexture3D(m_TextureID, m_ImageData, m_CompleteImageSize, GetGLWidth(), GetGLHeight(), depth, m_TextureFormat, mipCount,
        reupload ? 1u : 0u);
    ApplySettings();
    MarkUploaded();
}
