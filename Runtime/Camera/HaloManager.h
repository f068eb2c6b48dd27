#pragma once
#include <cstdint>
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector3f.h"

// Where lights keep their halos. Handle 0 is none; no halos are drawn yet, so every
// request for one answers 0 and lights retry on their next update.
namespace HaloManager
{
int AddHalo();
void UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layerMask);
void DeleteHalo(int handle);
}
