/*
 * Creates ES 1.1 render surfaces and points drawing at them through one shared framebuffer object,
 * whose attachments SetTarget swaps for each new target. The Create methods make that object on
 * first need and return null when the caps or the size rule the surface out. SetTarget records the
 * active surfaces, which DestroySurface, GetCurrentFormat and IsTargetColorWritable consult later.
 * The application's framebuffer is remembered at the first real target change, so it has to be
 * bound at that moment.
 */
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include <GLES/glext.h>
#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderFormatGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/GfxDevice/opengles/RenderSurfaceGLES";

GLuint CurrentFramebuffer()
{
    GLint framebuffer = 0;
    gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
    return GLuint(framebuffer);
}

// Errors pending from before are dropped so that a failing query is told apart.
GLuint BoundFramebuffer(GLuint fallback)
{
    while (gGL.GetError() != GL_NO_ERROR)
    {
    }
    GLint framebuffer = 0;
    gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
    // A failed query may leave the variable at 0, which is also a valid framebuffer name, so the
    // error flag decides.
    return gGL.GetError() == GL_NO_ERROR ? GLuint(framebuffer) : fallback;
}

// GL would refuse the storage and leave an incomplete framebuffer behind.
bool IsSizeSupported(const GfxDevice& device, int width, int height)
{
    return width > 0 && height > 0 && device.IsRenderTargetSizeSupported(width, height, 0, 0);
}

void GenerateMipmaps(GfxDevice& device, int textureID)
{
    // The GL call works on whatever texture is bound, hence the bind first; texture unit 0 keeps
    // this texture afterwards.
    device.SetTexture(0, textureID, kTexDim2D);
    if (gGLExt.GenerateMipmapOES != nullptr)
        gGLExt.GenerateMipmapOES(GL_TEXTURE_2D);
}
}

GLuint RenderTargetsGLES::GetFramebuffer()
{
    if (m_Framebuffer == 0 && GetGraphicsCaps().hasRenderToTexture && gGLExt.GenFramebuffersOES != nullptr)
        gGLExt.GenFramebuffersOES(1, &m_Framebuffer);
    return m_Framebuffer;
}

RenderSurfaceHandle RenderTargetsGLES::CreateColorSurface(GfxDevice& device, int textureID, int width, int height, int format, uint32_t flags)
{
    // Called for its side effect: m_Framebuffer is tested just below and would still be 0 before
    // the first surface.
    GetFramebuffer();
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasRenderToTexture || m_Framebuffer == 0 || format < 0 || format >= kRTFormatCount || !caps.supportsRenderTextureFormat[format]
        || !IsSizeSupported(device, width, height))
        return nullptr;
    RenderSurfaceGLES* surface = new RenderSurfaceGLES();
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->surfaceCount = 1;
    surface->format = format;
    surface->flags = flags;
    // A depth format gets no colour storage here, so the texture's parameters and image stay
    // untouched.
    if (IsDepthRTFormat(format))
        return surface;
    GLenum glFormat, type;
    GetColorTextureStorage(format, glFormat, type);
    device.SetTexture(0, textureID, kTexDim2D);
    // GL's default minifying filter reads mipmaps, and a texture with only level 0 would be
    // incomplete under it.
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The null pointer reserves level 0 without filling it, so its contents are undefined until
    // something is drawn or copied there.
    gGL.TexImage2D(GL_TEXTURE_2D, 0, GLint(glFormat), width, height, 0, glFormat, type, nullptr);
    if (flags & kFlagMipMaps)
        GenerateMipmaps(device, textureID);
    return surface;
}

RenderSurfaceHandle RenderTargetsGLES::CreateDepthSurface(GfxDevice& device, int textureID, int width, int height, int depthFormat)
{
    GetFramebuffer();
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasRenderToTexture || m_Framebuffer == 0 || textureID != 0 || !IsSizeSupported(device, width, height))
        return nullptr;
    RenderSurfaceGLES* surface = new RenderSurfaceGLES();
    surface->width = width;
    surface->height = height;
    surface->format = depthFormat;
    // Depth format 0 still returns a surface, but its renderbuffer stays 0, which SetTarget
    // attaches as no depth at all.
    if (depthFormat != 0)
    {
        // A 24-bit request quietly drops to 16 bits where the context lacks the larger format,
        // while surface->format keeps the requested 2.
        const GLenum storage = depthFormat == 2 && caps.gles11.hasDepth24 ? GL_DEPTH_COMPONENT24_OES : GL_DEPTH_COMPONENT16_OES;
        gGLExt.GenRenderbuffersOES(1, &surface->renderbuffer);
        gGLExt.BindRenderbufferOES(GL_RENDERBUFFER_OES, surface->renderbuffer);
        gGLExt.RenderbufferStorageOES(GL_RENDERBUFFER_OES, storage, width, height);
    }
    return surface;
}

void RenderTargetsGLES::DestroySurface(GfxDevice& device, RenderSurfaceHandle& handle)
{
    RenderSurfaceGLES* surface = static_cast<RenderSurfaceGLES*>(handle);
    if (surface == nullptr)
        return;
    if (surface->textureID != 0)
        device.DeleteTexture(surface->textureID);
    if (surface == m_ActiveColor || surface == m_ActiveDepth)
    {
        CORVID_ERROR_AT(kSourceFile, __LINE__, "RenderTexture warning: Destroying active render texture. Switching to main context.");
        // Has to come before the delete: SetTarget still reads the old colour surface, then
        // replaces both active pointers, which would otherwise dangle.
        SetTarget(device, nullptr, nullptr, -1);
    }
    if (surface->renderbuffer != 0)
        gGLExt.DeleteRenderbuffersOES(1, &surface->renderbuffer);
    delete surface;
    handle = nullptr;
}

