#include "Runtime/GfxDevice/RenderTargetProbe.h"
#include "Runtime/GfxDevice/GLFunctions.h"

namespace
{
const int kProbeSize = 8;
}

void RenderTargetProbe::Begin()
{
    gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &m_PreviousFramebuffer);
    gGL.GetIntegerv(GL_RENDERBUFFER_BINDING, &m_PreviousRenderbuffer);
    gGL.GenFramebuffers(1, &m_Framebuffer);
    gGL.BindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    gGL.GenRenderbuffers(1, &m_DepthRenderbuffer);
    gGL.BindRenderbuffer(GL_RENDERBUFFER, m_DepthRenderbuffer);
    gGL.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kProbeSize, kProbeSize);
    gGL.GenTextures(1, &m_Texture);
}

bool RenderTargetProbe::Probe(uint32_t internalFormat, uint32_t format, uint32_t type)
{
    gGL.BindTexture(GL_TEXTURE_2D, m_Texture);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gGL.TexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), kProbeSize, kProbeSize, 0, format, type, nullptr);
    gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_Texture, 0);
    gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_DepthRenderbuffer);
    const bool complete = gGL.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gGL.BindTexture(GL_TEXTURE_2D, 0);
    return complete;
}

void RenderTargetProbe::End()
{
    gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    gGL.BindFramebuffer(GL_FRAMEBUFFER, GLuint(m_PreviousFramebuffer));
    gGL.DeleteFramebuffers(1, &m_Framebuffer);
    gGL.BindRenderbuffer(GL_RENDERBUFFER, GLuint(m_PreviousRenderbuffer));
    gGL.DeleteRenderbuffers(1, &m_DepthRenderbuffer);
    gGL.DeleteTextures(1, &m_Texture);
    m_Framebuffer = 0;
    m_DepthRenderbuffer = 0;
    m_Texture = 0;
}
