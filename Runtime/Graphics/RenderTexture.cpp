/*
 * Manages the device surfaces behind a texture that is drawn into. Settings come from Transfer and
 * WakeUp or from the setters; Create checks them against what the device can do and makes the
 * surfaces, and BindAsRenderTarget calls it on demand before SetActiveSurfaces switches the
 * target. Release goes through DestroySurfaces, which takes off the frame statistics the bytes
 * Create added, so size and formats have to stay the same in between. Woken textures share one
 * registry list, which ReleaseAll walks.
 */
#include "Runtime/Graphics/RenderTexture.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(RenderTexture)
CORVID_IMPLEMENT_TRANSFER(RenderTexture)

namespace
{
const char* const kSourceFile = "Runtime/Graphics/RenderTexture";
// Indexed by RenderTextureFormat, so an entry's position matters: kRTFormatColor64 is 2 and finds
// 8 bytes.
const int kColorBytesPerPixel[kRTFormatCount] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8};
// Indexed by DepthBufferFormat.
const int kDepthBytesPerPixel[3] = {0, 2, 4};
const int kWrapClamp = 1;

// A texture joins this list in WakeUp, not in its constructor, and leaves it in its destructor.
List<RenderTexture>& RenderTextureRegistry()
{
    static List<RenderTexture> registry;
    return registry;
}

void ReportError(const char* message)
{
    CORVID_ERROR_AT(kSourceFile, __LINE__, message);
}

// A power of two has one bit set, which subtracting 1 clears: 256 & 255 is 0, while 96 & 95 is 64.
// Zero passes too, so callers that need a real size check for it separately. The unsigned type
// makes the wrap at 0 well defined.
bool IsPowerOfTwoOrZero(int value)
{
    const uint32_t bits = uint32_t(value);
    return (bits & (bits - 1)) == 0;
}
}

// Null means either that the back buffer is current or that there is no device.
RenderTexture* GetBoundRenderTexture()
{
    GfxDevice* device = GetGfxDevicePtr();
    return device != nullptr ? device->GetActiveRenderTexture() : nullptr;
}

// A 256 x 256 ARGB32 texture with 24-bit depth has 65536 pixels: 262144 bytes of colour and 262144
// of depth, 524288 together. As a cube its colour counts six times, its depth still once. Create
// and DestroySurfaces both rely on equal arguments giving an equal result.
int EstimateRenderTextureBytes(int width, int height, int colorFormat, int depthFormat, bool cube, bool mipMap)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A format outside the table counts as 4 bytes instead of reading past its end.
    int colorBytes = colorFormat >= 0 && colorFormat < kRTFormatCount ? kColorBytesPerPixel[colorFormat] : 4;
    // With native support the depth surface is the texture itself, so no colour memory is counted.
    if ((colorFormat == kRTFormatDepth && caps.hasNativeDepthTexture) || (colorFormat == kRTFormatDepthShadow && caps.hasNativeShadowMap))
        colorBytes = 0;
    // Settings read from a file can be any size: the estimate saturates instead of
    // wrapping (doubles are exact for every size a device accepts).
    const double pixels = double(width) * double(height);
    double color = double(colorBytes) * pixels;
    if (cube)
        color *= 6.0;
    // Each level has a quarter of the pixels of the one before, and 1/4 + 1/16 + ... approaches
    // one third: 262144 bytes gain 87381.
    if (mipMap && caps.hasRenderTextureMipMaps)
        color += std::floor(color / 3.0);
    const int depthBytes = depthFormat >= 0 && depthFormat < 3 ? kDepthBytesPerPixel[depthFormat] : 0;
    // The clamp has to come before the cast, because converting a double that is out of int's
    // range is undefined.
    return int(std::clamp(color + pixels * depthBytes, double(INT32_MIN), double(INT32_MAX)));
}

RenderTexture::RenderTexture(MemoryLabel label, CreationMode mode) : Texture(label, mode), m_RegistryNode(this)
{
    if (GfxDevice* device = GetGfxDevicePtr())
        m_SecondaryTextureID = device->CreateTextureID();
    m_TextureSettings.m_WrapMode = kWrapClamp;
}

