#pragma once
#include <string>

// ES 2.0 has no fixed-function fog: a fog variant of a GLSL program is its text
// with a fog factor computed after gl_Position and mixed into the output colour.
// Mode 1 linear, 2 exponential, 3 squared exponential. False when the texts do
// not have the expected shape; both texts may then be partly edited.
bool PatchGLSLFog(std::string& vertexText, std::string& fragmentText, int fogMode);

// Whether an active uniform is an array: size above 1, or a name ending in "[0]"
// (reported through endsWithIndex; names of at least 4 characters).
bool IsUniformArray(const char* name, int nameLength, int arraySize, bool& endsWithIndex);
