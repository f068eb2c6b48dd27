#pragma once

#include <GLES2/gl2.h>

struct GraphicsCaps;

// The driver's integer, or the fallback when it does not answer.
int GetGLIntegerOr(GLenum name, int fallback);

// Driver strings into the caps (missing ones read "<unknown>"), printed with the
// extension list, and the video memory estimated from the physical memory.
void LogGLDriverInfo(GraphicsCaps& caps);
// From the physical memory in MB: the larger of what lies below the next power of
// two (at most a quarter of it) and a sixteenth of the memory.
int EstimateVideoMemoryMB(int physicalMB);
