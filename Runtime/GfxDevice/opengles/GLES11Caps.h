#pragma once

struct GraphicsCaps;

// Fills the caps from the current ES 1.1 context: the driver strings, the limits,
// the extension flags and the render-texture formats the context can draw into.
// A compressed format the extension list offers counts only when the context takes
// a one-block upload of it, and vertex array objects only when one can be made.
void InitGLES11Caps(GraphicsCaps& caps);
