#pragma once
#include <GLES/gl.h>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"

// A render texture's colour or depth buffer on ES 1.1: a texture (ID 0: none) or a
// renderbuffer from the OES framebuffer extension. Colour surfaces carry a
// render-texture format and flags, depth surfaces a depth format (0 none, 1 16-bit,
// 2 24-bit where the context has it).
struct RenderSurfaceGLES : RenderSurfaceBase
{
    int textureID = 0;
    int width = 0;
    int height = 0;
    // 1 for colour surfaces, 0 for depth surfaces.
    int surfaceCount = 0;
    GLuint renderbuffer = 0;
    int format = 0;
    uint32_t flags = 0;
};

// The ES 1.1 device's render targets: the surfaces it makes, the ones bound to its
// framebuffer object and the application's framebuffer that stands for the screen.
class RenderTargetsGLES
{
public:
    enum
    {
        kFlagCubemap = 1,
        kFlagMipMaps = 2,
        kFlagSRGB = 4
    };

    RenderSurfaceHandle CreateColorSurface(GfxDevice& device, int textureID, int width, int height, int format, uint32_t flags);
    // Null with a texture ID: the context has no depth textures.
    RenderSurfaceHandle CreateDepthSurface(GfxDevice& device, int textureID, int width, int height, int depthFormat);
    // Destroying the active target returns drawing to the application's framebuffer.
    void DestroySurface(GfxDevice& device, RenderSurfaceHandle& surface);
    // Null surfaces select the application's framebuffer. False when the target stays as it was.
    bool SetTarget(GfxDevice& device, RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int face);
    // A rectangle of the bound framebuffer into level 0 of the colour surface's texture,
    // unless the shell resolves its multisampled buffers into the target instead.
    void Grab(GfxDevice& device, RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int x, int y, int width, int height);

    RenderSurfaceGLES* GetActiveColor() const { return m_ActiveColor; }
    RenderSurfaceGLES* GetActiveDepth() const { return m_ActiveDepth; }
    // The active colour surface's format, else that of the application's colour buffer.
    int GetCurrentFormat() const;
    // False while the active colour surface holds only depth.
    bool IsTargetColorWritable() const;
    // The device's framebuffer object, made on first use when the caps allow render textures.
    GLuint GetFramebuffer();

private:
    RenderSurfaceGLES* m_ActiveColor = nullptr;
    RenderSurfaceGLES* m_ActiveDepth = nullptr;
    int m_ActiveFace = -1;
    // Read the first time a target is set.
    bool m_AppFramebufferKnown = false;
    GLuint m_AppFramebuffer = 0;
    GLuint m_Framebuffer = 0;
};
