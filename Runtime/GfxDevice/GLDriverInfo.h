#pragma once

struct GraphicsCaps;

// Driver strings into the caps (missing ones read "<unknown>"), printed with the
// extension list, and the video memory estimated from the physical memory.
void LogGLDriverInfo(GraphicsCaps& caps);
// From the physical memory in MB: the larger of what lies below the next power of
// two (at most a quarter of it) and a sixteenth of the memory.
int EstimateVideoMemoryMB(int physicalMB);
