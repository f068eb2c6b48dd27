// A render texture's stored settings from any bytes: reading, waking, estimating,
// creating, binding, grabbing and releasing on a device that makes plain surface
// records never faults, whatever the sizes and formats.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/FakeSurfaceDevice.h"
#include "FuzzMemoryBlocks.h"

namespace
{
// Registers RenderTexture, installs a fake surface device and turns on the capability flags once
// per process. Each input then makes one texture of its own, takes it through its life and
// destroys it, so only the device and the registry carry over.
void SetUpRenderTextureFuzzing()
{
    static bool done = [] {
        SetLogPreFilterCallback([](std::string& message, std::string&, std::string&, int, std::string&, int&, int, int) { message.clear(); });
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(RenderTexture::kClassID, &RenderTexture::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
        // Static, because the device built on it is never deleted and outlives this initialiser.
        static std::vector<std::string> trace;
        SetGfxDevice(new FakeSurfaceDevice(trace));
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderToTexture = true;
        caps.hasCubemaps = true;
        caps.hasRenderToCubemap = true;
        caps.npotSupport = 1;
        caps.maxRenderTextureSize = 64;
        return true;
    }();
    (void)done;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpRenderTextureFuzzing();
    // There is no selector byte: the whole input is the texture's data, and an empty input is an
    // empty read.
    FuzzMemoryBlocks blocks(data, size);
    MemoryCacherReadBlocks source(blocks.Addresses(), size, kSerializedFileMemoryBlockSize);
    RenderTexture* texture = static_cast<RenderTexture*>(CreateObjectOfClass(kClassIDRenderTexture, kInstanceIDNone, kMemTexture, kCreationModeNormal));
    texture->ResetToDefaults();
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(source, 0, size);
    texture->TransferRead(transfer);
    transfer.GetCachedReader().EndRead();
    // This first estimate sees the fields as read, before WakeUp has run; the second sees them
    // afterwards.
    texture->EstimateMemoryUsage();
    texture->WakeUp(kWakeUpLoadedOnMainThread);
    texture->EstimateMemoryUsage();
    RenderTexture::BindAsRenderTarget(texture, -1, 0);
    // -3 is below zero and 1000 is far above the size limit of 64, so the grab asks for pixels
    // that no texture within the limit has.
    texture->GrabPixels(-3, 5, 1000, 7);
    // Null replaces the texture as the target, so it is not still bound when Release and the
    // destruction follow.
    RenderTexture::BindAsRenderTarget(nullptr, -1, 0);
    texture->Release();
    DestroyAndFreeObject(texture);
    return 0;
}
