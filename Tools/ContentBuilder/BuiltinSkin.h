#pragma once
#include <string>
#include <vector>
#include "Tools/ContentBuilder/BuiltinFont.h"

class MonoBehaviour;
class MonoManager;

// The script class and the name of the engine's default GUI skin among the built-in resources.
extern const char* const kBuiltinSkinScriptName;
extern const char* const kBuiltinSkinResourceName;

// Paints every "GameSkin/*.png" texture row and makes the default skin over them: the
// twenty styles, the built-in font and default settings, with the skin script row as its
// script. Null with the problem when a row it needs is missing.
MonoBehaviour* MakeBuiltinSkin(const std::vector<BuiltinResourceRow>& resources, MonoManager& monoManager, std::string& problem);
