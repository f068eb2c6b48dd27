/*
 * Turns what the current ES 1.1 context reports into flags and limits in GraphicsCaps. Entry
 * points are loaded first; then limits and extension flags are read, and texture and
 * render-texture formats are filled by helpers. An extension string alone does not settle the
 * compressed formats or vertex array objects: a trial GL call has to succeed as well. The device's
 * constructor already reads these caps, so they must be filled before a device is made.
 */
#include "Runtime/GfxDevice/opengles/GLES11Caps.h"
#include <algorithm>
#include <cstdint>
#include "Runtime/GfxDevice/GLDriverInfo.h"
#include "Runtime/GfxDevice/GLExtensions.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderTargetProbe.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
// The GL format of each compressed texture format and the bytes of its smallest level.
struct CompressedTrial
{
    int format;
    GLenum internalFormat;
    int width;
    int height;
    int bytes;
};

// Each size is the smallest whole upload of its format. PVRTC stores at least 2 x 2 blocks of 8
// bytes, so 2 bits per pixel gives 16 x 8 and 4 bits gives 8 x 8, both 32 bytes; the others use
// one 4 x 4 block. A larger entry would also need a larger source block in
// ConfirmCompressedFormats.
const CompressedTrial kCompressedTrials[] = {
    {kTexFormatDXT1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 8},
    {kTexFormatDXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4, 4, 16},
    {kTexFormatDXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 4, 16},
    {kTexFormatPVRTC_RGB2, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 16, 8, 32},
    {kTexFormatPVRTC_RGBA2, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 16, 8, 32},
    {kTexFormatPVRTC_RGB4, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 8, 8, 32},
    {kTexFormatPVRTC_RGBA4, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 8, 8, 32},
    {kTexFormatETC_RGB4, GL_ETC1_RGB8_OES, 4, 4, 8},
    {kTexFormatATC_RGB4, GL_ATC_RGB_AMD, 4, 4, 8},
    {kTexFormatATC_RGBA8, GL_ATC_RGBA_EXPLICIT_ALPHA_AMD, 4, 4, 16},
};

// Some drivers list a format and refuse every upload of it: such a format is taken
// as unsupported, so its textures are decompressed instead of drawing untextured.
void ConfirmCompressedFormats(GraphicsCaps& caps)
{
    // Made on the first listed format, so a context that offers none of them creates and binds no
    // texture.
    GLuint scratch = 0;
    const uint8_t block[32] = {};
    for (const CompressedTrial& trial : kCompressedTrials)
    {
        if (!caps.supportsTextureFormat[trial.format])
            continue;
        if (scratch == 0)
            gGL.GenTextures(1, &scratch);
        // GL can hold several error flags, and each GetError call clears one. Draining them first
        // keeps an older error from being blamed on this upload.
        while (gGL.GetError() != GL_NO_ERROR) {}
        gGL.BindTexture(GL_TEXTURE_2D, scratch);
        gGL.CompressedTexImage2D(GL_TEXTURE_2D, 0, trial.internalFormat, trial.width, trial.height, 0, trial.bytes, block);
        if (gGL.GetError() != GL_NO_ERROR)
            caps.supportsTextureFormat[trial.format] = false;
    }
    // Zero is bound first, so the unit does not hold the trial texture when it is deleted.
    if (scratch != 0)
    {
        gGL.BindTexture(GL_TEXTURE_2D, 0);
        gGL.DeleteTextures(1, &scratch);
    }
}

// Mesa lists the vertex array objects on its ES 1.1 context but refuses the calls:
// they are used only when a trial object can be made.
bool ConfirmVertexArrayObjects()
{
    // The three entry points are needed by the trial or by the mesh buffers later; one missing
    // pointer rules the feature out before a call goes through it.
    if (gGLExt.GenVertexArraysOES == nullptr || gGLExt.BindVertexArrayOES == nullptr || gGLExt.DeleteVertexArraysOES == nullptr)
        return false;
    while (gGL.GetError() != GL_NO_ERROR) {}
    GLuint vao = 0;
    gGLExt.GenVertexArraysOES(1, &vao);
    // Both signs are checked: a refused call raises an error or leaves the name at 0.
    const bool made = gGL.GetError() == GL_NO_ERROR && vao != 0;
    if (made)
        gGLExt.DeleteVertexArraysOES(1, &vao);
    return made;
}

// Flags are first set from the extension strings and then narrowed by trial uploads, so
// ConfirmCompressedFormats has to stay last: it tests the formats already marked true and can just
// clear them.
void SetTextureFormats(GraphicsCaps& caps)
{
    caps.supportsTextureFormat[kTexFormatARGB32] = false;
    caps.supportsTextureFormat[kTexFormatRGB24Alt] = false;
    caps.supportsTextureFormat[kTexFormatAlpha16] = false;
    caps.supportsTextureFormat[kTexFormatBGRA32] = true;
    const bool s3tc = QueryGLExtension("GL_EXT_texture_compression_s3tc");
    caps.supportsTextureFormat[kTexFormatDXT1] = s3tc || QueryGLExtension("GL_EXT_texture_compression_dxt1");
    caps.supportsTextureFormat[kTexFormatDXT3] = s3tc;
    caps.supportsTextureFormat[kTexFormatDXT5] = s3tc;
    const bool pvrtc = QueryGLExtension("GL_IMG_texture_compression_pvrtc");
    // The loop relies on the PVRTC formats being consecutive in the enum, from RGB2 to RGBA4.
    for (int format = kTexFormatPVRTC_RGB2; format <= kTexFormatPVRTC_RGBA4; ++format)
        caps.supportsTextureFormat[format] = pvrtc;
    caps.supportsTextureFormat[kTexFormatETC_RGB4] = QueryGLExtension("GL_OES_compressed_ETC1_RGB8_texture");
    const bool atc = QueryAnyGLExtension("GL_AMD_compressed_ATC_texture", "GL_ATI_texture_compression_atitc");
    caps.supportsTextureFormat[kTexFormatATC_RGB4] = atc;
    caps.supportsTextureFormat[kTexFormatATC_RGBA8] = atc;
    ConfirmCompressedFormats(caps);
}

