#pragma once

// Makes the quality settings set the textures' anisotropic filtering and mipmap
// limit. Needs no device, so start-up installs it before the quality settings are
// loaded and woken.
void InstallTextureQualityTargets();
