#pragma once
#include <string>
#include <vector>

class Font;
class NamedObject;
class Texture2D;
struct RasterizedFont;

// The engine's built-in font: the sans face the content builder renders it from
// and the name its resource rows share.
extern const char* const kBuiltinFontFacePath;
extern const int kBuiltinFontPixelSize;
extern const char* const kBuiltinFontResourceName;
extern const char* const kBuiltinFontShaderName;

// A glyph-list font over the rendered glyphs, drawn from the texture holding their image.
bool FillBuiltinFont(const RasterizedFont& rendered, Font& font, Texture2D& texture);

// One row of the built-in resources: its file name and its object.
struct BuiltinResourceRow
{
    std::string name;
    NamedObject* object;
};

// When the rows hold the font, renders it into the font and texture rows and
// makes the material row draw its texture with the text shader row; false with the problem.
bool MakeBuiltinFontResources(const std::vector<BuiltinResourceRow>& resources, std::string& problem);
