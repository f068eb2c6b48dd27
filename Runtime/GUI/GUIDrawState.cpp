/*
 * Holds the state that GUI draws share and creates the GUI materials on demand. Each material
 * getter keeps its own cached reference and leaves the choice between reusing and making to one
 * helper.
 */
#include "Runtime/GUI/GUIDrawState.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIClipStack.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"

namespace
{
const int kGUIObjectFlags = 13;

GUIDrawState s_DrawState;
}

Corvid::Material* ResolveGUIMaterial(PPtr<Corvid::Material>& cached, const char* shaderName)
{
    if (Corvid::Material* material = cached.Resolve())
        return material;
    // Reached only when the cache is empty or its material is gone, so the clip texture is
    // requested just before a new material needs it.
    InitializeClipTexture();
    Corvid::Material* material = Corvid::Material::NewForShader(GetBuiltinResource<Shader>(shaderName), kGUIObjectFlags);
    cached = PPtr<Corvid::Material>(material);
    return material;
}

GUIDrawState& GetGUIDrawState()
{
    return s_DrawState;
}

void SetGUIDefaultFont(Font* font)
{
    // Null is replaced here, so styles falling back to the default need no null convention of
    // their own.
    s_DrawState.defaultFont = PPtr<Font>(font != nullptr ? font : GetBuiltinFont());
}

Corvid::Material* GetGUIBlendMaterial()
{
    static PPtr<Corvid::Material> s_Material;
    return ResolveGUIMaterial(s_Material, "Internal-GUITextureClip.shader");
}

Corvid::Material* GetGUIBlitMaterial()
{
    static PPtr<Corvid::Material> s_Material;
    return ResolveGUIMaterial(s_Material, "Internal-GUITextureBlit.shader");
}

Corvid::Material* GetGUITextMaterial()
{
    static PPtr<Corvid::Material> s_Material;
    return ResolveGUIMaterial(s_Material, "Internal-GUITextureClipText.shader");
}
