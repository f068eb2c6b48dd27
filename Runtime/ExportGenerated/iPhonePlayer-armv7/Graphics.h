#pragma once

// Camera, mesh and renderer bindings; their reports name this binding file.
extern const char* const kGraphicsBindingsSource;

void RegisterCameraBindings();
void RegisterMeshBindings();
