#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"

// One vertex of a text quad: position, then the first texture coordinates.
struct TextVertex
{
    Vector3f position;
    Vector2f uv;
};

// Lays a string out as one textured quad per character: lines split at
// newlines, aligned inside the block, the block placed against an anchor point,
// tabs moved to tab stops, pair kerning applied and, on request, positions
// rounded to whole units. x grows to the right, y upwards; the pen starts at the
// block's top-left corner. A short-lived value on the main thread.
class TextQuadLayout
{
public:
    // 16-bit indices reach 65535: at most this many characters get quads.
    static constexpr int kMaxGeneratedCharacters = 16384;

    struct LineWidth
    {
        float width;
        // Just after the line's newline, or length + 1 at the end of the text.
        int next;
    };

    struct Output
    {
        int vertexCount;
        int indexCount;
        AABB bounds;
    };

    // Every field at its default; the user sets tabSize and the font before use.
    TextQuadLayout();

    // A malformed UTF-8 text leaves no characters.
    void SetText(const std::string& utf8);
    // None stands for the built-in font.
    void SetFont(Font* font) { this->font = PPtr<Font>(font); }
    // The font, or the built-in one when there is none; null when that is missing too.
    Font* GetFont() const;
    bool PrepareGlyphs();

    LineWidth GetLineWidth(int start) const;
    float GetLineHeight() const;
    float NextTabStop(float x) const;
    // Prepares the glyphs and measures the block as Generate places it.
    AABB GetBounds();
    // Room for 4 vertices and 6 indices per character; space, tab and newline
    // take vertices but no indices. Writes nothing into the buffers without a font.
    Output Generate(TextVertex* vertices, uint16_t* indices);

    float depth = 0.0F;
    // 0 left, 1 centre, 2 right; other values behave as left.
    int16_t alignment = 0;
    // 0 to 8: upper, middle, lower rows of left, centre, right; others behave as 0.
    int16_t anchor = 0;
    float scale = 1.0F;
    float lineSpacing = 0.0F;
    // In layout units; 0 or below makes tabs act as spaces.
    float tabSize;
    bool pixelCorrect = false;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    std::vector<uint16_t> text;
    PPtr<Font> font;

private:
    // The widths of the first lines are kept for their alignment; later lines are measured again.
    static constexpr int kKeptLineWidths = 64;
    struct Block
    {
        float lineWidths[kKeptLineWidths];
        int lineCount = 0;
        float maxWidth = 0.0F;
        float lineHeight = 0.0F;
        float xOffset = 0.0F;
        float yOffset = 0.0F;
    };
    LineWidth MeasureLine(const Font& font, int start) const;
    float LineHeightOf(const Font& font) const;
    Block MeasureBlock(const Font& font) const;
    AABB BoundsOf(const Block& block) const;
};
