#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/StateObjectCache.h"
#include "Runtime/GfxDevice/StateObjectsGLES.h"
#include "Runtime/Math/Matrix4x4f.h"

enum
{
    kMaxTextureUnitsGLES = 8,
    kMaxLightsGLES = 8
};

// What one texture unit of the ES 1.1 device last received; reset values match no request.
struct TextureUnitCacheGLES
{
    int32_t textureID = 0;
    uint32_t colorCombiner = 0xFFFFFFFFu;
    uint32_t alphaCombiner = 0xFFFFFFFFu;
    int32_t texGen = -1;
    Matrix4x4f matrix = Matrix4x4f::identity;
    float bias = 1000000.0F;
    bool identityMatrix = true;
    bool loadedAsIdentity = false;
    bool enabled = false;
    bool positionTexGen = false;
    bool sphereMapTexGen = false;

    void Reset();
};

struct LightCacheGLES
{
    int32_t enabled = -1;
    float quadAtten = -1.0F;
    float spotAngle = -1000.0F;
    // GL keeps position and direction in eye space: they are sent again when either
    // they or the model-view they went through change.
    float position[4] = {-1.0F, -1.0F, -1.0F, -1.0F};
    float spotDirection[4] = {-1.0F, -1.0F, -1.0F, -1.0F};
    Matrix4x4f modelView = Matrix4x4f::identity;
    bool placed = false;
    float color[4] = {-1.0F, -1.0F, -1.0F, -1.0F};
    bool ambientSent = false;

    void Reset() { *this = LightCacheGLES(); }
};

struct DeviceBlendStateGLES : DeviceBlendState
{
    uint32_t alphaFunc;
};


// A copy of every GL state the ES 1.1 device set, so that redundant calls are
// skipped. -1 (or the value given) is the forgotten value no request matches.
struct DeviceStateGLES
{
    DeviceStateGLES() { Invalidate(); }
    // The state-object caches stay; every value goes back to its reset value.
    void Invalidate();

    int32_t depthFunc;
    int32_t depthWrite;
    int32_t blending;
    int32_t srcBlend;
    int32_t destBlend;
    int32_t srcBlendAlpha;
    int32_t destBlendAlpha;
    int32_t alphaFunc;
    float alphaValue;
    int32_t culling;
    bool appBackfaceMode;
    bool userBackfaceMode;
    int32_t normalization;
    int32_t lighting;
    float matDiffuse[4];
    float matAmbient[4];
    float matSpecular[4];
    float matEmissive[4];
    float matShininess;
    int32_t colorMaterial;
    float ambient[4];
    float offsetFactor;
    float offsetUnits;
    int32_t colorWriteMask;
    float color[4];
    int32_t activeTextureUnit;

    TextureUnitCacheGLES textures[kMaxTextureUnitsGLES];
    // Bit i: unit i generates coordinates from positions, respectively from normals.
    uint32_t positionTexGenMask;
    uint32_t sphereMapTexGenMask;
    LightCacheGLES lights[kMaxLightsGLES];

    StateObjectCache<BlendStateDesc, DeviceBlendStateGLES> blendStates;
    StateObjectCache<DepthStateDesc, DeviceDepthStateGLES> depthStates;
    StateObjectCache<StencilStateDesc, DeviceStencilStateGLES> stencilStates;
    StateObjectCache<RasterStateDesc, DeviceRasterState> rasterStates;
};
