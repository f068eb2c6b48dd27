#pragma once
#include <cstdint>

// The fixed-function state a generated ES 2.0 program emulates; the key of the
// generated-program caches. Combiner words use the texture-combiner encoding:
// bits 0-1 source B, 2-7 operand B, 8-15 operation (bit 15: three-argument form
// with source C in 8-9, operand C in 10-12, operation in 13-14), 16-17 source A,
// 18-23 operand A, 24-31 scale.
struct FixedFunctionStateGLES20
{
    enum
    {
        kMaxUnits = 8
    };

    FixedFunctionStateGLES20();

    uint32_t texUnitColorCombiner[kMaxUnits];
    uint32_t texUnitAlphaCombiner[kMaxUnits];
    bool texUnitCube[kMaxUnits];
    int32_t texUnitGen[kMaxUnits];
    int32_t texUnitCount;

    bool lightingEnabled;
    bool specularEnabled;
    bool onlyDirectionalLights;
    int8_t lightCount;
    int8_t fogMode;
    int8_t alphaTest;
    bool useUniformInsteadOfVertexColor;
    bool useVertexColorAsAmbientAndDiffuse;
    bool useVertexColorAsEmission;
    uint8_t reserved;
};

// Strict orders of the three caches: the whole key, its vertex part, its fragment part.
struct FixedFunctionStateLess
{
    bool operator()(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b) const;
};
struct FixedFunctionVertexStateLess
{
    bool operator()(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b) const;
};
struct FixedFunctionFragmentStateLess
{
    bool operator()(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b) const;
};
