#pragma once
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/GraphicsTextures.h"
#include "Runtime/Mono/MonoIncludes.h"

#include <cstddef>

// Camera, mesh and renderer bindings; their reports name this binding file.
extern const char* const kGraphicsBindingsSource;

void RegisterCameraBindings();
void RegisterMeshBindings();
void RegisterMeshFilterBindings();
void RegisterRendererBindings();

// Where the runtime lays out the fields of the managed mesh combine element: its
// mesh reference is pointer-sized, so no fixed stride fits every platform.
// Offsets are -1 for a field the class lacks.
struct ManagedCombineEntryLayout
{
    size_t elementSize;
    int mesh;
    int subMeshIndex;
    int transform;
};
ManagedCombineEntryLayout GetManagedCombineEntryLayout(MonoClass* entryClass);
