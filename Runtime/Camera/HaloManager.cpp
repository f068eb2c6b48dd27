#include "Runtime/Camera/HaloManager.h"

namespace HaloManager
{
int AddHalo()
{
    return 0;
}

void UpdateHalo(int, const Vector3f&, const ColorRGBA32&, float, uint32_t)
{
}

void DeleteHalo(int)
{
}
}
