#pragma once

// The viewport and scissor a GL ES device last set. The scissor test and an unchanged
// rectangle are not sent again.
class ViewportScissorGLES
{
public:
    void SetViewport(int x, int y, int width, int height);
    void GetViewport(int values[4]) const;
    void SetScissorRect(int x, int y, int width, int height);
    void DisableScissor();
    bool IsScissorEnabled() const { return m_Scissor == 1; }
    void GetScissorRect(int values[4]) const;
    // GL's scissor state is unknown again: the next calls send it.
    void Invalidate();

private:
    int m_Viewport[4] = {0, 0, 0, 0};
    int m_ScissorRect[4] = {0, 0, 0, 0};
    // -1 while unknown.
    int m_Scissor = -1;
    bool m_ScissorSent = false;
};
