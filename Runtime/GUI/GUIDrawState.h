#pragma once
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/ColorRGBAf.h"

class Font;
namespace Corvid { class Material; }

// What every GUI draw of the process shares: the three tints the script side pushes
// whenever it changes one, the enabled flag (a disabled GUI draws at half alpha) and
// the default font of styles without a font of their own.
struct GUIDrawState
{
    ColorRGBAf color = ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F);
    ColorRGBAf backgroundColor = ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F);
    ColorRGBAf contentColor = ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F);
    bool enabled = true;
    PPtr<Font> defaultFont;
};

GUIDrawState& GetGUIDrawState();
// None selects the built-in font.
void SetGUIDefaultFont(Font* font);

// Made on first use from the built-in GUI shaders and kept for the run; making any of
// them also makes the clip texture. Backgrounds, images, cursors and selections draw
// with the blend material, text with the text material; the blit material is handed
// to scripts.
Corvid::Material* GetGUIBlendMaterial();
Corvid::Material* GetGUIBlitMaterial();
Corvid::Material* GetGUITextMaterial();
// The material of the cached reference, made from the built-in shader when it does not
// resolve (after it was destroyed with its shader, say), with the clip texture.
Corvid::Material* ResolveGUIMaterial(PPtr<Corvid::Material>& cached, const char* shaderName);
