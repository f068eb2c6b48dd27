/*
 * Every operation keeps the depth from 1 to 16, so the matrix at m_Depth - 1 always exists.
 */
#include "Runtime/GfxDevice/opengles/MatrixStack.h"

void MatrixStack::Reset()
{
    m_Depth = 1;
    m_Matrices[0] = Matrix4x4f::identity;
}

bool MatrixStack::Push()
{
    if (m_Depth >= kStackDepth)
        return false;
    m_Matrices[m_Depth] = m_Matrices[m_Depth - 1];
    ++m_Depth;
    return true;
}

bool MatrixStack::Pop()
{
    if (m_Depth <= 1)
        return false;
    --m_Depth;
    return true;
}
