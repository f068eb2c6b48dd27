#pragma once
#include <cstdint>

// Which colour formats can be rendered to: an 8x8 framebuffer with a 16-bit depth
// renderbuffer, made for the caps set-up only. The framebuffer and renderbuffer bound
// before Begin are bound again after End.
class RenderTargetProbe
{
public:
    // ES 1.1 contexts know framebuffers only by their OES entry points.
    explicit RenderTargetProbe(bool oesEntryPoints = false);

    void Begin();
    bool Probe(uint32_t internalFormat, uint32_t format, uint32_t type);
    void End();

private:
    struct FramebufferCalls
    {
        void (*genFramebuffers)(int, uint32_t*);
        void (*deleteFramebuffers)(int, const uint32_t*);
        void (*bindFramebuffer)(uint32_t, uint32_t);
        void (*genRenderbuffers)(int, uint32_t*);
        void (*deleteRenderbuffers)(int, const uint32_t*);
        void (*bindRenderbuffer)(uint32_t, uint32_t);
        void (*renderbufferStorage)(uint32_t, uint32_t, int, int);
        void (*framebufferTexture2D)(uint32_t, uint32_t, uint32_t, uint32_t, int);
        void (*framebufferRenderbuffer)(uint32_t, uint32_t, uint32_t, uint32_t);
        uint32_t (*checkFramebufferStatus)(uint32_t);
    };

    FramebufferCalls m_Calls;
    int32_t m_PreviousFramebuffer = 0;
    int32_t m_PreviousRenderbuffer = 0;
    uint32_t m_Framebuffer = 0;
    uint32_t m_DepthRenderbuffer = 0;
    uint32_t m_Texture = 0;
};
