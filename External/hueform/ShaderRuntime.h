#pragma once
#include "External/hueform/FastPropertyName.h"

class TexEnv;
namespace Hueform { class PropertySheet; }

// The shared state every shader and material reads: the global property sheet,
// the default texture environment of each dimension and the global maximum LOD.
// Only the first call does work.
void InitShaderRuntime();
// Releases that state, then forgets the property names, tags and keywords.
void CleanupShaderRuntime();

namespace Hueform
{
// Null before InitShaderRuntime and after the cleanup.
PropertySheet* GetGlobalProperties();
// Environment i has dimension and declared dimension i (0 none to 5 any).
TexEnv* GetDefaultTexEnv(int dimension);
int GetGlobalMaximumShaderLOD();
void SetGlobalMaximumShaderLOD(int lod);
}

// The device's environment of a built-in texture name; null for any other name.
TexEnv* GetBuiltinTexEnv(FastPropertyName name);
