#pragma once

class Font;

// This player has no glyph rasterizer: a dynamic font reports so when it wakes
// up and keeps only a blank texture, so its text lays out as empty quads.
void WakeUpDynamicFontWithoutRasterizer(Font& font);
