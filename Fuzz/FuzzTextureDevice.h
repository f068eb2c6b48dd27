#pragma once
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/RecordingGfxDevice.h"

// Textures on the recording device with the log silenced; the device's records
// start empty for each input. The first call registers the texture classes and
// those of registerClasses, which the registry must know before it is set up.
inline RecordingGfxDevice& SetUpTextureFuzzing(void (*registerClasses)() = nullptr)
{
    static std::vector<std::string> trace;
    static RecordingGfxDevice* device = [registerClasses] {
        SetLogPreFilterCallback([](std::string& message, std::string&, std::string&, int, std::string&, int&, int, int) { message.clear(); });
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(Texture2D::kClassID, &Texture2D::RegisterClass, nullptr, nullptr);
        if (registerClasses != nullptr)
            registerClasses();
        InitializeClassRegistry();
        RecordingGfxDevice* made = new RecordingGfxDevice(trace);
        SetGfxDevice(made);
        return made;
    }();
    trace.clear();
    device->uploads.clear();
    device->textureCalls.clear();
    return *device;
}
