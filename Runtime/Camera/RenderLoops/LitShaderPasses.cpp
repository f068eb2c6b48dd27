/*
 * Answers the lit loops' questions about a shader from its parsed form. FindSubShaderForPath comes
 * first: the other functions dereference that form unchecked and need a valid subshader index,
 * never its -1.
 */
#include "Runtime/Camera/RenderLoops/LitShaderPasses.h"
#include "External/hueform/IntShader.h"
#include "Runtime/Shaders/Shader.h"

static_assert(int(kLitPathVertexLit) == int(kRenderPathVertexLit) && int(kLitPathVertexLightmapped) == int(kRenderPathVertexLightmapped)
        && int(kLitPathForward) == int(kRenderPathForward),
    "the loops' path numbers are the shader layer's");

int FindSubShaderForPath(const Shader& shader, LitShaderPath path)
{
    const IntShader* runtime = shader.GetRuntimeShader();
    // The path number is the array index itself, which is why the assertion above must hold.
    return runtime != nullptr ? runtime->activeSubShader[path] : -1;
}

int GetSubShaderPassCount(const Shader& shader, int subShader)
{
    return shader.GetRuntimeShader()->GetSubShader(subShader).GetValidPassCount();
}

const Pass& GetSubShaderPass(const Shader& shader, int subShader, int pass)
{
    return *shader.GetRuntimeShader()->GetSubShader(subShader).GetPass(pass);
}

bool SubShaderHasForwardAdd(const Shader& shader, int subShader)
{
    return shader.GetRuntimeShader()->GetSubShader(subShader).hasForwardAdd;
}
