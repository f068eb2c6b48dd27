/*
 * Describes a sphere by centre and radius; default construction leaves both unset.
 */
#pragma once
#include "Runtime/Math/Vector3f.h"

struct Sphere
{
    Vector3f center;
    float radius;
};
