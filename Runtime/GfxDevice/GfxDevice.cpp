#include "Runtime/GfxDevice/GfxDevice.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{
GfxDevice* s_Device = nullptr;
GfxDeviceFactory* s_DeviceFactory = nullptr;
int s_ActiveColorSpace = 0;
}

void GfxDevice::ResetFrameStats()
{
    FrameDrawStats cleared;
    cleared.screenWidth = m_Stats.screenWidth;
    cleared.screenHeight = m_Stats.screenHeight;
    cleared.screenSamples = m_Stats.screenSamples;
    cleared.screenBytes = m_Stats.screenBytes;
    cleared.renderTextureBytes = m_Stats.renderTextureBytes;
    cleared.frameStartTime = m_Stats.frameStartTime;
    cleared.frameTime = m_Stats.frameTime;
    cleared.timingActive = m_Stats.timingActive;
    m_Stats = cleared;
}

void GfxDevice::BeginFrameStats()
{
    m_Stats.timingActive = true;
    m_Stats.frameStartTime = GetTimeSinceStartup();
}

void GfxDevice::EndFrameStats()
{
    m_Stats.timingActive = false;
    m_Stats.frameTime += float(GetTimeSinceStartup() - m_Stats.frameStartTime);
}

void SetGfxDeviceFactory(GfxDeviceFactory* factory)
{
    s_DeviceFactory = factory;
}

GfxDevice* CreateGLESDevice(int glesAPI)
{
    return s_DeviceFactory != nullptr ? s_DeviceFactory(glesAPI) : nullptr;
}

GfxDevice& GetGfxDevice()
{
    return *s_Device;
}

GfxDevice* GetGfxDevicePtr()
{
    return s_Device;
}

void SetGfxDevice(GfxDevice* device)
{
    s_Device = device;
}

bool InitializeGfxDevice()
{
    GfxDevice* device = CreatePlatformGfxDevice();
    SetGfxDevice(device);
    if (device == nullptr)
        return false;
    // No device of this build renders in linear colour space yet.
    const bool deviceSupportsLinear = false;
    s_ActiveColorSpace = GetPlayerSettings().GetDesiredColorSpace(deviceSupportsLinear);
    return true;
}

int GetActiveColorSpace()
{
    return s_ActiveColorSpace;
}
