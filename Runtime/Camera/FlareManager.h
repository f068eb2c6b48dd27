#pragma once
#include <cstdint>
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector3f.h"

class Object;

// Where lights keep their lens flares. Handle -1 is none; no flares are drawn yet,
// so every request for one answers -1.
namespace FlareManager
{
int AddFlare();
void UpdateFlare(int handle, Object* flare, const Vector3f& positionOrDirection, bool directional, float brightness, const ColorRGBAf& color, uint32_t layerMask, uint32_t ignoreLayers);
void DeleteFlare(int handle);
}
