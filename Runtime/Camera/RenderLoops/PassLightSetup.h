#pragma once
#include "Runtime/Camera/LightManager.h"

class Light;

// What a pass reads of an object's lights, put where its shader or the
// fixed-function pipeline finds them: built-in vectors and matrices, the global
// keywords, "_LightTexture0" and the device's light slots.

// The nine coefficients as the shaders evaluate them: corvid_SHAr..corvid_SHC.
void SetSHConstants(const float sh[kSHFloatCount]);
// No device lights and no SH.
void SetupAlwaysPass();
// At most as many as the device has; the rest of its lights are switched off.
void SetupVertexPassLights(int count, Light* const* lights);
void SetupForwardBasePass(const ForwardLightsBlock& block);
void SetupForwardAddPass(Light& light, float fade);
