#include "Tools/ContentBuilder/BuiltinFont.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Tools/ContentBuilder/FontRasterizer.h"

const char* const kBuiltinFontFacePath = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
const int kBuiltinFontPixelSize = 16;
const char* const kBuiltinFontResourceName = "Arial.ttf";

namespace
{
const int kClampWrapMode = 1;

template<class T>
T* FindFontRow(const std::vector<NamedObject*>& resources)
{
    for (NamedObject* object : resources)
        if (object->GetClassID() == T::kClassID && strcmp(object->GetName(), kBuiltinFontResourceName) == 0)
            return static_cast<T*>(object);
    return nullptr;
}
}

bool FillBuiltinFont(const RasterizedFont& rendered, Font& font, Texture2D& texture)
{
    if (!texture.InitTexture(rendered.textureWidth, rendered.textureHeight, kTexFormatAlpha8, 0, 1))
        return false;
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

bool MakeBuiltinFontResources(const std::vector<NamedObject*>& resources, std::string& problem)
{
    Font* font = FindFontRow<Font>(resources);
    if (font == nullptr)
        return true;
    Texture2D* texture = FindFontRow<Texture2D>(resources);
    if (texture == nullptr)
    {
        problem = std::string("the built-in font needs a Texture2D row named ") + kBuiltinFontResourceName;
        return false;
    }
    RasterizedFont rendered;
    if (!RasterizeFont(kBuiltinFontFacePath, kBuiltinFontPixelSize, rendered, problem))
    {
        problem = std::string(kBuiltinFontFacePath) + " " + problem;
        return false;
    }
    if (!FillBuiltinFont(rendered, *font, *texture))
    {
        problem = "the built-in font's texture cannot be made";
        return false;
    }
    return true;
}
