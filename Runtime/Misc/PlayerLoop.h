#pragma once

// One frame of the engine, in a fixed order every subsystem relies on. Presenting
// is deferred: the frame drawn by one call reaches the screen at the start of the
// next. Main thread only; a call from inside a frame is refused.
bool PlayerLoop();
// The shell's per-frame entry: nothing while paused; after a frame that asked to
// quit, the player shuts down and the process ends with status 0.
void PlayerRunFrame();
// Before PlayerRunFrame each frame: ages the touches, nothing while paused.
void PlayerUpdateInput();
// Draws the current frame again without presenting it.
void RedrawFrameWithoutPresent();
// Incremented once per frame; the glyph cache stamps glyph use with it.
int GetPlayerFrameCount();
