#pragma once
#include "Runtime/GfxDevice/GfxDevice.h"

// A device that does nothing at all: for benchmarks of the frame around the drawing,
// and for the content builder, whose components prepare their drawing state when made
// (a GUI texture's material and clip texture) without anything of it being written.
class QuietGfxDevice : public GfxDevice
{
public:
    void InvalidateState() override {}
    void BeginFrame() override {}
    void EndFrame() override {}
    void PresentFrame() override {}
    bool IsValidState() override { return true; }
    void FinishRendering() override {}
};

inline GfxDevice* MakeQuietGfxDevice(int)
{
    return new QuietGfxDevice();
}
