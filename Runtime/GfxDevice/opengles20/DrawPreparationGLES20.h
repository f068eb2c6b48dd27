#pragma once
#include "Runtime/GfxDevice/opengles20/DeviceStateGLES20.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionStateGLES20.h"

// The fixed-function key of the device state; fog modes -1 and 0 give no fog.
FixedFunctionStateGLES20 BuildFixedFunctionKeyGLES20(const DeviceStateGLES20& state, int fogMode);
