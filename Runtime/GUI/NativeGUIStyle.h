#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"

class Font;
class Texture;
class TextMeshGenerator2;
struct UTF16String;

// The background image and text colour of one interaction state.
struct GUIStateAppearance
{
    PPtr<Texture> background;
    ColorRGBAf textColor = ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F);
};

struct GUIEdgeOffsets
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    // Inset by the edges.
    Rectf Remove(const Rectf& r) const { return Rectf(r.x + float(left), r.y + float(top), r.width - float(left + right), r.height - float(top + bottom)); }
    // Outset by the edges.
    Rectf Add(const Rectf& r) const { return Rectf(r.x - float(left), r.y - float(top), r.width + float(left + right), r.height + float(top + bottom)); }
};

// How a GUI control looks: a look per interaction state, the edges of its background
// and content, its font and how its text and image are placed. A script-side style
// owns one and copies its values in; all drawing and measuring happens here. Positions
// are in the current clip's local pixels.
struct NativeGUIStyle
{
    GUIStateAppearance normal, hover, active, focused, onNormal, onHover, onActive, onFocused;
    // Unstretched edges of the background image.
    GUIEdgeOffsets border;
    // For the script side's layout only.
    GUIEdgeOffsets margin;
    // Inset of the content.
    GUIEdgeOffsets padding;
    // Outset of the background.
    GUIEdgeOffsets overflow;
    // None: the default font.
    PPtr<Font> font;
    // 0 upper left to 8 lower right, row by row.
    int32_t alignment = 0;
    bool wordWrap = false;
    // Non-zero: content is cut at the content rectangle.
    int32_t clipping = 0;
    // 0 image left of the text, 1 above it, 2 image only, 3 text only.
    int32_t imagePosition = 0;
    Vector2f contentOffset = Vector2f(0.0F, 0.0F);
    Vector2f clipOffset = Vector2f(0.0F, 0.0F);
    // 0: not fixed.
    float fixedWidth = 0.0F;
    float fixedHeight = 0.0F;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;

    // The look of the state; a state without a background image never lends its text colour.
    const GUIStateAppearance& SelectState(bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const;

    void Draw(const Rectf& position, const UTF16String& text, Texture* image, bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const;
    // Text is drawn over the selection (or the composition underline and the cursor).
    void DrawWithTextSelection(const Rectf& position, const UTF16String& text, Texture* image, bool isHover, bool isActive, bool on, bool hasKeyboardFocus,
        bool drawSelectionAsComposition, int firstSelected, int lastSelected, const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const;
    void DrawCursor(const Rectf& position, const UTF16String& text, Texture* image, int index, const ColorRGBAf& cursorColor) const;
    Vector2f GetCursorPixelPosition(const Rectf& position, const UTF16String& text, Texture* image, int index) const;
    int GetCursorStringIndex(const Rectf& position, const UTF16String& text, Texture* image, const Vector2f& point) const;
    Vector2f CalcSize(const UTF16String& text, Texture* image) const;
    // The font's line spacing at the style's size, not snapped.
    float GetLineHeight() const;

    // The style's font, else the default font, else the built-in one; null (logged) without any.
    Font* ResolveFont() const;
    // The cached text mesh of the content; null without text to lay out or without a font.
    TextMeshGenerator2* ContentGenerator(const Rectf& position, const UTF16String& text, Texture* image) const;

private:
    // The text's extents and the image's pixel size as the image position uses them.
    TextMeshGenerator2* MeasureContent(const Rectf& r, const UTF16String& text, Texture* image, Vector2f& textSize, Vector2f& imageSize) const;
    void DrawBackground(const Rectf& r, const GUIStateAppearance& state) const;
    void DrawContent(const Rectf& r, const UTF16String& text, Texture* image, const GUIStateAppearance& state) const;
    void DrawText(const Rectf& rect, TextMeshGenerator2& generator, const ColorRGBAf& color) const;
    void DrawSelection(const Rectf& r, const UTF16String& text, Texture* image, int first, int last, const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const;
    void DrawComposition(const Rectf& r, const UTF16String& text, Texture* image, int first, int last, const GUIStateAppearance& state) const;
    // Clips to the content rectangle for selections; false when the style does not clip.
    bool PushSelectionClip(Rectf& content, Rectf& saved) const;
    float LineSpacing() const;
};
