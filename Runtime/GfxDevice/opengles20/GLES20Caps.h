#pragma once

struct GraphicsCaps;

// Fills the caps from the current ES 2.0 context, before the device exists.
void InitGLES20Caps(GraphicsCaps& caps);
// The GPU-family and device-model workarounds, from the caps' renderer string and
// the device generation.
void SetGLES20Workarounds(GraphicsCaps& caps, int deviceGeneration);
