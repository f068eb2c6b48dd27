#include "Runtime/Camera/FlareManager.h"

namespace FlareManager
{
int AddFlare()
{
    return -1;
}

void UpdateFlare(int, Object*, const Vector3f&, bool, float, const ColorRGBAf&, uint32_t, uint32_t)
{
}

void DeleteFlare(int)
{
}
}
