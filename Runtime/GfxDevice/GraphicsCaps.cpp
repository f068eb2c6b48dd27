/*
 * Holds the one global caps record; its constructor marks texture formats 0 to 12 and
 * render-texture formats 7 and 9 as supported, and a reset overwrites it in place.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
GraphicsCaps s_GraphicsCaps;
}

GraphicsCaps::GraphicsCaps()
{
    for (int format = 0; format < kTexFormatCount; ++format)
        supportsTextureFormat[format] = format <= 12;
    for (int format = 0; format < kRTFormatCount; ++format)
        supportsRenderTextureFormat[format] = format == 7 || format == 9;
}

GraphicsCaps& GetGraphicsCaps()
{
    return s_GraphicsCaps;
}

void ResetGraphicsCaps()
{
    s_GraphicsCaps = GraphicsCaps();
}