bool RenderTargetsGLES::SetTarget(GfxDevice& device, RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int face)
{
    // The members start as null, null and -1, so asking for the application's framebuffer before
    // any other target ends here without a GL call.
    if (color == m_ActiveColor && depth == m_ActiveDepth && face == m_ActiveFace)
        return false;
    // Targets exist only where the framebuffer entry points do; without them the
    // application's framebuffer is all there is.
    if (gGLExt.BindFramebufferOES == nullptr)
        return false;
    if (!m_AppFramebufferKnown)
    {
        // Must be read before the first bind below, after which the query would return the
        // device's own framebuffer object.
        m_AppFramebuffer = BoundFramebuffer(0);
        m_AppFramebufferKnown = true;
    }
    device.GetFrameStats().renderTargetChanges++;
    if (color != nullptr && depth != nullptr)
    {
        gGLExt.BindFramebufferOES(GL_FRAMEBUFFER_OES, GetFramebuffer());
        if (color->textureID != 0)
            gGLExt.FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, GLuint(color->textureID), 0);
        else
            gGLExt.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, color->renderbuffer);
        // A renderbuffer of 0 detaches, so a surface without depth also clears the depth buffer
        // left by the previous target.
        gGLExt.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth->renderbuffer);
    }
    else
    {
        // The detaching calls act on whichever framebuffer is bound, so they are skipped when that
        // is the application's, which would lose its own buffers. A failed query returns the
        // fallback and skips them too.
        if (BoundFramebuffer(m_AppFramebuffer) != m_AppFramebuffer)
        {
            // Detached as the kind it was attached as.
            if (m_ActiveColor != nullptr && m_ActiveColor->textureID == 0)
                gGLExt.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, 0);
            else
                gGLExt.FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, 0, 0);
            gGLExt.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, 0);
        }
        gGLExt.BindFramebufferOES(GL_FRAMEBUFFER_OES, m_AppFramebuffer);
    }
    // What was drawn into a mip-mapped target reaches its smaller levels when it is left.
    RenderSurfaceGLES* previous = m_ActiveColor;
    // A change of only the depth surface or face keeps the same colour surface, so its smaller
    // levels are not rebuilt yet.
    if (previous != nullptr && previous != color && (previous->flags & kFlagMipMaps) && previous->textureID != 0)
        GenerateMipmaps(device, previous->textureID);
    m_ActiveColor = color;
    m_ActiveDepth = depth;
    m_ActiveFace = face;
    return true;
}

void RenderTargetsGLES::Grab(GfxDevice& device, RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int x, int y, int width, int height)
{
    if (color == nullptr)
        return;
    // For a depth format the resolve is handed texture 0, so that the surface's texture is not
    // taken for a colour target.
    const GLuint colorTexture = IsDepthRTFormat(color->format) ? 0 : GLuint(color->textureID);
    const GLuint depthRenderbuffer = depth != nullptr ? depth->renderbuffer : 0;
    // A true result means the resolve has already done the work, and the copy below is skipped.
    if (OnscreenResolveMSAA(GetFramebuffer(), colorTexture, color->renderbuffer, 0, depthRenderbuffer))
        return;
    if (color->textureID == 0)
        return;
    device.SetTexture(0, color->textureID, kTexDim2D);
    // x and y locate the rectangle in the framebuffer; in the texture it lands at 0, 0.
    gGL.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
}

int RenderTargetsGLES::GetCurrentFormat() const
{
    if (m_ActiveColor != nullptr)
        return m_ActiveColor->format;
    // The colour renderbuffer of the application's framebuffer, when it has one (a
    // renderbuffer merely bound may be a depth surface's).
    GLint objectType = GL_NONE;
    // Framebuffer 0 has no attachment objects to query, so objectType stays GL_NONE and the colour
    // bits decide at the end.
    if (gGLExt.GetFramebufferAttachmentParameterivOES != nullptr && gGLExt.GetRenderbufferParameterivOES != nullptr && CurrentFramebuffer() != 0)
        gGLExt.GetFramebufferAttachmentParameterivOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_OES, &objectType);
    if (objectType == GL_RENDERBUFFER_OES)
    {
        GLint name = 0, previous = 0, internalFormat = 0;
        gGLExt.GetFramebufferAttachmentParameterivOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_OES, &name);
        // Renderbuffer parameters can only be read from the bound one, so the earlier binding is
        // saved here and put back after the query.
        gGL.GetIntegerv(GL_RENDERBUFFER_BINDING_OES, &previous);
        gGLExt.BindRenderbufferOES(GL_RENDERBUFFER_OES, GLuint(name));
        gGLExt.GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_INTERNAL_FORMAT_OES, &internalFormat);
        gGLExt.BindRenderbufferOES(GL_RENDERBUFFER_OES, GLuint(previous));
        const int format = RenderFormatOfRenderbuffer(internalFormat);
        // An internal format without a render-texture counterpart comes back negative and is
        // reported as ARGB32.
        return format >= 0 ? format : kRTFormatARGB32;
    }
    return RenderFormatOfColorBits();
}

bool RenderTargetsGLES::IsTargetColorWritable() const
{
    // No active colour surface means the application's framebuffer, which counts as writable.
    return m_ActiveColor == nullptr || !IsDepthRTFormat(m_ActiveColor->format);
}
