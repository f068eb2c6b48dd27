#pragma once

struct ShadowCullData;

// Bracket the render loops of one camera: the level's lights are culled against
// the camera's volume before, and the result dropped after.
void StartLightCulling(const ShadowCullData& cullData, bool deferredPath);
void EndLightCulling();
