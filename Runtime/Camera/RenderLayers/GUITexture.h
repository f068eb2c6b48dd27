#pragma once
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Rectf.h"

class Texture;
namespace Corvid { class Material; }
namespace Hueform { class PropertySheet; }

// Each component clamped to 0..1, scaled to 255 and rounded.
ColorRGBA32 ConvertToColorRGBA32(const ColorRGBAf& color);

// Made once from the built-in "Internal-GUITexture.shader" (the error shader when it is
// missing) and kept for the run.
Corvid::Material* GetGUITextureMaterial();

// Sets the sheet's "_MainTex" and, where the sheet has one, its scale and offset: the
// texture's UV scale, narrowed to the used part of a non-power-of-two texture stored larger.
void SetGUITextureMainTex(Hueform::PropertySheet& sheet, Texture& texture);

// Draws a textured rectangle in GUI pixel space (origin top left, y down) with the
// caller's matrices: edges rounded to whole pixels; with any border non-zero the texture's
// edges keep their pixel widths and only the middle stretches. A null material draws with
// the GUI texture material.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder, int topBorder,
    int bottomBorder, ColorRGBA32 color, Corvid::Material* material);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder, ColorRGBA32 color,
    Corvid::Material* material);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Corvid::Material* material);
