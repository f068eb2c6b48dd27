#pragma once
#include <string>
#include "Runtime/GfxDevice/opengles20/FixedFunctionStateGLES20.h"

// GLSL texts that emulate one fixed-function state on ES 2.0: the vertex stage
// (transform, up to 4 vertex lights, texture coordinates, fog factor) and the
// fragment stage (one statement per combiner stage, fog blend, alpha test).
std::string GenerateFixedFunctionVertexGlsl(const FixedFunctionStateGLES20& state);
std::string GenerateFixedFunctionFragmentGlsl(const FixedFunctionStateGLES20& state);

// One combiner statement; kind 0 all channels, 1 colour only, 2 alpha only.
void EmitCombiner(std::string& out, int unit, uint32_t combiner, int kind);
void EmitCombinerSource(std::string& out, int unit, int swizzleKind, int operand, int source);
