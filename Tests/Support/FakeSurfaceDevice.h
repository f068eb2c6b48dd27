/*
 * Lets render-target code run without a GPU by tracking surfaces as heap records. Creation stores
 * the arguments, binding remembers the handles, and destruction unbinds before freeing. The
 * overrides here do not write to the trace themselves; tests read the public fields instead.
 */
#pragma once
#include <array>
#include <vector>
#include "Tests/Support/RecordingGfxDevice.h"

// The format field holds a colour or a depth format, depending on which create call made the
// record.
struct FakeSurface : RenderSurfaceBase
{
    int textureID;
    int width;
    int height;
    int format;
    uint32_t flags;
};

// Makes surfaces as plain records and keeps the bound pair, the viewports set
// and the grab rectangles.
class FakeSurfaceDevice : public RecordingGfxDevice
{
public:
    explicit FakeSurfaceDevice(std::vector<std::string>& trace) : RecordingGfxDevice(trace) { m_UsesOpenGLTextureCoords = true; }

    RenderSurfaceHandle CreateRenderColorSurface(int textureID, int width, int height, int format, uint32_t flags) override
    {
        // The empty braces initialise the base part; the values after them follow the field order
        // of FakeSurface.
        return new FakeSurface{{}, textureID, width, height, format, flags};
    }
    RenderSurfaceHandle CreateRenderDepthSurface(int textureID, int width, int height, int depthFormat, uint32_t flags) override
    {
        return new FakeSurface{{}, textureID, width, height, depthFormat, flags};
    }
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override
    {
        // Unbinds first, so the active getters never return a freed surface.
        if (surface == activeColor)
            activeColor = nullptr;
        if (surface == activeDepth)
            activeDepth = nullptr;
        delete static_cast<FakeSurface*>(surface);
        surface = nullptr;
    }
    void SetRenderTarget(int colorCount, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int cubeFace) override
    {
        // Only the first colour surface is kept, so the array needs at least one entry even when
        // that entry is null.
        activeColor = colors[0];
        activeDepth = depth;
    }
    RenderSurfaceHandle GetActiveRenderColorSurface() override { return activeColor; }
    RenderSurfaceHandle GetActiveRenderDepthSurface() override { return activeDepth; }
    void SetViewport(int x, int y, int width, int height) override { viewports.push_back({x, y, width, height}); }
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) override
    {
        grabs.push_back({x, y, width, height});
    }

    // Bound handles are not owned: surfaces are freed by DestroyRenderSurface, not with the
    // device.
    RenderSurfaceHandle activeColor = nullptr;
    RenderSurfaceHandle activeDepth = nullptr;
    std::vector<std::array<int, 4>> viewports;
    std::vector<std::array<int, 4>> grabs;
};
