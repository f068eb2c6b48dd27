#pragma once
#include <GLES2/gl2.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// What both GL ES devices keep of depth and stencil descriptors, translated once when
// the state object is made.
struct DeviceDepthStateGLES : DeviceDepthState
{
    GLenum depthFunc;
};

struct DeviceStencilStateGLES : DeviceStencilState
{
    GLenum stencilFuncFront;
    GLenum stencilFuncBack;
    // Stencil fail, depth fail and pass, as glStencilOp takes them.
    GLenum stencilOpsFront[3];
    GLenum stencilOpsBack[3];
};

// A descriptor value outside its table takes the first entry instead of reading past it.
template<size_t N>
GLenum Translate(const GLenum (&table)[N], int value)
{
    return value >= 0 && size_t(value) < N ? table[value] : table[0];
}

// Each device's compare functions and stencil operations (ES 1.1 has no wrapping ones).
typedef GLenum CompareFuncTableGLES[kFuncCount];
typedef GLenum StencilOpTableGLES[kStencilOpCount];
std::unique_ptr<DeviceDepthStateGLES> MakeDepthStateGLES(const DepthStateDesc& desc, const CompareFuncTableGLES& compareFuncs);
std::unique_ptr<DeviceStencilStateGLES> MakeStencilStateGLES(const StencilStateDesc& desc, const CompareFuncTableGLES& compareFuncs,
    const StencilOpTableGLES& stencilOps);

// Texture wrap modes and mip filters, the same on both devices.
inline constexpr GLenum kWrapModeGLES[2] = {GL_REPEAT, GL_CLAMP_TO_EDGE};
inline constexpr GLenum kMipFilterGLES[3] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
