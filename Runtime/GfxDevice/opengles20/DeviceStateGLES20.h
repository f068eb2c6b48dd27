#pragma once
#include <GLES2/gl2.h>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/StateObjectCache.h"
#include "Runtime/GfxDevice/StateObjectsGLES.h"
#include "Runtime/Math/Matrix4x4f.h"

enum
{
    kMaxSupportedTextureUnitsGLES = 8,
    kMaxSupportedVertexLightsGLES = 4
};

// What one texture unit last received; reset values match no request.
struct TextureUnitStateGLES20
{
    int32_t texID;
    int32_t texDim;
    uint32_t colorCombiner;
    uint32_t alphaCombiner;
    ColorRGBAf color;
    int32_t texGen;
    Matrix4x4f textureMatrix;
    float bias;
    bool identityMatrix;
    bool needsPosition;
    bool needsNormal;

    void Invalidate();
};

// A copy of every GL state the ES 2.0 device set, so that redundant calls are skipped.
// -1 (or -1.0) is the forgotten value no request matches.
struct DeviceStateGLES20
{
    DeviceStateGLES20();
    ~DeviceStateGLES20();
    // The quad index buffer and the state caches stay; everything else is forgotten.
    void Invalidate();
    // A new name and its indices, the old name left alone: after a context loss it
    // may already stand for another object.
    void CreateQuadIndexBuffer();

    uint32_t renderTextureFramebuffer = 0;

    int32_t depthFunc;
    int32_t depthWrite;
    int32_t blending;
    int32_t srcBlend;
    int32_t destBlend;
    int32_t srcBlendAlpha;
    int32_t destBlendAlpha;
    int32_t blendOp;
    int32_t blendOpAlpha;
    int32_t alphaTest;
    float alphaValue;
    int32_t colorWriteMask;
    int32_t culling;
    float offsetFactor;
    float offsetUnits;

    int32_t lighting;
    int32_t separateSpecular;
    int32_t colorMaterial;
    ColorRGBAf matAmbient;
    ColorRGBAf matDiffuse;
    ColorRGBAf matSpecular;
    ColorRGBAf matEmissive;
    float matShininess;
    ColorRGBAf ambient;
    ColorRGBAf color;

    bool appBackfaceMode;
    bool userBackfaceMode;
    int32_t normalization;

    TextureUnitStateGLES20 textures[kMaxSupportedTextureUnitsGLES];
    int32_t activeTextureUnit;
    int32_t textureCount;
    uint32_t positionTexGen;
    uint32_t normalTexGen;

    int32_t vertexLightCount;
    int32_t lightType[kMaxSupportedVertexLightsGLES];
    bool vertexColorPresent;
    int32_t activeGLProgram;

    // 16-bit indices of 1024 quads: quad k gives (4k+1, 4k+2, 4k) and (4k+2, 4k+3, 4k).
    GLuint quadIndexBuffer = 0;

    StateObjectCache<BlendStateDesc, DeviceBlendState> blendStates;
    StateObjectCache<DepthStateDesc, DeviceDepthStateGLES> depthStates;
    StateObjectCache<StencilStateDesc, DeviceStencilStateGLES> stencilStates;
    StateObjectCache<RasterStateDesc, DeviceRasterState> rasterStates;
};

enum
{
    kQuadIndexBufferQuads = 1024
};
