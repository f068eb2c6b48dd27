#pragma once

// The engine's core bring-up and tear-down, in two stages around the graphics
// device. Each initialisation returns true.
bool InitializeEngine();
// Only the first call does work.
bool InitializeEngineGraphics();
void CleanupEngine();
// Every object, in the order that keeps references valid: scene objects first,
// then assets, then the managers from the last slot down, player settings last.
void DestroyAllObjects();
