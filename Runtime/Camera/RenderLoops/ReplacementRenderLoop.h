#pragma once
#include <string>
#include "Runtime/Camera/Camera.h"

class Shader;

// Draws every material of the visible renderers with a subshader of shader: the
// one whose tag value matches what the material's own shader gives the tag, or
// the first with an empty tag. Materials without a match are not drawn.
void RenderWithReplacement(VisibleNodes& visible, Shader* shader, const std::string& tag);