// The surfaces go first, while the texture IDs they were made with are still held; the base
// destructor gives back the main ID last.
RenderTexture::~RenderTexture()
{
    Release();
    UnlinkListNode(m_RegistryNode);
    if (GfxDevice* device = GetGfxDevicePtr())
        device->FreeTextureID(m_SecondaryTextureID);
}

// The order of the fields is the order in the stream, so data already written depends on it. Align
// follows the three bools to bring the stream back to a boundary. Surfaces are not stored; they
// are made again when needed.
template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(m_ColorFormat, "m_ColorFormat");
    transfer.Transfer(m_IsCubemap, "m_IsCubemap");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Transfer(m_SRGB, "m_SRGB");
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

// Brings loaded settings into the range the other methods expect. The width is raised to 1 before
// a cube copies it to the height, so both sides end up valid and equal.
void RenderTexture::WakeUp(int mode)
{
    Super::WakeUp(mode);
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    const bool depthOnly = IsDepthRTFormat(m_ColorFormat);
    if (depthOnly)
        m_MipMap = false;
    if (m_IsCubemap)
        m_Height = m_Width;
    // Wrap mode 0 survives only on a power-of-two size with a colour format; other cases fall back
    // to clamping.
    if ((!IsPowerOfTwo() && m_TextureSettings.m_WrapMode == 0) || depthOnly)
        m_TextureSettings.m_WrapMode = kWrapClamp;
    // An object can be woken more than once, so its node leaves the list before it is added again.
    UnlinkListNode(m_RegistryNode);
    RenderTextureRegistry().PushBack(m_RegistryNode);
    UpdateTexelSize();
}

size_t RenderTexture::EstimateMemoryUsage() const
{
    return sizeof(RenderTexture) + size_t(EstimateRenderTextureBytes(m_Width, m_Height, m_ColorFormat, m_DepthFormat, m_IsCubemap, m_MipMap));
}

bool RenderTexture::IsUsable()
{
    return GetGraphicsCaps().hasRenderToTexture;
}

bool RenderTexture::IsPowerOfTwo() const
{
    return IsPowerOfTwoOrZero(m_Width) && IsPowerOfTwoOrZero(m_Height);
}

// Needs a device and settings unchanged since Create, because the bytes to subtract are worked out
// again from them. Clearing both handles is what makes IsCreated false.
void RenderTexture::DestroySurfaces()
{
    GfxDevice& device = GetGfxDevice();
    device.GetFrameStats().renderTextureBytes -= EstimateRenderTextureBytes(m_Width, m_Height, m_ColorFormat, m_DepthFormat, m_IsCubemap, m_MipMap);
    device.DestroyRenderSurface(m_ColorHandle);
    device.DestroyRenderSurface(m_DepthHandle);
    m_ColorHandle = nullptr;
    m_DepthHandle = nullptr;
}

