#include "Runtime/GfxDevice/GLFunctions.h"

GLFunctionTable gGL;
