/*
 * Tests colour formats by building a small framebuffer and asking GL whether it is complete. Begin
 * saves the current bindings and creates the objects, Probe can then run once for each format on
 * the same texture, and End restores the bindings and deletes the objects. The constructor picks
 * core or OES entry points once, and the framebuffer calls go through that choice. A context must
 * be current throughout.
 */
#include "Runtime/GfxDevice/RenderTargetProbe.h"
#include "Runtime/GfxDevice/GLFunctions.h"

namespace
{
// Colour texture and depth renderbuffer share this size, because ES 2.0 calls a framebuffer with
// attachments of different sizes incomplete.
const int kProbeSize = 8;

// Through the tables at call time, so that counted or replaced entries are seen.
template<bool OES>
struct Calls
{
    static void GenFramebuffers(int n, uint32_t* names) { OES ? gGLExt.GenFramebuffersOES(n, names) : gGL.GenFramebuffers(n, names); }
    static void DeleteFramebuffers(int n, const uint32_t* names) { OES ? gGLExt.DeleteFramebuffersOES(n, names) : gGL.DeleteFramebuffers(n, names); }
    static void BindFramebuffer(uint32_t target, uint32_t name) { OES ? gGLExt.BindFramebufferOES(target, name) : gGL.BindFramebuffer(target, name); }
    static void GenRenderbuffers(int n, uint32_t* names) { OES ? gGLExt.GenRenderbuffersOES(n, names) : gGL.GenRenderbuffers(n, names); }
    static void DeleteRenderbuffers(int n, const uint32_t* names) { OES ? gGLExt.DeleteRenderbuffersOES(n, names) : gGL.DeleteRenderbuffers(n, names); }
    static void BindRenderbuffer(uint32_t target, uint32_t name) { OES ? gGLExt.BindRenderbufferOES(target, name) : gGL.BindRenderbuffer(target, name); }
    static void RenderbufferStorage(uint32_t target, uint32_t format, int width, int height)
    {
        OES ? gGLExt.RenderbufferStorageOES(target, format, width, height) : gGL.RenderbufferStorage(target, format, width, height);
    }
    static void FramebufferTexture2D(uint32_t target, uint32_t attachment, uint32_t textureTarget, uint32_t texture, int level)
    {
        OES ? gGLExt.FramebufferTexture2DOES(target, attachment, textureTarget, texture, level)
            : gGL.FramebufferTexture2D(target, attachment, textureTarget, texture, level);
    }
    static void FramebufferRenderbuffer(uint32_t target, uint32_t attachment, uint32_t renderbufferTarget, uint32_t renderbuffer)
    {
        OES ? gGLExt.FramebufferRenderbufferOES(target, attachment, renderbufferTarget, renderbuffer)
            : gGL.FramebufferRenderbuffer(target, attachment, renderbufferTarget, renderbuffer);
    }
    static uint32_t CheckFramebufferStatus(uint32_t target) { return OES ? gGLExt.CheckFramebufferStatusOES(target) : gGL.CheckFramebufferStatus(target); }
};

// The list must follow the field order of FramebufferCalls. Several neighbours have the same
// signature, so two swapped entries would still compile. The parameter is auto because the struct
// is private to the probe and cannot be named here.
template<bool OES>
void FillCalls(auto& calls)
{
    calls = {&Calls<OES>::GenFramebuffers, &Calls<OES>::DeleteFramebuffers, &Calls<OES>::BindFramebuffer, &Calls<OES>::GenRenderbuffers,
        &Calls<OES>::DeleteRenderbuffers, &Calls<OES>::BindRenderbuffer, &Calls<OES>::RenderbufferStorage, &Calls<OES>::FramebufferTexture2D,
        &Calls<OES>::FramebufferRenderbuffer, &Calls<OES>::CheckFramebufferStatus};
}
}

RenderTargetProbe::RenderTargetProbe(bool oesEntryPoints)
{
    if (oesEntryPoints)
        FillCalls<true>(m_Calls);
    else
        FillCalls<false>(m_Calls);
}

void RenderTargetProbe::Begin()
{
    // The OES binding names share the core values.
    gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &m_PreviousFramebuffer);
    // Both bindings are read before anything new is bound; otherwise End would restore the probe's
    // own objects.
    gGL.GetIntegerv(GL_RENDERBUFFER_BINDING, &m_PreviousRenderbuffer);
    m_Calls.genFramebuffers(1, &m_Framebuffer);
    m_Calls.bindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    m_Calls.genRenderbuffers(1, &m_DepthRenderbuffer);
    m_Calls.bindRenderbuffer(GL_RENDERBUFFER, m_DepthRenderbuffer);
    // Storage goes to the renderbuffer bound just above. It is made once and serves each format
    // probed.
    m_Calls.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kProbeSize, kProbeSize);
    gGL.GenTextures(1, &m_Texture);
}

// Redefines the one texture in the given format and attaches it with the depth buffer, so true
// means that the colour format works together with 16-bit depth. It must run between Begin and
// End, while the probe's framebuffer is bound.
bool RenderTargetProbe::Probe(uint32_t internalFormat, uint32_t format, uint32_t type)
{
    gGL.BindTexture(GL_TEXTURE_2D, m_Texture);
    // The default minifying filter expects mip levels, and this texture has level 0 only.
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Null pixels allocate the level without filling it; the completeness check needs storage, not
    // contents.
    gGL.TexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), kProbeSize, kProbeSize, 0, format, type, nullptr);
    m_Calls.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_Texture, 0);
    m_Calls.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_DepthRenderbuffer);
    const bool complete = m_Calls.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Unlike the framebuffer and renderbuffer, the earlier texture binding is not saved: texture 0
    // stays bound on the active unit.
    gGL.BindTexture(GL_TEXTURE_2D, 0);
    return complete;
}

void RenderTargetProbe::End()
{
    // Detaching comes first, while the probe's framebuffer is still bound, since these calls act
    // on the bound one.
    m_Calls.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    m_Calls.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    // The earlier framebuffer is bound before the probe's is deleted, because deleting a bound
    // framebuffer makes GL fall back to framebuffer 0. The renderbuffer below follows the same
    // order.
    m_Calls.bindFramebuffer(GL_FRAMEBUFFER, GLuint(m_PreviousFramebuffer));
    m_Calls.deleteFramebuffers(1, &m_Framebuffer);
    m_Calls.bindRenderbuffer(GL_RENDERBUFFER, GLuint(m_PreviousRenderbuffer));
    m_Calls.deleteRenderbuffers(1, &m_DepthRenderbuffer);
    gGL.DeleteTextures(1, &m_Texture);
    m_Framebuffer = 0;
    m_DepthRenderbuffer = 0;
    m_Texture = 0;
}
