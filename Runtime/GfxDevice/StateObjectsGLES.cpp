/*
 * Builds depth and stencil state objects that carry both the source descriptor and its values
 * translated to GL enums through the calling device's tables. The caller owns the returned object,
 * and out-of-range values take the table's first entry.
 */
#include "Runtime/GfxDevice/StateObjectsGLES.h"

std::unique_ptr<DeviceDepthStateGLES> MakeDepthStateGLES(const DepthStateDesc& desc, const CompareFuncTableGLES& compareFuncs)
{
    std::unique_ptr<DeviceDepthStateGLES> state(new DeviceDepthStateGLES());
    state->sourceState = desc;
    state->depthFunc = Translate(compareFuncs, desc.depthFunc);
    return state;
}

std::unique_ptr<DeviceStencilStateGLES> MakeStencilStateGLES(const StencilStateDesc& desc, const CompareFuncTableGLES& compareFuncs,
    const StencilOpTableGLES& stencilOps)
{
    std::unique_ptr<DeviceStencilStateGLES> state(new DeviceStencilStateGLES());
    state->sourceState = desc;
    state->stencilFuncFront = Translate(compareFuncs, desc.stencilFuncFront);
    state->stencilFuncBack = Translate(compareFuncs, desc.stencilFuncBack);
    // The order is stencil fail, depth fail, pass, for both faces, as the arrays in the state
    // object expect it; reordering one list would silently swap operations.
    const int32_t front[3] = {desc.stencilFailOpFront, desc.depthFailOpFront, desc.stencilPassOpFront};
    const int32_t back[3] = {desc.stencilFailOpBack, desc.depthFailOpBack, desc.stencilPassOpBack};
    for (int i = 0; i < 3; ++i)
    {
        state->stencilOpsFront[i] = Translate(stencilOps, front[i]);
        state->stencilOpsBack[i] = Translate(stencilOps, back[i]);
    }
    return state;
}
