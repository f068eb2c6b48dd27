#pragma once
#include <cstdint>
#include <string>

enum
{
    kTexFormatCount = 41,
    kRTFormatCount = 11
};

// What the running GPU and driver can do. One global record, filled once by the
// device set-up before the device exists and read-only afterwards.
struct GraphicsCaps
{
    GraphicsCaps();

    std::string rendererString;
    std::string vendorString;
    std::string versionString;
    std::string driverVersionString;
    int32_t vendorID = 0;
    int32_t rendererID = 0;

    int32_t shaderCapsLevel = 5;
    float videoMemoryMB = 16.0F;
    int32_t maxLights = 8;
    int32_t maxAnisoLevel = 1;
    int32_t maxTexImageUnits = 1;
    int32_t maxTexCoords = 1;
    int32_t maxTexUnits = 1;
    int32_t maxTextureSize = 256;
    int32_t maxCubeMapSize = 64;
    int32_t maxRenderTextureSize = 128;

    bool hasAnisoFilter = false;
    bool hasMipLevelBias = false;
    bool hasMipMaxLevel = false;
    bool hasFixedFunction = true;
    bool hasForwardRendering = false;
    bool hasMultiSample = false;
    bool hasBlendSquare = false;
    bool hasSeparateAlphaBlend = false;
    bool hasBlendMinMax = false;
    bool hasImageConversionOnLoad = false;
    bool hasRenderTextureMipMaps = false;

    bool supportsTextureFormat[kTexFormatCount];
    bool supportsRenderTextureFormat[kRTFormatCount];

    bool hasCubemaps = false;
    bool has3DTextures = false;
    // 0 none, 1 restricted, 2 full.
    int32_t npotSupport = 0;
    bool hasLinearColorSpace = false;
    bool hasRenderToTexture = false;
    bool hasRenderToCubemap = false;
    bool hasPackedDepthStencil = false;
    bool hasNativeDepthTexture = false;
    bool hasStencilInDepthTexture = false;
    bool hasNativeShadowMap = false;
    bool hasTwoSidedStencil = false;
    // The forward render loops use their multi-unit path when more than two units exist.
    bool hasMultiTextureForwardPath = true;
    // Mesh upload keeps a copy of its data for the GPU.
    bool needsMeshDataCopy = false;

    struct GLES11Caps
    {
        bool hasVertexArrayObject = false;
        bool hasDepth24 = false;
        bool isPowerVR = false;
    } gles11;

    struct GLES20Caps
    {
        bool hasGLSL = false;
        int32_t maxVertexAttribs = 0;
        bool hasDepth24 = false;
        bool hasVertexArrayObject = false;
        bool hasMapBuffer = false;
        bool isPowerVR = false;
        bool disableNearZeroAlphaTest = false;
        bool needsFullColorMaskWithBlending = false;
        bool useClientArraysForDynamicData = false;
    } gles20;

    // The screen manager's, render texture creation's (which then gives up its
    // stencil) and the batch drawing's (which then refuses dynamic batching for some passes).
    bool screenManagerWorkaround = false;
    bool renderTextureWithoutStencil = false;
    bool refuseDynamicBatchingForSomePasses = false;
};

GraphicsCaps& GetGraphicsCaps();
// Back to the constructor's defaults, for set-ups run again in tests.
void ResetGraphicsCaps();
