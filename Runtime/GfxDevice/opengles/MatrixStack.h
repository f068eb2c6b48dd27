#pragma once
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"

// A matrix stack of the script-facing graphics API: 16 matrices deep, the top being
// the matrix at depth - 1. A push past 16 and a pop of the last matrix are refused.
class MatrixStack
{
public:
    enum
    {
        kStackDepth = 16
    };

    MatrixStack() { Reset(); }
    // Depth 1 with the identity on top.
    void Reset();
    // Copies the top onto a new top; false when full.
    bool Push();
    // False when only one matrix is left.
    bool Pop();
    Matrix4x4f& GetMatrix() { return m_Matrices[m_Depth - 1]; }
    const Matrix4x4f& GetMatrix() const { return m_Matrices[m_Depth - 1]; }
    void SetMatrix(const Matrix4x4f& matrix) { m_Matrices[m_Depth - 1] = matrix; }
    int32_t GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Matrices[kStackDepth];
    int32_t m_Depth = 1;
};
