/*
 * Forwards viewport and scissor settings to GL and keeps a copy, so the getters answer from memory
 * without asking GL. The viewport goes out on every call, while the scissor test and rectangle are
 * compared with the copy first. Invalidate makes that comparison fail once.
 */
#include "Runtime/GfxDevice/ViewportScissorGLES.h"
#include <algorithm>
#include "Runtime/GfxDevice/GLFunctions.h"

void ViewportScissorGLES::SetViewport(int x, int y, int width, int height)
{
    m_Viewport[0] = x;
    m_Viewport[1] = y;
    m_Viewport[2] = width;
    m_Viewport[3] = height;
    gGL.Viewport(x, y, width, height);
}

void ViewportScissorGLES::GetViewport(int values[4]) const
{
    std::copy(m_Viewport, m_Viewport + 4, values);
}

void ViewportScissorGLES::SetScissorRect(int x, int y, int width, int height)
{
    if (m_Scissor != 1)
    {
        gGL.Enable(GL_SCISSOR_TEST);
        m_Scissor = 1;
    }
    // Without m_ScissorSent, a first request for 0, 0, 0, 0 would match the initial copy and GL
    // would not receive it.
    if (m_ScissorSent && x == m_ScissorRect[0] && y == m_ScissorRect[1] && width == m_ScissorRect[2] && height == m_ScissorRect[3])
        return;
    m_ScissorRect[0] = x;
    m_ScissorRect[1] = y;
    m_ScissorRect[2] = width;
    m_ScissorRect[3] = height;
    m_ScissorSent = true;
    gGL.Scissor(x, y, width, height);
}

void ViewportScissorGLES::DisableScissor()
{
    if (m_Scissor == 0)
        return;
    gGL.Disable(GL_SCISSOR_TEST);
    m_Scissor = 0;
}

void ViewportScissorGLES::GetScissorRect(int values[4]) const
{
    std::copy(m_ScissorRect, m_ScissorRect + 4, values);
}

void ViewportScissorGLES::Invalidate()
{
    m_Scissor = -1;
    m_ScissorSent = false;
}
