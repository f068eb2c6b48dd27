#pragma once
#include <cstdint>
#include <functional>

class Cubemap;
class Texture2D;
class Texture3D;
struct Vector3f;

// The textures no data file provides: plain colours, the neutral bump, grey ramps,
// the lightmap placeholders, the light fall-off curve, a soft circle and the
// random-rotation pattern. Made once, bound to the device's built-in texture
// environments and kept for the whole run.
void InitializeBuiltinTextures();

Texture2D* GetBuiltinWhiteTexture();
Texture2D* GetBuiltinSoftCircleTexture();
Texture2D* GetBuiltinFalloffTexture();
int GetBuiltinBlackTextureID();

// The texture an environment draws when nothing is assigned to it and its default
// does not resolve: the grey fallback of the dimension (0-5). 0 before the
// built-in textures exist and for dimensions the device cannot sample.
int GetDefaultTextureIDForDimension(int dimension);

// Fills get each pixel's address and its coordinates; rows in order.
typedef std::function<void(uint8_t* pixel, int x, int y, int width, int height)> BuiltinFill2D;
typedef std::function<void(uint8_t* voxel, int x, int y, int z, int width, int height, int depth)> BuiltinFill3D;
// The direction from the cube's centre through the texel.
typedef std::function<void(uint8_t* texel, const Vector3f& direction)> BuiltinFillCube;

Texture2D* CreateBuiltinTexture2D(int width, int height, int format, const BuiltinFill2D& fill, bool mipMaps);
Texture3D* CreateBuiltinTexture3D(int width, int height, int depth, int format, const BuiltinFill3D& fill);
Cubemap* CreateBuiltinCubemap(int size, int format, const BuiltinFillCube& fill);
