#pragma once
#include "Kits/Imaging/PixelLayout.h"

namespace Imaging
{
enum BlitMode
{
    // Copies the overlapping top-left rectangle, converting the layout.
    kBlitCopy = 0,
    // Resamples the whole source onto the whole destination (bilinear) when the
    // sizes differ; copies when they match.
    kBlitScale = 2
};

// Copies `src` into `dest`; false (with an error) for float layouts, which
// this player does not convert.
bool Blit(const Surface& dest, const Surface& src, int mode);
}
