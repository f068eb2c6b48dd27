#pragma once
#include <cstdint>
#include <string>

// Writes 8-bit RGBA pixels as a PNG file (created or replaced); rows are given
// bottom first, as GL reads them back. False on failure.
bool PlatformWritePNG(const std::string& path, int width, int height, const uint8_t* rgbaBottomFirst);
