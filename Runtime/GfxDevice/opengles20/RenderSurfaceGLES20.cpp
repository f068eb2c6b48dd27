/*
 * Creates the colour and depth surfaces behind render textures, makes a pair of them or the screen
 * the current target, and copies pixels from that target into textures. SetTarget is the centre:
 * it compares the request with the active colour, depth and face, attaches the pair to the
 * caller's framebuffer or goes back to the onscreen one, then records the new state. Destroying an
 * active surface and grabbing part of a multisampled screen both go through it. Surfaces stay in
 * m_Surfaces from creation to destruction, which lets ForgetAfterContextLoss reach them.
 */
#include "Runtime/GfxDevice/opengles20/RenderSurfaceGLES20.h"
#include <GLES2/gl2ext.h>
#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderFormatGLES.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/GfxDevice/opengles20/RenderSurfaceGLES20";

// Leaves the new renderbuffer bound to GL_RENDERBUFFER; the earlier binding is not restored.
GLuint MakeRenderbuffer(GLenum internalFormat, int width, int height)
{
    GLuint renderbuffer = 0;
    gGL.GenRenderbuffers(1, &renderbuffer);
    gGL.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    gGL.RenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    return renderbuffer;
}

// Works on the texture bound to the target, so the caller binds first. Filters without mipmaps and
// clamped edges are what core ES 2.0 demands of textures whose sizes are not powers of two; GL's
// default minifying filter would also need a full mip chain.
void SetTextureSampling(GLenum target, GLint filter)
{
    gGL.TexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
    gGL.TexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
    gGL.TexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gGL.TexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

GLint BoundFramebuffer()
{
    GLint framebuffer = 0;
    gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    return framebuffer;
}
}

RenderSurfaceHandle RenderTargetsGLES20::CreateColorSurface(GfxDevice& device, int textureID, int width, int height, uint32_t flags, int format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The range tests come before the lookup because format indexes the support array. A refusal
    // happens before anything is allocated or registered.
    if (!caps.hasRenderToTexture || format < 0 || format >= kRTFormatCount || !caps.supportsRenderTextureFormat[format])
        return nullptr;
    GLES2RenderSurface* surface = new GLES2RenderSurface();
    m_Surfaces.insert(surface);
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->isColor = 1;
    surface->format = format;
    surface->flags = flags;
    // Depth-only targets still need a colour attachment for the framebuffer to be complete.
    if (IsDepthRTFormat(format) || textureID == 0)
    {
        // GL_RGBA4 is a colour format that core ES 2.0 guarantees to be renderable. SetTarget
        // repeats the test above to know that it must attach this renderbuffer and not a texture.
        surface->renderbuffer = MakeRenderbuffer(GL_RGBA4, width, height);
        return surface;
    }
    GLenum glFormat, type;
    GetColorTextureStorage(format, glFormat, type);
    if (flags & kSurfaceFlagCubemap)
    {
        device.SetTexture(0, textureID, kTexDimCUBE);
        // ES 2.0 wants the internal format equal to the pixel format, hence glFormat twice. The
        // six face targets are consecutive values starting at positive X.
        for (int face = 0; face < 6; ++face)
            gGL.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GLint(glFormat), width, height, 0, glFormat, type, nullptr);
        SetTextureSampling(GL_TEXTURE_CUBE_MAP, GL_NEAREST);
        return surface;
    }
    device.SetTexture(0, textureID, kTexDim2D);
    SetTextureSampling(GL_TEXTURE_2D, GL_NEAREST);
    gGL.TexImage2D(GL_TEXTURE_2D, 0, GLint(glFormat), width, height, 0, glFormat, type, nullptr);
    if (flags & kSurfaceFlagMipMaps)
    {
        ConsolePrintf("WARNING: Render target created with mip-map chain - potential performance penalty!\n");
        // Has to follow TexImage2D: the smaller levels are allocated and computed from level 0.
        gGL.GenerateMipmap(GL_TEXTURE_2D);
    }
    return surface;
}

RenderSurfaceHandle RenderTargetsGLES20::CreateDepthSurface(GfxDevice& device, int textureID, int width, int height, int depthFormat)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasRenderToTexture)
        return nullptr;
    // The renderbuffer path uses internalFormat, the texture path glFormat and type. Without a
    // match below, 16-bit depth remains; format 2 prefers packed depth and stencil over plain
    // 24-bit depth.
    GLenum internalFormat = GL_DEPTH_COMPONENT16, glFormat = GL_DEPTH_COMPONENT, type = GL_UNSIGNED_INT;
    if (depthFormat == 2 && caps.hasPackedDepthStencil)
    {
        internalFormat = GL_DEPTH24_STENCIL8_OES;
        glFormat = GL_DEPTH_STENCIL_OES;
        type = GL_UNSIGNED_INT_24_8_OES;
    }
    else if (depthFormat == 2 && caps.gles20.hasDepth24)
    {
        internalFormat = GL_DEPTH_COMPONENT24_OES;
        glFormat = GL_DEPTH_COMPONENT;
        type = GL_UNSIGNED_BYTE;
    }
    GLES2RenderSurface* surface = new GLES2RenderSurface();
    m_Surfaces.insert(surface);
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->format = depthFormat;
    if (textureID != 0)
    {
        device.SetTexture(0, textureID, kTexDim2D);
        gGL.TexImage2D(GL_TEXTURE_2D, 0, GLint(glFormat), width, height, 0, glFormat, type, nullptr);
        SetTextureSampling(GL_TEXTURE_2D, GL_LINEAR);
    }
    else if (depthFormat != 0)
        surface->renderbuffer = MakeRenderbuffer(internalFormat, width, height);
    return surface;
}

