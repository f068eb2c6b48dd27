/*
 * Adds fog to GLSL program text by plain string editing. The vertex shader gets a fog factor
 * computed after the statement where gl_Position first appears, and passes it on in
 * _corvid_FogVar. In the fragment shader the output name is replaced by the variable
 * _patchFragColor, which is mixed with the fog colour and then written to the real output.
 */
#include "Runtime/Utilities/GLSLFogPatch.h"
#include <cstring>

namespace
{
const char kVertexFogDeclarations[] = "uniform highp vec4 _corvid_FogParams;\nvarying lowp float _corvid_FogVar;\n";
const char kFragmentFogDeclarations[] = "uniform lowp vec4 _corvid_FogColor;\nvarying lowp float _corvid_FogVar;\n";
const char kFragColorDeclaration[] = "lowp vec4 _patchFragColor;\n";
const char kPatchedColorName[] = "_patchFragColor";

const char* VertexFogComputation(int fogMode)
{
    switch (fogMode)
    {
        case 3:
            return "  float _patchFog = _corvid_FogParams.x * gl_Position.z;\n"
                   "  _patchFog = _patchFog * _patchFog;\n"
                   "  _corvid_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n";
        case 2:
            return "  float _patchFog = _corvid_FogParams.y * gl_Position.z;\n"
                   "  _corvid_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n";
        case 1:
            // With z at -0.01 and w at 1, a gl_Position.z of 25 gives 0.75: three quarters of the
            // shader's own colour remain.
            return "  _corvid_FogVar = clamp (_corvid_FogParams.z * gl_Position.z + _corvid_FogParams.w, 0.0, 1.0);\n";
        default:
            return "";
    }
}

// Just past the ';' ending the statement at pos and the line ends after it;
// npos when there is no ';' or nothing follows.
size_t FindStatementEnd(const std::string& text, size_t pos)
{
    size_t end = text.find(';', pos);
    if (end == std::string::npos)
        return std::string::npos;
    ++end;
    while (end < text.size() && (text[end] == '\r' || text[end] == '\n'))
        ++end;
    if (end >= text.size())
        return std::string::npos;
    return end;
}

size_t FindStatementStart(const std::string& text, size_t pos)
{
    // Goes back to just after the previous ';' or '{', then forward over white space to the first
    // character of the statement.
    size_t start = pos;
    while (start > 0 && text[start - 1] != ';' && text[start - 1] != '{')
        --start;
    while (start < text.size() && (text[start] == ' ' || (text[start] >= '\t' && text[start] <= '\r')))
        ++start;
    return start;
}

void ReplaceAll(std::string& text, const std::string& from, const char* to)
{
    const size_t toLength = strlen(to);
    // The search goes on behind the inserted text, so a replacement containing the searched name
    // could not loop.
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + toLength))
        text.replace(pos, from.size(), to);
}
} // namespace

bool PatchGLSLFog(std::string& vertexText, std::string& fragmentText, int fogMode)
{
    vertexText.insert(0, kVertexFogDeclarations);
    fragmentText.insert(0, kFragmentFogDeclarations);

    const size_t position = vertexText.find("gl_Position");
    if (position == std::string::npos)
        return false;
    const size_t vertexInsert = FindStatementEnd(vertexText, position);
    if (vertexInsert == std::string::npos)
        return false;
    vertexText.insert(vertexInsert, VertexFogComputation(fogMode));

    std::string outputName = "gl_FragData[0]";
    size_t output = fragmentText.find(outputName);
    if (output == std::string::npos)
    {
        outputName = "gl_FragColor";
        output = fragmentText.find(outputName);
    }
    if (output == std::string::npos)
        return false;

    // Replacing from the first match onwards leaves output valid, since nothing before it changes
    // length.
    ReplaceAll(fragmentText, outputName, kPatchedColorName);
    // The end is found before the declaration goes in, so the second insertion adds the 27
    // characters of that declaration to it.
    const size_t statementEnd = FindStatementEnd(fragmentText, output);
    if (statementEnd == std::string::npos)
        return false;
    fragmentText.insert(FindStatementStart(fragmentText, output), kFragColorDeclaration);
    const std::string fogMix = "  _patchFragColor.rgb = mix (_corvid_FogColor.rgb, _patchFragColor.rgb, _corvid_FogVar); " + outputName + " = _patchFragColor;\n";
    fragmentText.insert(statementEnd + strlen(kFragColorDeclaration), fogMix);
    return true;
}

bool IsUniformArray(const char* name, int nameLength, int arraySize, bool& endsWithIndex)
{
    // Compares only the last three characters within nameLength, so the name needs no terminator.
    // For "a[0]" with size 1 the result is true through the ending alone.
    endsWithIndex = nameLength >= 4 && strncmp(name + nameLength - 3, "[0]", 3) == 0;
    return arraySize > 1 || endsWithIndex;
}
