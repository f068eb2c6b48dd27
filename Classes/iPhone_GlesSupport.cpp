/*
 * Builds the GL objects behind the on-screen view, readies each frame for presenting and rebuilds
 * them when colour depth or anti-aliasing changes. ProbeGLESExtensions has to run first, because
 * its static flags and function pointers decide whether multisample buffers and discards are used.
 * With multisampling, drawing goes to the multisample framebuffer and PreparePresent resolves it
 * into the one that holds the layer's storage; without it, drawing goes straight to the latter.
 * AfterPresent belongs after the present: it applies changed settings and, with multisampling,
 * binds the drawing framebuffer again.
 */
#include "Classes/iPhone_GlesSupport.h"
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include "Platform/PlatformGLContext.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Runtime/GfxDevice/GLExtensions.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerNeighbours.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The multisample entry points come with their extension.
const GLenum kReadFramebuffer = 0x8CA8;
const GLenum kDrawFramebuffer = 0x8CA9;
typedef void (*RenderbufferStorageMultisampleFunction)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
typedef void (*ResolveMultisampleFunction)();
typedef void (*DiscardFramebufferFunction)(GLenum, GLsizei, const GLenum*);

bool s_SupportsDiscard = false;
bool s_SupportsMSAA = false;
RenderbufferStorageMultisampleFunction s_RenderbufferStorageMultisample = nullptr;
ResolveMultisampleFunction s_ResolveMultisample = nullptr;
DiscardFramebufferFunction s_DiscardFramebuffer = nullptr;

// The table is looked up on each call, so it follows a change of the current context. With none
// current, an empty static table keeps the returned reference valid.
const PlatformGLContext::FramebufferFunctions& GL()
{
    static const PlatformGLContext::FramebufferFunctions none = {};
    PlatformGLContext* context = PlatformGLContext::GetCurrent();
    return context != nullptr ? context->GetFramebufferFunctions() : none;
}

// Answers from the sample count and the probe, not from the buffer names. After msaaSamples
// changes, the answer is ahead of the real buffers until CreateSurfaceAttachments has run, so keep
// the two steps together.
bool HasMultisampleBuffers(const EAGLSurfaceDesc* surface)
{
    return surface->msaaSamples >= 2 && s_SupportsMSAA;
}

// Zeroing the name makes a second call do nothing, so the destroy functions can run on a surface
// that is only partly built.
void DeleteRenderbuffer(uint32_t& name)
{
    if (name == 0)
        return;
    GLES_CHK(GL().deleteRenderbuffers(1, &name));
    name = 0;
}

void DeleteFramebuffer(uint32_t& name)
{
    if (name == 0)
        return;
    GLES_CHK(GL().deleteFramebuffers(1, &name));
    name = 0;
}

uint32_t BoundName(GLenum binding)
{
    GLint bound = 0;
    GLES_CHK(GL().getIntegerv(binding, &bound));
    return uint32_t(bound);
}

// The resolve takes no arguments: it reads the read binding and writes the draw binding. Both stay
// changed afterwards, so the caller must bind what it needs next.
void ResolveInto(EAGLSurfaceDesc* surface, uint32_t target)
{
    GLES_CHK(GL().bindFramebuffer(kReadFramebuffer, surface->msaaFramebuffer));
    GLES_CHK(GL().bindFramebuffer(kDrawFramebuffer, target));
    GLES_CHK(s_ResolveMultisample());
}
}

bool IsDiscardSupported()
{
    return s_SupportsDiscard;
}

bool IsMSAASupported()
{
    return s_SupportsMSAA;
}

void ProbeGLESExtensions()
{
    s_DiscardFramebuffer = reinterpret_cast<DiscardFramebufferFunction>(PlatformGLContext::GetProcAddress("glDiscardFramebufferEXT"));
    s_RenderbufferStorageMultisample = reinterpret_cast<RenderbufferStorageMultisampleFunction>(
        PlatformGLContext::GetProcAddress("glRenderbufferStorageMultisampleAPPLE"));
    s_ResolveMultisample = reinterpret_cast<ResolveMultisampleFunction>(PlatformGLContext::GetProcAddress("glResolveMultisampleFramebufferAPPLE"));
    // A found entry point does not prove that the context supports it, so the extension string
    // must be there too. Multisampling needs both of its functions, since buffers that cannot be
    // resolved could never be shown.
    s_SupportsDiscard = QueryGLExtension("GL_EXT_discard_framebuffer") && s_DiscardFramebuffer != nullptr;
    s_SupportsMSAA = QueryGLExtension("GL_APPLE_framebuffer_multisample") && s_RenderbufferStorageMultisample != nullptr && s_ResolveMultisample != nullptr;
}

