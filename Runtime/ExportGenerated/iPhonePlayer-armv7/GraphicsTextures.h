#pragma once

// Textures made and sized from scripts, material properties and the player's inert gizmos.
void RegisterGizmosBindings();
void RegisterMaterialBindings();
void RegisterRenderTextureBindings();
void RegisterTexture2DBindings();