// Once past the usability check, a false result leaves the texture without surfaces, even if it
// had some before. On success the width and height may be smaller than requested.
bool RenderTexture::Create()
{
    if (!IsUsable())
        return false;
    // Has to happen before the size can be reduced below, or the statistics would lose a different
    // number of bytes than they gained.
    if (IsCreated())
        DestroySurfaces();
    if (m_Width < 1 || m_Height < 1)
    {
        ReportError("RenderTexture.Create failed: width & height must be larger than 0");
        return false;
    }
    if (m_IsCubemap && (!IsPowerOfTwo() || m_Width != m_Height))
    {
        ReportError("RenderTexture.Create failed: cube maps must be power of two and width must match height");
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A power-of-two size that is too large is halved until the device accepts it: 4096 x 1024 on
    // a device that stops at 2048 becomes 2048 x 512. Other sizes are refused, as halving them is
    // not attempted.
    if (!device.IsRenderTargetSizeSupported(m_Width, m_Height, m_ColorFormat, m_DepthFormat))
    {
        if (!IsPowerOfTwo())
        {
            ReportError("RenderTexture.Create failed: requested size is too large.");
            return false;
        }
        // The loop below never goes under 4 pixels a side, so with a smaller device limit it would
        // not end.
        if (caps.maxRenderTextureSize <= 3)
        {
            ReportError("RenderTexture.Create failed: maxRenderTextureSize is too small");
            return false;
        }
        do
        {
            m_Width = std::max(m_Width / 2, 4);
            m_Height = std::max(m_Height / 2, 4);
        } while (!device.IsRenderTargetSizeSupported(m_Width, m_Height, m_ColorFormat, m_DepthFormat));
    }
    // The range tests come first because the format is used as an index into the capability table.
    if (m_ColorFormat < 0 || m_ColorFormat >= kRTFormatCount || !caps.supportsRenderTextureFormat[m_ColorFormat])
    {
        ReportError("RenderTexture.Create failed: format unsupported.");
        return false;
    }
    if (!IsPowerOfTwo() && caps.npotSupport == 0)
    {
        ReportError("RenderTexture.Create failed: non-power-of-two sizes not supported.");
        return false;
    }
    const bool depthOnly = IsDepthRTFormat(m_ColorFormat);
    if (m_IsCubemap && !(caps.hasRenderToCubemap && caps.hasCubemaps && !depthOnly))
    {
        ReportError("RenderTexture.Create failed: cubemap not supported.");
        return false;
    }

    // Decides which surface can be sampled under which ID. A native depth or shadow format puts
    // depth under the main ID, so whoever binds this texture reads depth. Otherwise colour has the
    // main ID, and depth gets the secondary one if the device can sample it together with its
    // stencil.
    int colorTextureID = m_TextureID;
    int depthTextureID = 0;
    m_DepthIsTexture = false;
    if ((m_ColorFormat == kRTFormatDepth && caps.hasNativeDepthTexture) || (m_ColorFormat == kRTFormatDepthShadow && caps.hasNativeShadowMap))
    {
        colorTextureID = 0;
        depthTextureID = m_TextureID;
    }
    else if (!m_IsCubemap && m_DepthFormat != kDepthFormatNone && caps.hasStencilInDepthTexture && !caps.renderTextureWithoutStencil)
    {
        depthTextureID = m_SecondaryTextureID;
        m_DepthIsTexture = true;
    }

    // Bit 1 marks a cube map, 2 mip maps and 4 sRGB, so an sRGB texture with mip maps passes 6.
    // Mip maps are dropped without an error if the device lacks them or the size is not a power of
    // two.
    uint32_t colorFlags = 0;
    if (caps.hasRenderTextureMipMaps && IsPowerOfTwo() && m_MipMap)
        colorFlags |= 2;
    if (m_IsCubemap)
        colorFlags |= 1;
    if (m_SRGB)
        colorFlags |= 4;
    m_ColorHandle = device.CreateRenderColorSurface(colorTextureID, m_Width, m_Height, m_ColorFormat, colorFlags);
    m_DepthHandle = device.CreateRenderDepthSurface(depthTextureID, m_Width, m_Height, m_DepthFormat, m_ColorFormat == kRTFormatDepthShadow ? 8 : 0);
    // One surface is enough to count as created; this fails only when both are null.
    if (!IsCreated())
    {
        ReportError("RenderTexture.Create failed");
        return false;
    }
    // Counted after any halving, so the figure is for the size really made.
    device.GetFrameStats().renderTextureBytes += EstimateRenderTextureBytes(m_Width, m_Height, m_ColorFormat, m_DepthFormat, m_IsCubemap, m_MipMap);
    if (m_DiscardOnReuse)
    {
        device.SetSurfaceFlags(m_ColorHandle, 2, uint32_t(-4));
        device.SetSurfaceFlags(m_DepthHandle, 2, uint32_t(-4));
    }
    // The variant that does not apply is enough, since ApplySettings follows and sends everything
    // at once.
    SetStoredColorSpaceNoApply(m_SRGB ? 1 : 0);
    ApplySettings();
    UpdateTexelSize();
    return true;
}

// Replaces the base version because a sampled depth buffer has an ID of its own that needs the
// same settings. Anisotropy is set to 0 in the stored settings, so it stays off for later calls as
// well.
void RenderTexture::ApplySettings()
{
    const int dimension = GetDimension();
    const bool mipMap = HasMipMap();
    if (IsDepthRTFormat(m_ColorFormat) || m_DepthIsTexture)
        m_TextureSettings.m_Aniso = 0;
    const int colorSpace = GetActiveColorSpace() == kLinearColorSpace ? GetStoredColorSpace() : 0;
    m_TextureSettings.Apply(m_TextureID, dimension, mipMap, colorSpace);
    if (m_DepthIsTexture)
        m_TextureSettings.Apply(m_SecondaryTextureID, dimension, mipMap, colorSpace);
    NotifyMipBiasChanged();
}

// The device's note of the current texture is cleared before the surfaces go, so it does not name
// a texture that has none. Without a device, or without surfaces, there is nothing to destroy, and
// a repeated call does no harm.
void RenderTexture::Release()
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device != nullptr && device->GetActiveRenderTexture() == this)
    {
        ReportError("Releasing render texture that is set to be RenderTexture.active!");
        device->SetActiveRenderTexture(nullptr);
    }
    if (device != nullptr && IsCreated())
        DestroySurfaces();
}

