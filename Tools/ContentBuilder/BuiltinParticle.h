#pragma once
#include <string>
#include <vector>
#include "Tools/ContentBuilder/BuiltinFont.h"

class Texture2D;

extern const char* const kBuiltinParticleTextureName;
extern const char* const kBuiltinParticleMaterialName;
extern const char* const kBuiltinParticleShaderName;

// A soft round spot: white, its alpha falling smoothly from the centre to 0 at the rim.
bool FillBuiltinParticleTexture(Texture2D& texture);

// When the rows hold the particle texture, draws it and makes the particle material
// row blend it with the particle shader row; false with the problem.
bool MakeBuiltinParticleResources(const std::vector<BuiltinResourceRow>& resources, std::string& problem);
