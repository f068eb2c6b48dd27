/*
 * Zeroes all vectors and matrices first and only then sets x to 1 in vectors 4 to 7, since the
 * zeroing would otherwise wipe those ones.
 */
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"

namespace
{
const int kFirstLightPosition = 4;
const int kLightPositionCount = 4;
}

BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    for (Vector4f& vector : m_Vectors)
        vector = Vector4f(0.0F, 0.0F, 0.0F, 0.0F);
    for (Matrix4x4f& matrix : m_Matrices)
        for (float& entry : matrix.m_Data)
            entry = 0.0F;
    for (int i = kFirstLightPosition; i < kFirstLightPosition + kLightPositionCount; ++i)
        m_Vectors[i].x = 1.0F;
}