void RenderTargetsGLES20::DestroySurface(GfxDevice& device, RenderSurfaceHandle& handle, GLuint framebuffer)
{
    GLES2RenderSurface* surface = static_cast<GLES2RenderSurface*>(handle);
    if (surface == nullptr)
        return;
    if (surface->textureID != 0)
        device.DeleteTexture(surface->textureID);
    // Losing either half of the active pair resets both, so that no active pointer outlives its
    // surface. The switch comes before the delete below because SetTarget still reads the outgoing
    // colour surface.
    if (surface == m_ActiveColor || surface == m_ActiveDepth)
    {
        CORVID_ERROR_AT(kSourceFile, __LINE__, "RenderTexture warning: Destroying active render texture. Switching to main context.");
        SetTarget(device, nullptr, nullptr, -1, framebuffer);
    }
    if (surface->renderbuffer != 0)
        gGL.DeleteRenderbuffers(1, &surface->renderbuffer);
    m_Surfaces.erase(surface);
    delete surface;
    // Clears the caller's handle through the reference; other copies of it are left dangling.
    handle = nullptr;
}

// The renderbuffer names died with the context. They are zeroed, not deleted, since the new
// context may give the same numbers to other objects. The surfaces themselves stay registered, and
// the onscreen framebuffer is looked up again at the next real target change.
void RenderTargetsGLES20::ForgetAfterContextLoss()
{
    for (GLES2RenderSurface* surface : m_Surfaces)
        surface->renderbuffer = 0;
    m_ActiveColor = nullptr;
    m_ActiveDepth = nullptr;
    m_ActiveFace = -1;
    m_DefaultFramebufferKnown = false;
}

// Returns false, without touching GL or the statistics, when colour, depth and face are already
// active. Rendering to surfaces takes both a colour and a depth surface; if either is null the
// onscreen framebuffer is bound.
bool RenderTargetsGLES20::SetTarget(GfxDevice& device, GLES2RenderSurface* color, GLES2RenderSurface* depth, int cubeFace, GLuint framebuffer)
{
    if (color == m_ActiveColor && depth == m_ActiveDepth && cubeFace == m_ActiveFace)
        return false;
    if (!m_DefaultFramebufferKnown)
    {
        m_DefaultFramebuffer = GetOnscreenFramebuffer();
        m_DefaultFramebufferKnown = true;
    }
    device.GetFrameStats().renderTargetChanges++;
    if (color != nullptr && depth != nullptr)
    {
        gGL.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        if (IsDepthRTFormat(color->format) || color->textureID == 0)
        {
            if (color->renderbuffer != 0)
                gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color->renderbuffer);
        }
        else
        {
            // A negative face means face 0. Face 2, for example, gives positive X + 2, which is
            // positive Y.
            const GLenum target = (color->flags & kSurfaceFlagCubemap) ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + (cubeFace < 0 ? 0 : cubeFace)) : GLenum(GL_TEXTURE_2D);
            gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, GLuint(color->textureID), 0);
        }
        if (depth->textureID != 0)
            gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, GLuint(depth->textureID), 0);
        else
            gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
    }
    else
    {
        // Attachments belong to the bound framebuffer, so they are removed before the onscreen one
        // is bound. When that one is already bound this is skipped, or its own attachments would
        // be stripped.
        if (GLuint(BoundFramebuffer()) != m_DefaultFramebuffer)
        {
            gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        gGL.BindFramebuffer(GL_FRAMEBUFFER, m_DefaultFramebuffer);
    }
    // What was drawn into a mip-mapped target reaches its smaller levels when it is left.
    GLES2RenderSurface* previous = m_ActiveColor;
    // A change of depth surface or face alone does not regenerate the levels. This must run before
    // m_ActiveColor is overwritten below.
    if (previous != nullptr && previous != color && (previous->flags & kSurfaceFlagMipMaps) && previous->textureID != 0)
    {
        device.SetTexture(0, previous->textureID, kTexDim2D);
        gGL.GenerateMipmap(GL_TEXTURE_2D);
    }
    m_ActiveColor = color;
    m_ActiveDepth = depth;
    m_ActiveFace = cubeFace;
    return true;
}