// Selecting the back buffer first keeps Release from finding an active texture and logging an
// error. The textures stay registered and can be created again.
void RenderTexture::ReleaseAll()
{
    BindAsRenderTarget(nullptr, -1, 0);
    for (RenderTexture* texture : RenderTextureRegistry())
        texture->Release();
}

// Surfaces are made on first use. If that fails, the back buffer becomes the target instead, so
// drawing goes there.
bool RenderTexture::BindAsRenderTarget(RenderTexture* texture, int mipOrFace, int flags)
{
    const bool usable = IsUsable();
    if (usable && texture != nullptr && !texture->IsCreated())
        texture->Create();
    if (usable && texture != nullptr && texture->IsCreated())
    {
        // A local copy, because SetActiveSurfaces may overwrite the array it is given.
        RenderSurfaceHandle color = texture->m_ColorHandle;
        return SetActiveSurfaces(1, &color, texture->m_DepthHandle, texture, texture->m_Width, texture->m_Height, mipOrFace, flags);
    }
    RenderSurfaceHandle none = nullptr;
    return SetActiveSurfaces(1, &none, nullptr, nullptr, 0, 0, mipOrFace, flags);
}

// The array needs at least one entry, as the first is read below. Bit 1 of the flags keeps the
// viewport; bits 2, 4 and 8 are passed on to the device as 1, 2 and 8, so 6 arrives as 3.
bool RenderTexture::SetActiveSurfaces(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, RenderTexture* texture, int width, int height, int mipOrFace, int flags)
{
    if (!IsUsable())
    {
        std::fill(colors, colors + count, nullptr);
        depth = nullptr;
    }
    GfxDevice& device = GetGfxDevice();
    // Read before the switch, which would replace them.
    RenderSurfaceHandle previousColor = device.GetActiveRenderColorSurface();
    RenderSurfaceHandle previousDepth = device.GetActiveRenderDepthSurface();
    const uint32_t targetFlags = ((flags & 2) ? 1u : 0u) + ((flags & 4) ? 2u : 0u) + ((flags & 8) ? 8u : 0u);
    // Called even for the same surfaces, since the mip level, face or flags may differ. The early
    // return then leaves viewport and projection alone. A null first colour surface counts as a
    // change each time, so selecting the back buffer sets its viewport again.
    device.SetRenderTargets(count, colors, depth, mipOrFace, targetFlags);
    if (colors[0] == previousColor && depth == previousDepth && colors[0] != nullptr)
        return false;
    device.SetActiveRenderTexture(texture);
    const bool hasTarget = colors[0] != nullptr || depth != nullptr;
    if ((flags & 1) == 0)
    {
        if (hasTarget)
            device.SetViewport(0, 0, width, height);
        else if (RenderManager* manager = GetRenderManagerPtr())
            SetViewportFromRect(manager->GetWindowRect());
    }
    // Textures are turned upside down on devices that do not use OpenGL's coordinates; the back
    // buffer is not.
    device.SetInvertProjectionMatrix(hasTarget && !device.UsesOpenGLTextureCoords());
    return true;
}

// Null, the back buffer, switches the conversion off.
void RenderTexture::ApplySRGBWrite(RenderTexture* texture)
{
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    GetGfxDevice().SetSRGBWrite(linear && texture != nullptr && texture->m_SRGB);
}