// Replaces whatever the surface held. The size of the attachments comes from w and h, which the
// caller must have set to match the layer.
void CreateFramebuffer(EAGLSurfaceDesc* surface)
{
    const uint32_t previousRenderbuffer = BoundName(GL_RENDERBUFFER_BINDING);
    DestroyFramebuffer(surface);

    HostGLLayer& layer = *surface->eaglLayer;
    // The layer's properties are set before storage is taken from it, because the storage gets its
    // colour format from them.
    layer.opaque = true;
    layer.retainedBacking = false;
    layer.colorFormat = surface->use32bitColor ? kHostColorRGBA8 : kHostColorRGB565;

    GLES_CHK(GL().genRenderbuffers(1, &surface->renderbuffer));
    GLES_CHK(GL().bindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer));
    PlatformGLContext* context = PlatformGLContext::GetCurrent();
    if (context == nullptr || !context->RenderbufferStorageFromLayer(layer))
    {
        // On failure the surface is left with no GL objects and no on-screen surface is
        // registered, as DestroyFramebuffer has already cleared the old ones.
        GLES_CHK(GL().deleteRenderbuffers(1, &surface->renderbuffer));
        surface->renderbuffer = 0;
        GLES_CHK(GL().bindRenderbuffer(GL_RENDERBUFFER, previousRenderbuffer));
        ConsolePrintf("FAILED allocating render buffer storage from gles context");
        return;
    }
    GLES_CHK(GL().genFramebuffers(1, &surface->framebuffer));
    GLES_CHK(GL().bindFramebuffer(GL_FRAMEBUFFER, surface->framebuffer));
    SetOnscreenFramebuffer(surface->framebuffer);
    SetOnscreenSurface(surface);
    GLES_CHK(GL().framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->renderbuffer));
    CreateSurfaceAttachments(surface);
}

// Rebuilds only the depth and multisample buffers and keeps the layer's renderbuffer, so a new
// sample count doesn't need new layer storage.
void CreateSurfaceAttachments(EAGLSurfaceDesc* surface)
{
    GLES_CHK(GL().bindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer));
    // Bound before the old attachments go: GL detaches a deleted renderbuffer only from the
    // framebuffer that is bound at that moment. Otherwise the old depth buffer would stay attached
    // here when multisampling is switched on.
    GLES_CHK(GL().bindFramebuffer(GL_FRAMEBUFFER, surface->framebuffer));
    SetOnscreenFramebuffer(surface->framebuffer);
    DestroySurfaceAttachments(surface);
    GLES_CHK(GL().bindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer));
    GLES_CHK(GL().bindFramebuffer(GL_FRAMEBUFFER, surface->framebuffer));

    const GLsizei width = GLsizei(surface->w);
    const GLsizei height = GLsizei(surface->h);
    if (!HasMultisampleBuffers(surface))
    {
        if (surface->depthFormat != 0)
        {
            GLES_CHK(GL().genRenderbuffers(1, &surface->depthbuffer));
            GLES_CHK(GL().bindRenderbuffer(GL_RENDERBUFFER, surface->depthbuffer));
            GLES_CHK(GL().renderbufferStorage(GL_RENDERBUFFER, surface->depthFormat, width, height));
            GLES_CHK(GL().framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface->depthbuffer));
        }
        return;
    }
    GLES_CHK(GL().genRenderbuffers(1, &surface->msaaRenderbuffer));
    GLES_CHK(GL().genFramebuffers(1, &surface->msaaFramebuffer));
    GLES_CHK(GL().bindFramebuffer(GL_FRAMEBUFFER, surface->msaaFramebuffer));
    // From here on this is the framebuffer to draw into; the one with the layer's storage only
    // receives the resolve.
    SetOnscreenFramebuffer(surface->msaaFramebuffer);
    GLES_CHK(GL().bindRenderbuffer(GL_RENDERBUFFER, surface->msaaRenderbuffer));
    GLES_CHK(s_RenderbufferStorageMultisample(GL_RENDERBUFFER, surface->msaaSamples, surface->format, width, height));
    GLES_CHK(GL().framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->msaaRenderbuffer));
    if (surface->depthFormat != 0)
    {
        GLES_CHK(GL().genRenderbuffers(1, &surface->msaaDepthbuffer));
        GLES_CHK(GL().bindRenderbuffer(GL_RENDERBUFFER, surface->msaaDepthbuffer));
        // Colour and depth need the same sample count and size, or the framebuffer is incomplete.
        // Here depthFormat only decides whether a depth buffer exists; its storage is 16-bit.
        GLES_CHK(s_RenderbufferStorageMultisample(GL_RENDERBUFFER, surface->msaaSamples, GL_DEPTH_COMPONENT16, width, height));
        GLES_CHK(GL().framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface->msaaDepthbuffer));
    }
}