void RenderTargetsGLES20::Grab(GfxDevice& device, GLES2RenderSurface* color, GLES2RenderSurface* depth, int x, int y, int width, int height,
    GLuint framebuffer)
{
    if (color == nullptr)
        return;
    // Only the screen is multisampled: a grab while a render texture is bound copies from it.
    if (m_ActiveColor == nullptr && OnscreenNeedsMSAAResolve(framebuffer))
    {
        // Taken before the texture test below, because a full-screen resolve can also write to a
        // colour surface that has just a renderbuffer.
        GrabMultisampled(device, *color, depth, x, y, width, height, framebuffer);
        return;
    }
    if (color->textureID == 0)
        return;
    CopyIntoTexture(device, *color, x, y, width, height);
}

// Reads from whichever framebuffer is bound and writes from texel 0, 0 on. The texture must
// already have storage of at least width by height, as a sub-image copy allocates none.
void RenderTargetsGLES20::CopyIntoTexture(GfxDevice& device, const GLES2RenderSurface& color, int x, int y, int width, int height)
{
    device.SetTexture(0, color.textureID, kTexDim2D);
    gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gGL.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
}

void RenderTargetsGLES20::GrabMultisampled(GfxDevice& device, GLES2RenderSurface& color, GLES2RenderSurface* depth, int x, int y, int width,
    int height, GLuint framebuffer)
{
    const ScreenManager* screen = GetScreenManagerPtr();
    const int screenWidth = screen != nullptr ? screen->GetWidth() : 0;
    const int screenHeight = screen != nullptr ? screen->GetHeight() : 0;
    const GLuint depthTexture = depth != nullptr ? GLuint(depth->textureID) : 0;
    const GLuint depthRenderbuffer = depth != nullptr ? depth->renderbuffer : 0;
    // A grab of the whole screen resolves straight into the destination. On a 1280 by 720 screen,
    // 0, 0, 1280, 720 goes this way, while 0, 0, 640, 720 needs the detour below.
    if (x == 0 && y == 0 && width == screenWidth && height == screenHeight)
    {
        const GLuint colorTexture = IsDepthRTFormat(color.format) ? 0 : GLuint(color.textureID);
        OnscreenResolveMSAA(framebuffer, colorTexture, color.renderbuffer, depthTexture, depthRenderbuffer);
        return;
    }
    if (color.textureID == 0)
        return;

    // A part of the screen: resolve the whole of it into screen-sized stand-ins, then copy the part.
    RenderSurfaceHandle tempColor = CreateColorSurface(device, device.CreateTextureID(), screenWidth, screenHeight, 0, color.format);
    RenderSurfaceHandle tempDepth = CreateDepthSurface(device, 0, screenWidth, screenHeight, depth != nullptr ? depth->format : 0);
    GLES2RenderSurface* resolvedColor = static_cast<GLES2RenderSurface*>(tempColor);
    GLES2RenderSurface* resolvedDepth = static_cast<GLES2RenderSurface*>(tempDepth);
    if (resolvedColor != nullptr && resolvedDepth != nullptr
        && OnscreenResolveMSAA(framebuffer, GLuint(resolvedColor->textureID), resolvedColor->renderbuffer, 0, resolvedDepth->renderbuffer))
    {
        const GLint previousFramebuffer = BoundFramebuffer();
        GLES2RenderSurface* previousColor = m_ActiveColor;
        GLES2RenderSurface* previousDepth = m_ActiveDepth;
        const int previousFace = m_ActiveFace;
        // The copy reads the bound framebuffer, so the resolved surface has to become the target
        // first.
        SetTarget(device, resolvedColor, resolvedDepth, -1, framebuffer);
        CopyIntoTexture(device, color, x, y, width, height);
        SetTarget(device, previousColor, previousDepth, previousFace, framebuffer);
        // SetTarget returns to the framebuffer it has cached for the screen; this bind puts back
        // the one that was really bound before the copy.
        gGL.BindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    }
    DestroySurface(device, tempColor, framebuffer);
    DestroySurface(device, tempDepth, framebuffer);
}

int RenderTargetsGLES20::GetCurrentRenderTextureFormat() const
{
    if (m_ActiveColor != nullptr)
        return m_ActiveColor->format;
    // Stays GL_NONE when the query writes nothing, as with framebuffer 0 bound in ES 2.0, and the
    // format is then derived from the colour bits.
    GLint objectType = GL_NONE;
    gGL.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &objectType);
    if (objectType == GL_RENDERBUFFER)
    {
        GLint name = 0;
        gGL.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        GLint previous = 0;
        // The internal format can be queried only from a bound renderbuffer, so the caller's
        // binding is saved here and restored right after.
        gGL.GetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
        gGL.BindRenderbuffer(GL_RENDERBUFFER, GLuint(name));
        GLint internalFormat = 0;
        gGL.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &internalFormat);
        gGL.BindRenderbuffer(GL_RENDERBUFFER, GLuint(previous));
        const int format = RenderFormatOfRenderbuffer(internalFormat);
        // A negative result means no match for the internal format, and the colour bits decide
        // instead.
        if (format >= 0)
            return format;
    }
    return RenderFormatOfColorBits();
}

// The screen, with no active colour surface, counts as colour. A depth-format target does not,
// although it carries a colour renderbuffer.
bool RenderTargetsGLES20::IsActiveTargetColor() const
{
    return m_ActiveColor == nullptr || !IsDepthRTFormat(m_ActiveColor->format);
}
