#include "Runtime/Graphics/BuiltinTextures.h"

// The built-in textures are made with the device's texture uploads; until then no
// default texture exists.
int GetDefaultTextureIDForDimension(int dimension)
{
    return 0;
}
