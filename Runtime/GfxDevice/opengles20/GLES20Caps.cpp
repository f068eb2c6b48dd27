/*
 * Fills the capability record from extension names, integer limits and trial render targets of the
 * current context, and sets constants where ES 2.0 itself or this device layer settles the answer.
 * Other code branches on these values instead of asking GL again. The driver workarounds are set
 * last and depend on the renderer string, which must be filled in by then.
 */
#include "Runtime/GfxDevice/opengles20/GLES20Caps.h"
#include <algorithm>
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/GfxDevice/GLDriverInfo.h"
#include "Runtime/GfxDevice/GLExtensions.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderTargetProbe.h"

namespace
{
// Array indices are texture format numbers. The s3tc extension turns on 10, 11 and 12 together,
// while the narrower ones add one each: a driver with only GL_EXT_texture_compression_dxt1 gets 10
// but not 11 or 12.
void SetTextureFormats(GraphicsCaps& caps)
{
    caps.supportsTextureFormat[5] = false;
    caps.supportsTextureFormat[8] = false;
    caps.supportsTextureFormat[9] = false;
    const bool s3tc = QueryGLExtension("GL_EXT_texture_compression_s3tc");
    caps.supportsTextureFormat[10] = s3tc || QueryGLExtension("GL_EXT_texture_compression_dxt1");
    caps.supportsTextureFormat[11] = s3tc || QueryGLExtension("GL_CHROMIUM_texture_compression_dxt3");
    caps.supportsTextureFormat[12] = s3tc || QueryGLExtension("GL_CHROMIUM_texture_compression_dxt5");
    const bool pvrtc = QueryGLExtension("GL_IMG_texture_compression_pvrtc");
    for (int format = 30; format <= 33; ++format)
        caps.supportsTextureFormat[format] = pvrtc;
    caps.supportsTextureFormat[34] = QueryGLExtension("GL_OES_compressed_ETC1_RGB8_texture");
    // Either extension name is enough, and it enables both formats.
    const bool atc = QueryAnyGLExtension("GL_AMD_compressed_ATC_texture", "GL_ATI_texture_compression_atitc");
    caps.supportsTextureFormat[35] = atc;
    caps.supportsTextureFormat[36] = atc;
    caps.supportsTextureFormat[37] = QueryGLExtension("GL_APPLE_texture_format_BGRA8888");
}

void SetRenderTextureFormats(GraphicsCaps& caps)
{
    caps.supportsRenderTextureFormat[0] = true;
    // Whether a driver can render to these layouts isn't told by an extension name, so each one is
    // tried on a real target. The tries must stay between Begin and End.
    RenderTargetProbe probe;
    probe.Begin();
    caps.supportsRenderTextureFormat[4] = probe.Probe(GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
    caps.supportsRenderTextureFormat[5] = probe.Probe(GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
    caps.supportsRenderTextureFormat[6] = probe.Probe(GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1);
    probe.End();
    caps.supportsRenderTextureFormat[3] = false;
}
}

void InitGLES20Caps(GraphicsCaps& caps)
{
    LogGLDriverInfo(caps);

    caps.shaderCapsLevel = 30;
    caps.hasForwardRendering = true;
    caps.maxLights = 4;

    caps.hasAnisoFilter = QueryGLExtension("GL_EXT_texture_filter_anisotropic");
    // The limit is an enum of the extension, and asking for it without the extension is a GL
    // error, so the level is then simply 1.
    caps.maxAnisoLevel = caps.hasAnisoFilter ? GetGLIntegerOr(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 1) : 1;

    // Clamped to 1..8, so a driver reporting 32 units gives 8. That matches kMaxUnits and the
    // eight u_sampler uniforms that fixed-function programs set up.
    const int units = std::clamp(GetGLIntegerOr(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 8), 1, 8);
    caps.maxTexImageUnits = units;
    caps.maxTexUnits = units;
    caps.maxTexCoords = units;

    caps.maxTextureSize = GetGLIntegerOr(GL_MAX_TEXTURE_SIZE, caps.maxTextureSize);
    caps.maxCubeMapSize = GetGLIntegerOr(GL_MAX_CUBE_MAP_TEXTURE_SIZE, caps.maxCubeMapSize);
    caps.maxRenderTextureSize = GetGLIntegerOr(GL_MAX_RENDERBUFFER_SIZE, caps.maxRenderTextureSize);

    caps.hasMipLevelBias = QueryGLExtension("GL_EXT_texture_lod_bias");
    caps.hasMipMaxLevel = QueryGLExtension("GL_APPLE_texture_max_level");
    caps.hasMultiSample = QueryGLExtension("GL_APPLE_framebuffer_multisample");
    // Squared blend factors and separate alpha blending are core in ES 2.0 and need no query;
    // min/max blending is not, so it is looked up.
    caps.hasBlendSquare = true;
    caps.hasSeparateAlphaBlend = true;
    caps.hasBlendMinMax = QueryGLExtension("GL_EXT_blend_minmax");
    caps.hasRenderTextureMipMaps = false;
    caps.hasImageConversionOnLoad = false;

    caps.hasCubemaps = true;
    caps.has3DTextures = false;
    // Core ES 2.0 samples non-power-of-two textures only with clamped wrapping and no mipmaps. The
    // extension lifts that, hence 2 instead of 1.
    caps.npotSupport = QueryAnyGLExtension("GL_OES_texture_npot", "GL_ARB_texture_non_power_of_two") ? 2 : 1;

    caps.hasRenderToTexture = true;
    caps.hasRenderToCubemap = true;
    caps.hasPackedDepthStencil = QueryGLExtension("GL_OES_packed_depth_stencil");
    caps.hasTwoSidedStencil = caps.hasPackedDepthStencil;
    caps.hasMultiTextureForwardPath = false;

    SetTextureFormats(caps);
    SetRenderTextureFormats(caps);

    caps.hasNativeDepthTexture = QueryAnyGLExtension("GL_OES_depth_texture", "GL_GOOGLE_depth_texture");
    caps.supportsRenderTextureFormat[1] = caps.hasNativeDepthTexture;
    // Needs both extensions: one for the combined format, the other for depth as a texture.
    caps.hasStencilInDepthTexture = caps.hasPackedDepthStencil && caps.hasNativeDepthTexture;
    caps.supportsRenderTextureFormat[2] = false;
    caps.supportsRenderTextureFormat[8] = false;
    caps.supportsRenderTextureFormat[10] = false;

    // FixedFunctionProgramGLES20::Link returns 0 without creating a program unless this is set,
    // and it skips attribute locations at or above maxVertexAttribs.
    caps.gles20.hasGLSL = true;
    caps.gles20.maxVertexAttribs = GetGLIntegerOr(GL_MAX_VERTEX_ATTRIBS, 16);
    caps.gles20.hasDepth24 = QueryGLExtension("GL_OES_depth24");
    caps.gles20.hasVertexArrayObject = QueryGLExtension("GL_OES_vertex_array_object");
    // GLES2BufferRing reads this to choose between mapping a buffer and writing to a staging copy.
    caps.gles20.hasMapBuffer = QueryGLExtension("GL_OES_mapbuffer");

    SetGLES20Workarounds(caps, GetDeviceGeneration());
}

void SetGLES20Workarounds(GraphicsCaps& caps, int deviceGeneration)
{
    // Both must hold: this one device generation and a system version in the range.
    caps.gles20.needsFullColorMaskWithBlending = deviceGeneration == 10 && IsSystemVersionInRange("4.3", "5.0");
    // Plain case-sensitive substring tests. A renderer string "Adreno (TM) 320" leaves isPowerVR
    // false but sets disableNearZeroAlphaTest and useClientArraysForDynamicData.
    const bool powerVR = caps.rendererString.find("PowerVR") != std::string::npos;
    const bool adreno = caps.rendererString.find("Adreno") != std::string::npos;
    caps.gles20.isPowerVR = powerVR;
    caps.gles20.disableNearZeroAlphaTest = powerVR || adreno;
    caps.gles20.useClientArraysForDynamicData = adreno;
}
