#pragma once
#include <cstdint>
#include "External/hueform/ShaderValues.h"

// One SetTexture of a fixed-function pass, as the devices read it when they make
// and apply texture combiners. The words are the parser's combiner encoding.
struct TextureStage
{
    int32_t textureProperty = -1;
    int32_t matrixProperty = -1;   // -1 = none
    uint32_t colorCombiner = 0;
    uint32_t alphaCombiner = 0;
    ShaderVectorValue constantColor{0, 0, 0, 0};
    bool hasConstantColor = false;
};
