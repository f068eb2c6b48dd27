#include "Runtime/Math/ColorSpace.h"

static int s_ActiveColorSpace = kGammaColorSpace;

int GetActiveColorSpace()
{
    return s_ActiveColorSpace;
}

void SetActiveColorSpace(int colorSpace)
{
    s_ActiveColorSpace = colorSpace;
}
