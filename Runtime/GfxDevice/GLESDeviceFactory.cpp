/*
 * Maps API 1 to the ES 1.1 device and any other value to ES 2.0.
 */
#include "Runtime/GfxDevice/GLESDeviceFactory.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"

GfxDevice* CreateGLESDeviceForAPI(int glesAPI)
{
    return glesAPI == 1 ? CreateGLES11Device() : CreateGLES20Device();
}
