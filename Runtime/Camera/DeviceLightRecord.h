#pragma once
#include <cstdint>
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector4f.h"

enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3
};

// What a light hands the device for one fixed-function light, in world space.
struct DeviceLightRecord
{
    // Spot and point: the position with w 1; directional: the direction the light shines, w 0.
    Vector4f position;
    // Spot only; (1, 0, 0, 0) for the others.
    Vector4f spotDirection;
    ColorRGBAf color;
    float range;
    float quadAtten;
    // Degrees; -1 is no spot light.
    float spotAngle;
    int32_t type;
};
