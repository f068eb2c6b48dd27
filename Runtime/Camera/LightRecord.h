#pragma once
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector3f.h"

enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2
};

// What the render loop hands the device for one vertex light, in world space.
struct LightRecord
{
    Vector3f position;
    Vector3f spotDirection;
    ColorRGBAf color;
    float quadAtten;
    // Degrees; 0 or less is no spot light.
    float spotAngle;
    int32_t type;
};
