#pragma once

class Pass;
class Shader;

// What the lit loops ask of a shader's parsed form: the subshader a rendering path
// uses and its passes. Kept apart so that the loops need not see the shader
// layer's own path names, which the camera's clash with.
enum LitShaderPath
{
    kLitPathVertexLit = 0,
    kLitPathVertexLightmapped = 1,
    kLitPathForward = 2
};

// -1 when the path has none or the shader is not parsed yet.
int FindSubShaderForPath(const Shader& shader, LitShaderPath path);
int GetSubShaderPassCount(const Shader& shader, int subShader);
const Pass& GetSubShaderPass(const Shader& shader, int subShader, int pass);
bool SubShaderHasForwardAdd(const Shader& shader, int subShader);
