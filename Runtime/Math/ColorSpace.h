#pragma once

// The process-wide colour space; graphics start-up sets it once from the player settings.
enum ColorSpace
{
    kGammaColorSpace = 0,
    kLinearColorSpace = 1
};

int GetActiveColorSpace();
void SetActiveColorSpace(int colorSpace);
