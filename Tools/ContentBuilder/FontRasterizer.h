#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Filters/Misc/Font.h"

// A face rendered at one pixel size: the glyphs packed into one power-of-two
// single-channel image, each glyph's record, the pair kerning and the line metrics.
struct RasterizedFont
{
    int pixelSize = 0;
    // Pixels above the baseline to the line's top, and the distance between baselines.
    float ascender = 0.0F;
    float lineHeight = 0.0F;
    int textureWidth = 0;
    int textureHeight = 0;
    // Coverage, bottom row first as textures store it.
    std::vector<uint8_t> alpha;
    // By character code; quads hang below the pen at the line's top, y up.
    std::vector<CharacterInfo> glyphs;
    // Sorted as the font searches them.
    std::vector<Font::KerningPair> kerning;
};

// Renders the characters 32 to 126 and 160 to 255 of the face file, with the
// pair kerning among 32 to 126. The same face and size give the same result.
bool RasterizeFont(const std::string& facePath, int pixelSize, RasterizedFont& font, std::string& problem);
