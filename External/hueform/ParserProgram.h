#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "External/hueform/ParserChannelAssigns.h"

struct ParserValueBinding
{
    std::string name;
    int32_t index;
    int32_t dimension;   // 1 Float, 4 Vector
};

struct ParserMatrixBinding
{
    std::string name;
    int32_t index;
    int32_t rowCount;
};

struct ParserTextureBinding
{
    std::string name;
    int32_t unit;
    int32_t dimension;   // texture dimension code
};

struct ParserConstantBuffer
{
    std::string name;
    std::vector<ParserValueBinding> valueBindings;
    std::vector<ParserMatrixBinding> matrixBindings;
    int32_t size;
};

struct ParserBufferBinding
{
    std::string name;
    int32_t index;
};

// One variant of a program block: its source text and how its parameters bind.
struct ParserSubProgram
{
    std::string text;
    ParserChannelAssigns channels;
    uint64_t keywordMask = 0;
    std::vector<ParserValueBinding> valueBindings;
    std::vector<ParserMatrixBinding> matrixBindings;
    std::vector<ParserTextureBinding> textureBindings;
    std::vector<ParserConstantBuffer> constantBuffers;
    std::vector<ParserBufferBinding> bufferBindings;

    ParserSubProgram();

    // Value and matrix bindings go into the last constant buffer once there is one.
    void AddValueBinding(int index, int dimension, const char* name);
    void AddMatrixBinding(int index, const char* name, int rows);
    void AddTextureBinding(int unit, const char* name, int dimension);
    // The unit is the number of texture bindings so far.
    void AddTextureBinding(const char* name, int dimension);
    void AddConstantBuffer(const char* name, int size);
    void AddBufferBinding(const char* name, int index);
    void SetKeywords(const std::vector<std::string>& names);
};

// The variants of one program block that the renderer keeps, in text order.
struct ParserProgram
{
    std::vector<std::unique_ptr<ParserSubProgram>> subPrograms;
};