void DestroyFramebuffer(EAGLSurfaceDesc* surface)
{
    if (surface->renderbuffer != 0)
    {
        // The layer's storage is released while its renderbuffer is still bound and before the
        // name is deleted.
        GLES_CHK(GL().bindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer));
        if (PlatformGLContext* context = PlatformGLContext::GetCurrent())
            context->ReleaseLayerStorage();
        GLES_CHK(GL().bindRenderbuffer(GL_RENDERBUFFER, 0));
        DeleteRenderbuffer(surface->renderbuffer);
    }
    DeleteFramebuffer(surface->framebuffer);
    DestroySurfaceAttachments(surface);
    SetOnscreenSurface(nullptr);
}

void DestroySurfaceAttachments(EAGLSurfaceDesc* surface)
{
    DeleteRenderbuffer(surface->depthbuffer);
    DeleteRenderbuffer(surface->msaaDepthbuffer);
    DeleteRenderbuffer(surface->msaaRenderbuffer);
    DeleteFramebuffer(surface->msaaFramebuffer);
}

void PreparePresent(EAGLSurfaceDesc* surface)
{
    const bool multisampled = HasMultisampleBuffers(surface);
    // Resolving comes first, so that both the screenshot and the present find the finished picture
    // in the surface's framebuffer.
    if (multisampled)
        ResolveInto(surface, surface->framebuffer);

    ScreenshotNeighbour& screenshots = *GetPlayerNeighbours().screenshots;
    if (screenshots.IsScreenshotRequested())
    {
        // The capture reads the resolved framebuffer, not the multisample one, and the earlier
        // binding is put back so that a screenshot leaves no trace in the GL state.
        const uint32_t previous = BoundName(GL_FRAMEBUFFER_BINDING);
        GLES_CHK(GL().bindFramebuffer(GL_FRAMEBUFFER, surface->framebuffer));
        screenshots.CaptureScreenshotNow();
        GLES_CHK(GL().bindFramebuffer(GL_FRAMEBUFFER, previous));
    }

    if (!s_SupportsDiscard)
        return;
    // Lists what need not be kept once the frame is done. Multisampled colour can go because it is
    // already resolved; without multisampling the colour is the picture to present and must stay.
    // Multisampled with depth gives three entries, plain without depth only the stencil.
    GLenum attachments[3];
    GLsizei count = 0;
    if (multisampled)
        attachments[count++] = GL_COLOR_ATTACHMENT0;
    if (surface->depthFormat != 0)
        attachments[count++] = GL_DEPTH_ATTACHMENT;
    attachments[count++] = GL_STENCIL_ATTACHMENT;
    // After a resolve the multisample framebuffer is the read side, and discarding through that
    // target leaves the draw binding alone.
    const GLenum target = multisampled ? kReadFramebuffer : GL_FRAMEBUFFER;
    GLES_CHK(GL().bindFramebuffer(target, multisampled ? surface->msaaFramebuffer : surface->framebuffer));
    GLES_CHK(s_DiscardFramebuffer(target, count, attachments));
}