// The sign of the vertical texel size tells which way up the image is. It is set from the absolute
// value, so repeated calls do not toggle it: at height 256, flipped gives -1/256 however often it
// is called.
void RenderTexture::CorrectVerticalTexelSize(bool flipped)
{
    if (GetGfxDevice().UsesOpenGLTextureCoords())
        return;
    const float magnitude = std::abs(m_TexelSizeY);
    SetTexelSize(m_TexelSizeX, flipped ? -magnitude : magnitude);
}

void RenderTexture::DiscardContents()
{
    if (!IsCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    device.DiscardContents(m_ColorHandle);
    device.DiscardContents(m_DepthHandle);
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    // A texture with a depth surface but no colour surface has nothing to copy into and is left
    // alone; one without either is created first.
    if (m_ColorHandle == nullptr)
    {
        if (m_DepthHandle != nullptr)
            return;
        Create();
        if (m_ColorHandle == nullptr)
            return;
    }
    // The part left of the framebuffer is cut off: x = -10 with width 100 becomes x = 0 with width
    // 90. The same goes for y.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
    GfxDevice& device = GetGfxDevice();
    device.GrabIntoRenderTexture(m_ColorHandle, m_DepthHandle, x, y, width, height);
    device.GetFrameStats().renderTargetChanges++;
}

void RenderTexture::SetGlobalTextureProperty(const char* propertyName)
{
    Hueform::PropertySheet* sheet = Hueform::GetGlobalProperties();
    if (sheet == nullptr)
        return;
    const FastPropertyName name(propertyName);
    sheet->SetTexture(name, this);
    if (TexEnv* env = sheet->GetTexEnv(name))
        env->ResetMatrix();
}

// True means the change was refused and logged, and the setter must return. Existing surfaces were
// made from the old settings, and DestroySurfaces needs those to subtract the right size.
bool RenderTexture::RefuseWhileCreated(const char* message) const
{
    if (!IsCreated())
        return false;
    ReportError(message);
    return true;
}

// The value is taken as given: WakeUp raises it to 1 and Create rejects anything lower. With 0 the
// previous texel size stays.
void RenderTexture::SetWidth(int width)
{
    if (RefuseWhileCreated("Resizing of render texture that is loaded not supported!"))
        return;
    m_Width = width;
    UpdateTexelSize();
}

void RenderTexture::SetHeight(int height)
{
    if (RefuseWhileCreated("Resizing of render texture that is loaded not supported!"))
        return;
    m_Height = height;
    UpdateTexelSize();
}

void RenderTexture::SetColorFormat(int format)
{
    if (RefuseWhileCreated("Changing format of render texture that is loaded not supported!"))
        return;
    // Resolved here, so the stored format is the one the device really uses.
    if (format == kRTFormatDefault)
        format = GetGfxDevice().GetDefaultRTFormat();
    m_ColorFormat = format;
    if (IsDepthRTFormat(format))
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDepthFormat(int format)
{
    if (RefuseWhileCreated("Setting depth of render texture that is loaded not supported!"))
        return;
    m_DepthFormat = format;
}

void RenderTexture::SetCubemap(bool cube)
{
    if (RefuseWhileCreated("Setting cubemap mode of render texture that is loaded not supported!"))
        return;
    m_IsCubemap = cube;
}

// Call this after SetColorFormat, because the format is tested now and not again later. Outside
// linear colour space the request is stored as false.
void RenderTexture::SetSRGB(bool sRGB)
{
    if (RefuseWhileCreated("Changing srgb mode of render texture that is loaded not supported!"))
        return;
    m_SRGB = sRGB && GetActiveColorSpace() == kLinearColorSpace && m_ColorFormat != GetGfxDevice().GetDefaultHDRRTFormat();
}

// The scale is 1 for any size, as the image fills its surfaces. The positive texel size also
// undoes a flip made by CorrectVerticalTexelSize. A zero side skips the division.
void RenderTexture::UpdateTexelSize()
{
    SetUVScale(1.0F, 1.0F);
    NotifyUVScaleChanged();
    if (m_Width != 0 && m_Height != 0)
        SetTexelSize(1.0F / float(m_Width), 1.0F / float(m_Height));
}
