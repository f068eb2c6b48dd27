/*
 * Gives render texture tests a fake graphics device, known capabilities and a class registry that
 * can create render textures. The registry is filled once per suite, while capabilities and device
 * are set for each test and undone after it. Textures from Make need no cleanup by the test, since
 * TearDown finds them through the object registry.
 */
#pragma once
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Tests/Support/FakeSurfaceDevice.h"

// A fresh device and ES 2.0-like caps per test; render textures made are destroyed after.
class RenderTextureTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(RenderTexture::kClassID, &RenderTexture::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(RenderManager::kClassID, &RenderManager::RegisterClass, nullptr, nullptr);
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
        // Formats 0, 4, 5 and 6 are supported; a test that needs a refusal can pick another, such
        // as 2.
        for (int format = 0; format < kRTFormatCount; ++format)
            caps.supportsRenderTextureFormat[format] = format == 0 || format == 4 || format == 5 || format == 6;
        SetGfxDevice(&device);
    }
    void TearDown() override
    {
        // The pointers are gathered first and destroyed afterwards, while the device is still set
        // for releasing their surfaces.
        std::vector<Object*> objects;
        FindAllDerivedObjectPointers(kClassIDRenderTexture, &objects, false);
        for (Object* object : objects)
            DestroyAndFreeObject(object);
        SetGfxDevice(nullptr);
        ResetGraphicsCaps();
    }

    RenderTexture* Make(int width, int height)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(CreateObjectOfClass(kClassIDRenderTexture, kInstanceIDNone, kMemTexture, kCreationModeNormal));
        texture->ResetToDefaults();
        texture->SetWidth(width);
        texture->SetHeight(height);
        return texture;
    }

    // Declared before the device, whose constructor takes it: members are initialised in order of
    // declaration.
    std::vector<std::string> trace;
    FakeSurfaceDevice device;
};
