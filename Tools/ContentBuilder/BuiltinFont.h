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

// A glyph-list font over the rendered glyphs, drawn from the texture holding their image.
bool FillBuiltinFont(const RasterizedFont& rendered, Font& font, Texture2D& texture);

// Among the built-in resource objects, renders the font rows' content when a
// font row is there; false with the problem.
bool MakeBuiltinFontResources(const std::vector<NamedObject*>& resources, std::string& problem);
