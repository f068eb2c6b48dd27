#pragma once
#include <GLES2/gl2.h>
#include "Runtime/GfxDevice/opengles20/FixedFunctionStateGLES20.h"

class FixedFunctionProgramGLES20;

// The process-wide caches of generated programs: by whole key, and their shaders
// by the key's vertex and fragment parts, so that keys differing in one stage share
// the other stage's shader. A shader that failed to compile stays cached.
FixedFunctionProgramGLES20& GetFixedFunctionProgram(const FixedFunctionStateGLES20& state);
// Deletes every cached shader and program, while their context is current.
void ClearFixedFunctionProgramCaches();
// After a context loss: empties the caches without a GL call, since the old names
// may already stand for objects of the new context.
void ForgetFixedFunctionProgramCaches();
