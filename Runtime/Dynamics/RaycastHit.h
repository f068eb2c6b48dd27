#pragma once
#include <cstdint>
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"

namespace Corvid
{
class Component;
}

// A ray's hit as scripts receive it: the fields in the script struct's order, the
// collider of the hit shape last.
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    uint32_t faceID;
    float distance;
    Vector2f uv;
    Corvid::Component* collider;
};
