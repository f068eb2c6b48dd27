#pragma once
#include <cstdint>

// Which colour formats can be rendered to: an 8x8 framebuffer with a 16-bit depth
// renderbuffer, made for the caps set-up only. The framebuffer and renderbuffer bound
// before Begin are bound again after End.
class RenderTargetProbe
{
public:
    void Begin();
    bool Probe(uint32_t internalFormat, uint32_t format, uint32_t type);
    void End();

private:
    int32_t m_PreviousFramebuffer = 0;
    int32_t m_PreviousRenderbuffer = 0;
    uint32_t m_Framebuffer = 0;
    uint32_t m_DepthRenderbuffer = 0;
    uint32_t m_Texture = 0;
};
