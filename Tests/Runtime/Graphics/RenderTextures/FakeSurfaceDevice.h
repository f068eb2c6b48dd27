/*
 * Lets render texture code run without a graphics driver. FakeSurfaceDevice answers surface
 * creation with heap records of the requested values, remembers which pair is bound, and logs
 * viewports and grab rectangles for tests to inspect. RenderTextureTest installs one such device
 * per test along with a fixed set of capabilities, and takes both away again after destroying the
 * render textures.
 */
#pragma once
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Tests/Support/RecordingGfxDevice.h"

struct FakeSurface : RenderSurfaceBase
{
    int textureID;
    int width;
    int height;
    // Holds the depth format when the record was made by CreateRenderDepthSurface.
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
        // The record belongs to whoever holds the handle until it goes through
        // DestroyRenderSurface.
        return new FakeSurface{{}, textureID, width, height, format, flags};
    }
    RenderSurfaceHandle CreateRenderDepthSurface(int textureID, int width, int height, int depthFormat, uint32_t flags) override
    {
        return new FakeSurface{{}, textureID, width, height, depthFormat, flags};
    }
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override
    {
        // Unbinds the surface before it is deleted, so the getters can't return a dangling
        // pointer.
        if (surface == activeColor)
            activeColor = nullptr;
        if (surface == activeDepth)
            activeDepth = nullptr;
        // The cast is unchecked, so the handle must come from one of the two create methods above.
        delete static_cast<FakeSurface*>(surface);
        surface = nullptr;
    }
    void SetRenderTarget(int colorCount, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int cubeFace) override
    {
        // Reads the first colour whatever the count is, so the array needs at least one entry.
        // Further colours and the cube face are not kept.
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

    RenderSurfaceHandle activeColor = nullptr;
    RenderSurfaceHandle activeDepth = nullptr;
    std::vector<std::array<int, 4>> viewports;
    std::vector<std::array<int, 4>> grabs;
};

// A fresh device and ES 2.0-like caps per test; render textures made are destroyed after.
class RenderTextureTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The class limit and the render texture's callbacks must be in place before the registry
        // is initialized from them.
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(RenderTexture::kClassID, &RenderTexture::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
    }
    RenderTextureTest() : device(trace) {}
    void SetUp() override
    {
        ResetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderToTexture = true;
        caps.hasCubemaps = true;
        caps.hasRenderToCubemap = true;
        caps.npotSupport = 1;
        caps.maxRenderTextureSize = 2048;
        for (int format = 0; format < kRTFormatCount; ++format)
            caps.supportsRenderTextureFormat[format] = format == 0 || format == 4 || format == 5 || format == 6;
        // Installed last, once the capabilities are complete.
        SetGfxDevice(&device);
    }
    void TearDown() override
    {
        // Collects the pointers first, so that destroying objects doesn't disturb the search. This
        // has to come before the device is taken away, as a texture may still hold surfaces to
        // release through it.
        std::vector<Object*> objects;
        FindAllDerivedObjectPointers(kClassIDRenderTexture, &objects, false);
        for (Object* object : objects)
            DestroyAndFreeObject(object);
        SetGfxDevice(nullptr);
        ResetGraphicsCaps();
    }

    RenderTexture* Make(int width, int height)
    {
        // Gives a texture with defaults and a size, without creating its surfaces here. The caller
        // need not destroy it: TearDown finds it through the object registry.
        RenderTexture* texture = static_cast<RenderTexture*>(CreateObjectOfClass(kClassIDRenderTexture, kInstanceIDNone, kMemTexture, kCreationModeNormal));
        texture->ResetToDefaults();
        texture->SetWidth(width);
        texture->SetHeight(height);
        return texture;
    }

    // Must stay declared before the device, which is constructed with a reference to it and
    // destroyed first.
    std::vector<std::string> trace;
    FakeSurfaceDevice device;
};
