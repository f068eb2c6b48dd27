#pragma once
#include "External/hueform/TexEnv.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"

// The device's values of the built-in shader parameters, indexed as the built-in
// name tables say. All zero at construction except the first component of the four
// light positions.
class BuiltinShaderParamValues
{
public:
    BuiltinShaderParamValues();

    Vector4f& GetVectorParam(int index) { return m_Vectors[index]; }
    const Vector4f& GetVectorParam(int index) const { return m_Vectors[index]; }
    void SetVectorParam(int index, const Vector4f& value) { m_Vectors[index] = value; }
    Matrix4x4f& GetMatrixParam(int index) { return m_Matrices[index]; }
    const Matrix4x4f& GetMatrixParam(int index) const { return m_Matrices[index]; }
    void SetMatrixParam(int index, const Matrix4x4f& value) { m_Matrices[index] = value; }
    TexEnv& GetTexEnvParam(int index) { return m_TexEnvs[index]; }

private:
    Vector4f m_Vectors[kBuiltinVectorParamCount];
    Matrix4x4f m_Matrices[kBuiltinMatrixParamCount];
    TexEnv m_TexEnvs[kBuiltinTextureParamCount];
};
