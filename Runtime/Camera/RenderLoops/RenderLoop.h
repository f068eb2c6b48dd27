#pragma once
#include "Runtime/Camera/Camera.h"

class RenderLoopContext;
namespace Corvid { class Material; }

// Sorts the camera's visible renderers into its opaque and transparent queues
// and draws them with the loop of the rendering path: opaque queue, sky, opaque
// image effects, transparent queue.
void RunRenderLoop(RenderLoopContext& context, int renderingPath, VisibleNodes& visible, bool skipQueueCallbacks);

// The renderer's material of the slot, or the default material when it is empty or gone.
Corvid::Material* GetRenderMaterial(const BaseRenderer& renderer, int slot);

// Set while a loop draws its own passes; a device may then skip re-applying a
// texture-combiner set identical to the last one.
void SetRenderLoopStateCaching(bool enabled);
bool IsRenderLoopStateCaching();

// The current quality level's soft-vegetation flag; false without quality settings.
bool GetQualitySoftVegetation();
