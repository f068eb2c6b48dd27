/*
 * Zero-fills each render-state descriptor before giving it defaults, so that padding and unset
 * fields cannot make equal settings look different to the state caches.
 */
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include <cstring>

BlendStateDesc::BlendStateDesc()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    srcBlend = kBlendOne;
    dstBlend = kBlendZero;
    srcBlendAlpha = kBlendOne;
    dstBlendAlpha = kBlendZero;
    blendOp = kBlendOpAdd;
    blendOpAlpha = kBlendOpAdd;
    renderTargetWriteMask = kColorWriteAll;
    alphaTest = kFuncDisabled;
    alphaToMask = false;
}

DepthStateDesc::DepthStateDesc()
{
    // Nothing is set after the fill, so the default is depthWrite false with depthFunc 0, which is
    // kFuncDisabled.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

StencilStateDesc::StencilStateDesc()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    stencilEnable = false;
    readMask = 255;
    writeMask = 255;
    stencilFuncFront = kFuncAlways;
    stencilFailOpFront = kStencilOpKeep;
    depthFailOpFront = kStencilOpKeep;
    stencilPassOpFront = kStencilOpKeep;
    stencilFuncBack = kFuncAlways;
    stencilFailOpBack = kStencilOpKeep;
    depthFailOpBack = kStencilOpKeep;
    stencilPassOpBack = kStencilOpKeep;
}

RasterStateDesc::RasterStateDesc()
{
    // The fill alone gives kCullOff and a 0.0 for both biases.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}
