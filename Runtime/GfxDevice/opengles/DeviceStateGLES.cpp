/*
 * Returns the copy of GL state to its forgotten values, so that later requests differ from it and
 * are sent. Construction and Invalidate share this path, which also resets each texture unit and
 * light.
 */
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include <algorithm>

namespace
{
void Fill4(float values[4], float value)
{
    std::fill(values, values + 4, value);
}
}

void TextureUnitCacheGLES::Reset()
{
    *this = TextureUnitCacheGLES();
    // The member default 0 could equal a requested id, so -1 is written after the assignment,
    // which would overwrite it.
    textureID = -1;
}

void DeviceStateGLES::Invalidate()
{
    depthFunc = -1;
    depthWrite = -1;
    blending = -1;
    srcBlend = destBlend = srcBlendAlpha = destBlendAlpha = -1;
    alphaFunc = -1;
    alphaValue = -1.0F;
    culling = -1;
    appBackfaceMode = false;
    userBackfaceMode = false;
    normalization = -1;
    lighting = -1;
    Fill4(matDiffuse, -1.0F);
    Fill4(matAmbient, -1.0F);
    Fill4(matSpecular, -1.0F);
    Fill4(matEmissive, -1.0F);
    matShininess = -1.0F;
    colorMaterial = -1;
    Fill4(ambient, -1.0F);
    // An offset of -1 is a plausible request, hence the more distant value.
    offsetFactor = offsetUnits = -1000.0F;
    colorWriteMask = -1;
    Fill4(color, -1.0F);
    activeTextureUnit = -1;
    for (TextureUnitCacheGLES& unit : textures)
        unit.Reset();
    positionTexGenMask = 0;
    sphereMapTexGenMask = 0;
    for (LightCacheGLES& light : lights)
        light.Reset();
}