// Format 0 counts as supported without a probe, which lets GetDefaultRTFormat fall back on it.
// Formats 4, 5 and 6 depend on the framebuffer probe.
void SetRenderTextureFormats(GraphicsCaps& caps)
{
    caps.supportsRenderTextureFormat[0] = true;
    // Without the OES framebuffer entry points nothing can be probed.
    const bool framebuffers = gGLExt.GenFramebuffersOES != nullptr && gGLExt.BindFramebufferOES != nullptr && gGLExt.GenRenderbuffersOES != nullptr
        && gGLExt.BindRenderbufferOES != nullptr && gGLExt.RenderbufferStorageOES != nullptr && gGLExt.FramebufferTexture2DOES != nullptr
        && gGLExt.FramebufferRenderbufferOES != nullptr && gGLExt.CheckFramebufferStatusOES != nullptr && gGLExt.DeleteFramebuffersOES != nullptr
        && gGLExt.DeleteRenderbuffersOES != nullptr;
    if (framebuffers)
    {
        RenderTargetProbe probe(true);
        probe.Begin();
        caps.supportsRenderTextureFormat[4] = probe.Probe(GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
        caps.supportsRenderTextureFormat[5] = probe.Probe(GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
        caps.supportsRenderTextureFormat[6] = probe.Probe(GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1);
        probe.End();
    }
    else
        caps.supportsRenderTextureFormat[4] = caps.supportsRenderTextureFormat[5] = caps.supportsRenderTextureFormat[6] = false;
    for (int format : {1, 2, 3, 8, 10})
        caps.supportsRenderTextureFormat[format] = false;
}
}

void InitGLES11Caps(GraphicsCaps& caps)
{
    // Has to come first: the vertex array trial and the framebuffer check below test the loaded
    // function pointers.
    LoadGLExtensionFunctions();
    LogGLDriverInfo(caps);

    caps.shaderCapsLevel = 6;
    caps.maxLights = 8;

    caps.hasAnisoFilter = QueryGLExtension("GL_EXT_texture_filter_anisotropic");
    // The limit is queried only when the extension is there, because its enum is an error for GL
    // otherwise.
    caps.maxAnisoLevel = caps.hasAnisoFilter ? GetGLIntegerOr(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 1) : 1;

    caps.maxTexCoords = 2;
    caps.maxTexImageUnits = 0;
    // Clamped so that later loops have at least one unit and at most eight: a driver reporting 0
    // gives 1, and one reporting 32 gives 8.
    caps.maxTexUnits = std::clamp(GetGLIntegerOr(GL_MAX_TEXTURE_UNITS, 2), 1, 8);

    caps.maxTextureSize = GetGLIntegerOr(GL_MAX_TEXTURE_SIZE, 1024);
    caps.maxCubeMapSize = 0;
    caps.maxRenderTextureSize = GetGLIntegerOr(GL_MAX_RENDERBUFFER_SIZE_OES, 1024);

    caps.hasMipLevelBias = QueryGLExtension("GL_EXT_texture_lod_bias");
    caps.hasMipMaxLevel = QueryGLExtension("GL_APPLE_texture_max_level");

    caps.hasBlendSquare = true;
    caps.hasForwardRendering = false;
    caps.hasMultiSample = false;
    caps.hasSeparateAlphaBlend = false;
    caps.hasBlendMinMax = false;
    caps.hasImageConversionOnLoad = false;
    caps.hasRenderTextureMipMaps = false;
    caps.hasCubemaps = false;
    caps.has3DTextures = false;

    // The later check wins: a driver listing both limited and full support ends with 2.
    caps.npotSupport = 0;
    if (QueryAnyGLExtension("GL_APPLE_texture_2D_limited_npot", "GL_IMG_texture_npot"))
        caps.npotSupport = 1;
    if (QueryAnyGLExtension("GL_OES_texture_npot", "GL_ARB_texture_non_power_of_two"))
        caps.npotSupport = 2;

    caps.hasRenderToTexture = true;
    caps.hasRenderToCubemap = false;
    caps.hasPackedDepthStencil = false;
    caps.hasNativeDepthTexture = false;
    caps.hasStencilInDepthTexture = false;
    caps.hasNativeShadowMap = false;
    caps.hasTwoSidedStencil = false;

    SetTextureFormats(caps);
    SetRenderTextureFormats(caps);

    caps.hasMultiTextureForwardPath = false;
    caps.needsMeshDataCopy = false;
    caps.screenManagerWorkaround = false;

    // The trial runs only when the extension is listed, since the left side is tested first.
    caps.gles11.hasVertexArrayObject = QueryGLExtension("GL_OES_vertex_array_object") && ConfirmVertexArrayObjects();
    caps.gles11.hasDepth24 = QueryGLExtension("GL_OES_depth24");
    // SetBlendState reads this flag to drop alpha tests with a reference close to zero.
    caps.gles11.isPowerVR = caps.rendererString.find("PowerVR") != std::string::npos;
}
