/*
 * Defines the numeric codes and plain records through which render state reaches a graphics
 * device. A caller fills a descriptor, the device's matching create call turns it into a state
 * object that keeps the descriptor as sourceState, and the matching set call applies that object.
 * Values that may change between draws, such as the alpha and stencil references, are passed to
 * the set call instead.
 */
#pragma once
#include <cstdint>
#include "Runtime/Math/ColorRGBAf.h"

// Codes shared by the shader text, the runtime pass state and the device descriptors.
enum BlendMode
{
    // The values follow no regular pairing: kBlendSrcAlpha is 5 but kBlendOneMinusSrcAlpha is 10,
    // so an inverse factor cannot be computed from its partner.
    kBlendZero = 0,
    kBlendOne,
    kBlendDstColor,
    kBlendSrcColor,
    kBlendOneMinusDstColor,
    kBlendSrcAlpha,
    kBlendOneMinusSrcColor,
    kBlendDstAlpha,
    kBlendOneMinusDstAlpha,
    kBlendSrcAlphaSaturate,
    kBlendOneMinusSrcAlpha,
    kBlendModeCount
};

enum BlendOp
{
    kBlendOpAdd = 0,
    kBlendOpSub,
    kBlendOpRevSub,
    kBlendOpMin,
    kBlendOpMax,
    kBlendOpCount
};

enum CompareFunction
{
    // A zero-filled field reads as disabled, which is a separate code from kFuncAlways (8).
    kFuncDisabled = 0,
    kFuncNever,
    kFuncLess,
    kFuncEqual,
    kFuncLEqual,
    kFuncGreater,
    kFuncNotEqual,
    kFuncGEqual,
    kFuncAlways,
    kFuncCount
};

enum StencilOp
{
    kStencilOpKeep = 0,
    kStencilOpZero,
    kStencilOpReplace,
    kStencilOpIncrSat,
    kStencilOpDecrSat,
    kStencilOpInvert,
    kStencilOpIncrWrap,
    kStencilOpDecrWrap,
    kStencilOpCount
};

enum CullMode
{
    kCullOff = 0,
    kCullFront,
    kCullBack,
    kCullCount
};

enum ColorWriteMask
{
    // Alpha is the lowest bit and red the highest, so red with alpha is 8 + 1 = 9.
    kColorWriteA = 1,
    kColorWriteB = 2,
    kColorWriteG = 4,
    kColorWriteR = 8,
    kColorWriteAll = 15
};

enum TextureDimension
{
    kTexDimNone = 0,
    kTexDim1D,
    kTexDim2D,
    kTexDim3D,
    kTexDimCUBE,
    kTexDimAny
};

enum TextureFilterMode
{
    kTexFilterNearest = 0,
    kTexFilterBilinear,
    kTexFilterTrilinear
};

enum TextureWrapMode
{
    kTexWrapRepeat = 0,
    kTexWrapClamp
};

enum TexGenMode
{
    kTexGenDisabled = 0,
    kTexGenSphereMap,
    kTexGenObject,
    kTexGenEyeLinear,
    kTexGenCubeReflect,
    kTexGenCubeNormal
};

enum ClearFlags
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7
};

// Immediate-mode primitives.
enum GfxPrimitiveType
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStripDeprecated,
    kPrimitiveQuads,
    kPrimitiveLines
};

enum FogMode
{
    // Modes 0 to 3 index the kFogModeCount entries of per-fog-mode tables; -1 must not be used as
    // an index.
    kFogUnknown = -1,
    kFogDisabled = 0,
    kFogLinear,
    kFogExp,
    kFogExp2
};

// Descriptors are compared byte for byte by the state caches, so every
// constructor zero-fills the whole record (padding included) before setting fields.
struct BlendStateDesc
{
    int32_t srcBlend;
    int32_t dstBlend;
    int32_t srcBlendAlpha;
    int32_t dstBlendAlpha;
    int32_t blendOp;
    int32_t blendOpAlpha;
    uint32_t renderTargetWriteMask;
    // Only the comparison is stored here; the reference goes to SetBlendState, so one state object
    // serves many cutoffs.
    int32_t alphaTest;
    bool alphaToMask;

    BlendStateDesc();
};

struct DepthStateDesc
{
    bool depthWrite;
    int32_t depthFunc;

    DepthStateDesc();
};

struct StencilStateDesc
{
    bool stencilEnable;
    uint8_t readMask;
    uint8_t writeMask;
    int32_t stencilFuncFront;
    int32_t stencilFailOpFront;
    int32_t depthFailOpFront;
    int32_t stencilPassOpFront;
    int32_t stencilFuncBack;
    int32_t stencilFailOpBack;
    int32_t depthFailOpBack;
    int32_t stencilPassOpBack;

    StencilStateDesc();
};

struct RasterStateDesc
{
    int32_t cullMode;
    // Compared as bytes, 0.0 and -0.0 count as different biases.
    float depthBias;
    float slopeScaledDepthBias;

    RasterStateDesc();
};

// State objects: the descriptor, followed in each device's own subclass by the
// values it precomputed for its API. Owned by the device; addresses stay valid.
struct DeviceBlendState
{
    BlendStateDesc sourceState;
};

struct DeviceDepthState
{
    DepthStateDesc sourceState;
};

struct DeviceStencilState
{
    StencilStateDesc sourceState;
};

struct DeviceRasterState
{
    RasterStateDesc sourceState;
};

struct FogParams
{
    int32_t mode = kFogDisabled;
    ColorRGBAf color = ColorRGBAf(0.0F, 0.0F, 0.0F, 0.0F);
    float start = 0.0F;
    float end = 0.0F;
    float density = 0.0F;
};
