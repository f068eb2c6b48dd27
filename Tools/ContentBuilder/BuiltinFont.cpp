/*
 * Renders the built-in font while content is built and connects the resource rows that use it.
 * MakeBuiltinFontResources looks the rows up, has the face rasterized, lets FillBuiltinFont copy
 * the result into the font and texture objects, and then points the material at that texture.
 * Font, texture and material rows share one name and are told apart by class. Without a font row
 * there is nothing to do, and that counts as success.
 */
#include "Tools/ContentBuilder/BuiltinFont.h"
#include <algorithm>
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/ContentBuilder/FontRasterizer.h"

const char* const kBuiltinFontFacePath = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
const int kBuiltinFontPixelSize = 16;
const char* const kBuiltinFontResourceName = "Arial.ttf";
const char* const kBuiltinFontShaderName = "Font.shader";

namespace
{
const int kClampWrapMode = 1;

// Returns the first row that matches, or null. The class ID must equal T's own, so a row of a
// derived class is not found; that equality is also what makes the cast valid.
template<class T>
T* FindRow(const std::vector<BuiltinResourceRow>& resources, const char* name)
{
    for (const BuiltinResourceRow& row : resources)
        if (row.object->GetClassID() == T::kClassID && row.name == name)
            return static_cast<T*>(row.object);
    return nullptr;
}
}

bool FillBuiltinFont(const RasterizedFont& rendered, Font& font, Texture2D& texture)
{
    if (!texture.InitTexture(rendered.textureWidth, rendered.textureHeight, kTexFormatAlpha8, 0, 1))
        return false;
    // The texture has to be initialised first, as that sets up the pixel storage written here. The
    // copy takes the whole of alpha, which must therefore not exceed width times height at one
    // byte per pixel.
    std::copy(rendered.alpha.begin(), rendered.alpha.end(), texture.GetRawImageData());
    texture.GetSettings().m_WrapMode = kClampWrapMode;

    font.m_GridFont = false;
    font.m_ConvertCase = 0;
    font.m_AsciiStartOffset = 0;
    font.m_Kerning = 1.0F;
    font.m_LineSpacing = rendered.lineHeight;
    font.m_FontSize = rendered.pixelSize;
    font.m_Ascent = rendered.ascender;
    font.m_CharacterRects = rendered.glyphs;
    font.m_KerningValues = rendered.kerning;
    font.m_Texture = PPtr<Texture>(&texture);
    return true;
}

bool MakeBuiltinFontResources(const std::vector<BuiltinResourceRow>& resources, std::string& problem)
{
    Font* font = FindRow<Font>(resources, kBuiltinFontResourceName);
    if (font == nullptr)
        return true;
    Texture2D* texture = FindRow<Texture2D>(resources, kBuiltinFontResourceName);
    if (texture == nullptr)
    {
        problem = std::string("the built-in font needs a Texture2D row named ") + kBuiltinFontResourceName;
        return false;
    }
    RasterizedFont rendered;
    if (!RasterizeFont(kBuiltinFontFacePath, kBuiltinFontPixelSize, rendered, problem))
    {
        // RasterizeFont has left its own reason in problem; the face path is put in front of it.
        problem = std::string(kBuiltinFontFacePath) + " " + problem;
        return false;
    }
    if (!FillBuiltinFont(rendered, *font, *texture))
    {
        problem = "the built-in font's texture cannot be made";
        return false;
    }
    // The material row is optional, but once present it needs the shader row. By this point the
    // font and texture are already filled, and they stay so if the shader is missing.
    if (Corvid::Material* material = FindRow<Corvid::Material>(resources, kBuiltinFontResourceName))
    {
        Shader* shader = FindRow<Shader>(resources, kBuiltinFontShaderName);
        if (shader == nullptr)
        {
            problem = std::string("the built-in font's material needs the shader row ") + kBuiltinFontShaderName;
            return false;
        }
        // Saved values only: the builder has no device to build the runtime sheet on.
        material->SetShader(shader);
        material->GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex")].m_Texture = PPtr<Texture>(texture);
        material->GetSavedProperties().m_Colors[FastPropertyName("_Color")] = ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F);
        // Set only when there is a material row; otherwise the font's default material is left as
        // it was.
        font->m_DefaultMaterial = PPtr<Corvid::Material>(material);
    }
    return true;
}
