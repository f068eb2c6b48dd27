#pragma once

// The texture an environment draws when nothing is assigned to it and its default
// does not resolve: the built-in default texture of the dimension. 0 while the
// built-in textures are not made.
int GetDefaultTextureIDForDimension(int dimension);
