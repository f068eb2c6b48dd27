/*
 * Collects the parameter bindings and keywords of one program variant. The order of calls matters:
 * value and matrix bindings go to the top-level lists until the first AddConstantBuffer, and from
 * then on to the buffer added last. Texture and buffer bindings stay in lists of their own.
 */
#include "External/hueform/ParserProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"

ParserSubProgram::ParserSubProgram()
{
    valueBindings.reserve(8);
    matrixBindings.reserve(4);
    textureBindings.reserve(4);
}

void ParserSubProgram::AddValueBinding(int index, int dimension, const char* name)
{
    std::vector<ParserValueBinding>& target = constantBuffers.empty() ? valueBindings : constantBuffers.back().valueBindings;
    target.push_back(ParserValueBinding{name, index, dimension});
}

void ParserSubProgram::AddMatrixBinding(int index, const char* name, int rows)
{
    std::vector<ParserMatrixBinding>& target = constantBuffers.empty() ? matrixBindings : constantBuffers.back().matrixBindings;
    target.push_back(ParserMatrixBinding{name, index, rows});
}

void ParserSubProgram::AddTextureBinding(int unit, const char* name, int dimension)
{
    textureBindings.push_back(ParserTextureBinding{name, unit, dimension});
}

void ParserSubProgram::AddTextureBinding(const char* name, int dimension)
{
    // Counts entries and does not look at their units: with two bindings listed, the next one gets
    // unit 2.
    AddTextureBinding(int(textureBindings.size()), name, dimension);
}

void ParserSubProgram::AddConstantBuffer(const char* name, int size)
{
    constantBuffers.push_back(ParserConstantBuffer{name, {}, {}, size});
}

void ParserSubProgram::AddBufferBinding(const char* name, int index)
{
    bufferBindings.push_back(ParserBufferBinding{name, index});
}

void ParserSubProgram::SetKeywords(const std::vector<std::string>& names)
{
    // Starting from zero makes a second call replace the earlier set instead of adding to it.
    keywordMask = 0;
    for (const std::string& name : names)
    {
        int32_t index = GetShaderKeywordIndex(name.c_str());
        // A name whose index is out of range is dropped silently; index 3 sets bit 3, the value 8.
        if (index >= 0 && index < kMaxShaderKeywords)
            keywordMask |= uint64_t(1) << index;
    }
}
