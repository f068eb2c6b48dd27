#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include "Tools/ContentBuilder/BuiltinFont.h"

class MonoBehaviour;
class MonoManager;

// The script class and the name of the engine's default GUI skin among the built-in resources.
extern const char* const kBuiltinSkinScriptName;
extern const char* const kBuiltinSkinResourceName;

// The skin's textures are this many texels square; BuiltinSkinTexel gives texel (x, y)
// of the one of that name as RGBA.
enum { kBuiltinSkinTextureSize = 8 };
std::array<uint8_t, 4> BuiltinSkinTexel(const std::string& name, int x, int y);

// Paints every "GameSkin/*.png" texture row and makes the default skin over them: the
// twenty styles, the built-in font and default settings, with the skin script row as its
// script. Null with the problem when a row it needs is missing.
MonoBehaviour* MakeBuiltinSkin(const std::vector<BuiltinResourceRow>& resources, MonoManager& monoManager, std::string& problem);
