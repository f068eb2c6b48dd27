#pragma once
#include <cstdint>

class GfxDevice;
class ImageReference;

// The ES 2.0 device's texture uploads and pixel read-backs. Formats the GPU
// cannot take are converted or decoded on the way; a level that can be neither
// goes up zero-filled. The device binds the texture on unit 0 through `device`.
void UploadTexture2DGLES2(GfxDevice& device, int textureID, int dimension, const uint8_t* data, int width, int height, int format, int mipCount, int skipMipLevels);
void UploadTextureSubData2DGLES2(GfxDevice& device, int textureID, const uint8_t* data, int mipLevel, int x, int y, int width, int height, int format);
void UploadTextureCubeGLES2(GfxDevice& device, int textureID, const uint8_t* data, int faceDataSize, int size, int format, int mipCount);
// A rectangle of the bound framebuffer into the image at (destX, destY); false
// for image formats other than Alpha8, RGB24, RGBA32 and ARGB32.
bool ReadbackImageGLES2(ImageReference& image, int x, int y, int width, int height, int destX, int destY);
