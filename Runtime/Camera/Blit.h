#pragma once

class GfxDevice;
class RenderTexture;
class Texture;
namespace Corvid { class Material; }

// Draws the material over the whole of destination (null: the back buffer) with
// source as its "_MainTex": pass -1 runs every pass of the material's shader.
void Blit(Texture* source, RenderTexture* destination, Corvid::Material* material, int pass, bool setTarget);
// source into destination, unchanged.
void BlitCopy(Texture* source, RenderTexture* destination);
// A unit quad at depth 0.1 in immediate mode; flipY swaps the v range.
void DrawFullScreenQuad(GfxDevice& device, bool flipY, float uMax, float vMax);
// Binds texture; inside an image filter, the chain's destination keeps the
// source's depth so effects still test against the camera's depth.
void SetRenderTargetForFilter(RenderTexture* texture, int flags);