void AfterPresent(EAGLSurfaceDesc* surface)
{
    const bool use32Bit = GetPlayerSettings().GetUse32BitDisplayBuffer();
    // The flag and the format change together: CreateFramebuffer picks the layer's colour format
    // from the flag, while the multisample colour buffer uses the format.
    if (use32Bit != surface->use32bitColor)
    {
        surface->use32bitColor = use32Bit;
        surface->format = use32Bit ? GL_RGBA8_OES : GL_RGB565;
        CreateFramebuffer(surface);
    }
    if (!s_SupportsMSAA)
        return;
    // The default of 0 keeps multisampling off until the first level is loaded. Going from 0 to 4
    // then builds the multisample buffers here, between two frames; going back to 0 removes them
    // and makes the plain framebuffer the target again.
    const int desired = GetDesiredMSAASampleCount(0);
    if (desired != surface->msaaSamples)
    {
        surface->msaaSamples = desired;
        CreateSurfaceAttachments(surface);
    }
    if (HasMultisampleBuffers(surface))
    {
        // PreparePresent leaves other framebuffers bound, so the next frame would miss the
        // multisample buffers without this.
        GLES_CHK(GL().bindFramebuffer(GL_FRAMEBUFFER, surface->msaaFramebuffer));
        SetOnscreenFramebuffer(surface->msaaFramebuffer);
    }
}

bool ResolveMSAAFramebuffer(const EAGLSurfaceDesc* surface, uint32_t targetFramebuffer, uint32_t colorTexture, uint32_t colorRenderbuffer,
    uint32_t depthTexture, uint32_t depthRenderbuffer)
{
    // When no resolve is needed it returns before any GL call, so bindings and the target's
    // attachments stay as they were.
    if (!NeedsMSAAResolve(surface, targetFramebuffer))
        return false;
    const uint32_t previous = BoundName(GL_FRAMEBUFFER_BINDING);
    GLES_CHK(GL().bindFramebuffer(kDrawFramebuffer, targetFramebuffer));
    // A texture takes precedence over a renderbuffer, for colour and depth alike. If both depth
    // names are 0, the else branch attaches renderbuffer 0, which detaches depth from the target.
    if (colorTexture != 0)
        GLES_CHK(GL().framebufferTexture2D(kDrawFramebuffer, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0));
    else
        GLES_CHK(GL().framebufferRenderbuffer(kDrawFramebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer));
    if (depthTexture != 0)
        GLES_CHK(GL().framebufferTexture2D(kDrawFramebuffer, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0));
    else
        GLES_CHK(GL().framebufferRenderbuffer(kDrawFramebuffer, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer));
    GLES_CHK(GL().bindFramebuffer(kReadFramebuffer, surface->msaaFramebuffer));
    GLES_CHK(s_ResolveMultisample());
    // Binding GL_FRAMEBUFFER sets the read and draw sides at once, which ends the split made for
    // the resolve.
    GLES_CHK(GL().bindFramebuffer(GL_FRAMEBUFFER, previous));
    return true;
}

bool NeedsMSAAResolve(const EAGLSurfaceDesc* surface, uint32_t framebuffer)
{
    // The surface's own two framebuffers are left out: one is the source of the resolve, and
    // PreparePresent fills the other.
    return HasMultisampleBuffers(surface) && framebuffer != surface->msaaFramebuffer && framebuffer != surface->framebuffer;
}

int GetDesiredMSAASampleCount(int defaultSampleCount)
{
    if (!IsFirstLevelLoaded())
        return defaultSampleCount;
    QualitySettings* quality = GetManagerOfClass<QualitySettings>(kManagerQualitySettings);
    // Without quality settings the count is 0. A level asking for 8 gets 4, and one asking for 2
    // keeps 2.
    const int antiAliasing = quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
    return std::clamp(antiAliasing, 0, 4);
}

void CheckGLError(const char* file, int line)
{
    // Reading the error also clears it, so each GLES_CHK reports its own call, or an error left by
    // an unchecked call before it.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        ConsolePrintf("OpenGLES error 0x%04X in %s:%i\n", unsigned(error), file, line);
}
