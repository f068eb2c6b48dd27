#pragma once
#include <GLES2/gl2.h>
#include <cstdint>
#include <unordered_set>
#include "Runtime/GfxDevice/GfxDevice.h"

// A render texture's colour or depth buffer on ES 2.0: a texture (ID 0: none) or a
// renderbuffer. Colour surfaces carry a render-texture format and flags, depth
// surfaces a depth format (0 none, 1 16-bit, 2 24-bit with stencil where possible).
struct GLES2RenderSurface : RenderSurfaceBase
{
    int textureID = 0;
    int width = 0;
    int height = 0;
    uint8_t isColor = 0;
    GLuint renderbuffer = 0;
    int format = 0;
    uint32_t flags = 0;
};

enum
{
    kSurfaceFlagCubemap = 1,
    kSurfaceFlagMipMaps = 2
};

// The ES 2.0 device's render targets: the surfaces it makes, the ones bound to its
// render-texture framebuffer and the framebuffer that stands for the screen.
class RenderTargetsGLES20
{
public:
    RenderSurfaceHandle CreateColorSurface(GfxDevice& device, int textureID, int width, int height, uint32_t flags, int format);
    RenderSurfaceHandle CreateDepthSurface(GfxDevice& device, int textureID, int width, int height, int depthFormat);
    // Destroying the active target returns drawing to the screen.
    void DestroySurface(GfxDevice& device, RenderSurfaceHandle& surface, GLuint framebuffer);
    // After a context loss: the surfaces' renderbuffer names and the bound targets died
    // with the old context, and the screen may have another framebuffer now. The
    // surfaces stay until their render textures release them, which deletes no dead name.
    void ForgetAfterContextLoss();
    // Null surfaces select the screen. False when the target stays as it was.
    bool SetTarget(GfxDevice& device, GLES2RenderSurface* color, GLES2RenderSurface* depth, int cubeFace, GLuint framebuffer);
    // A rectangle of the bound framebuffer into level 0 of the colour surface's texture;
    // a multisampled screen is resolved first, through the device's framebuffer.
    void Grab(GfxDevice& device, GLES2RenderSurface* color, GLES2RenderSurface* depth, int x, int y, int width, int height, GLuint framebuffer);

    GLES2RenderSurface* GetActiveColor() const { return m_ActiveColor; }
    GLES2RenderSurface* GetActiveDepth() const { return m_ActiveDepth; }
    // The active colour surface's format, else that of the bound framebuffer's colour buffer.
    int GetCurrentRenderTextureFormat() const;
    bool IsActiveTargetColor() const;

private:
    void CopyIntoTexture(GfxDevice& device, const GLES2RenderSurface& color, int x, int y, int width, int height);
    void GrabMultisampled(GfxDevice& device, GLES2RenderSurface& color, GLES2RenderSurface* depth, int x, int y, int width, int height, GLuint framebuffer);

    GLES2RenderSurface* m_ActiveColor = nullptr;
    GLES2RenderSurface* m_ActiveDepth = nullptr;
    int m_ActiveFace = -1;
    // Every surface made and not yet destroyed.
    std::unordered_set<GLES2RenderSurface*> m_Surfaces;
    // The screen's framebuffer, read the first time a target is set.
    bool m_DefaultFramebufferKnown = false;
    GLuint m_DefaultFramebuffer = 0;
};
