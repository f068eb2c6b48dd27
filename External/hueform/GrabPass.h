#pragma once
#include <cstdint>

// Grab passes copy the current camera's view into temporary render textures that
// later passes sample; named grabs happen once per camera and name.
bool IsGrabPassSupported();
// grabTextureName -1 is the unnamed "_GrabTexture", grabbed every time.
void ApplyGrabPass(int32_t grabTextureName);
// At the end of each camera's rendering: every grab texture goes back to the pool.
void ReleaseGrabTextures();
// When everything is unloaded (the pool was emptied first): forget them unreleased.
void ForgetGrabTextures();
