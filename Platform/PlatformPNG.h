#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Encodes 8-bit rows of 3 (RGB) or 4 (RGBA) channels as a PNG into `out`,
// the top row first. `compressionLevel` 0-9, or -1 for the library's default.
// False on failure.
bool PlatformEncodePNG(int width, int height, int channels, const uint8_t* const* topFirstRows, int compressionLevel, std::vector<uint8_t>& out);

// Writes 8-bit RGBA pixels as a PNG file (created or replaced); rows are given
// bottom first, as GL reads them back. False on failure.
bool PlatformWritePNG(const std::string& path, int width, int height, const uint8_t* rgbaBottomFirst);
