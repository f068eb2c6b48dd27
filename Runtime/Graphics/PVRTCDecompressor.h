#pragma once
#include <cstdint>

// Decodes formats the device cannot sample into 4-byte R, G, B, A pixels,
// row by row. Only the PVRTC formats (30-33) decode; any other format returns
// false and leaves `dest` untouched. `dest` holds width x height x 4 bytes.
bool DecompressNativeTextureFormat(int format, int width, int height, const uint8_t* src, uint8_t* dest);

// Width and height are powers of two; `src` holds the whole block grid
// (at least 2 x 2 blocks).
void DecompressPVRTC(const uint8_t* src, int width, int height, bool twoBitMode, uint8_t* dest);
