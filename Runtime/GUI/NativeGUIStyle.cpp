/*
 * Draws and measures GUI controls. The flags for pointer, press, toggle and focus select a look,
 * whose background is drawn first; text and image are then laid out in the padded rectangle on
 * top. Drawing, measuring, cursor and selection all obtain their text layout through one generator
 * lookup, so that they agree on where characters lie. Tints, the enabled flag and the fallback
 * font come from the shared draw state. Clipping works by narrowing a clip rectangle shared by all
 * GUI drawing, so each method that narrows it puts the old one back.
 */
#include "Runtime/GUI/NativeGUIStyle.h"
#include <algorithm>
#include <cmath>
#include "External/hueform/FastPropertyName.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIClipStack.h"
#include "Runtime/GUI/GUIDrawState.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/MathUtilities.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/GUI/NativeGUIStyle";
const float kTabSize = 16.0F;

float Snap(float value)
{
    // Halves go up on either side of zero: 2.5 becomes 3 and -2.5 becomes -2.
    return std::floor(value + 0.5F);
}

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// A disabled GUI draws everything at half alpha.
ColorRGBAf Dimmed(ColorRGBAf color)
{
    if (!GetGUIDrawState().enabled)
        color.a *= 0.5F;
    return color;
}

bool HasBackground(const GUIStateAppearance& state)
{
    return state.background.Resolve() != nullptr;
}

Rectf WithFixedSize(const NativeGUIStyle& style, Rectf r)
{
    // A fixed size of 0 means the dimension is free. The position is never changed.
    if (style.fixedWidth != 0.0F)
        r.width = style.fixedWidth;
    if (style.fixedHeight != 0.0F)
        r.height = style.fixedHeight;
    return r;
}

// Text and image beside (0) or above (1) each other, the image (2) or the text (3) alone.
Vector2f ContentSize(int imagePosition, float tw, float th, float iw, float ih)
{
    // For a text of 40 x 12 and an image of 16 x 16, beside gives 56 x 16 and above gives 40 x 28.
    // An unknown value gives no size.
    switch (imagePosition)
    {
    case 0: return Vector2f(iw + tw, std::max(th, ih));
    case 1: return Vector2f(std::max(tw, iw), th + ih);
    case 2: return Vector2f(iw, ih);
    case 3: return Vector2f(tw, th);
    default: return Vector2f(0.0F, 0.0F);
    }
}

void DrawSolid(const Rectf& rect, const ColorRGBAf& color)
{
    DrawGUITexture(rect, GetBuiltinWhiteTexture(), ConvertToColorRGBA32(color), GetGUIBlendMaterial());
}
}

const GUIStateAppearance& NativeGUIStyle::SelectState(bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const
{
    // Later tests override earlier ones: hover, then focus, then press, then disabled. A look
    // without a background image cannot win, so an incomplete style falls back towards normal.
    // When on is set but onHover has no image, for example, a hovered control shows onNormal, or
    // normal if that has no image either.
    const GUIStateAppearance& hoverLook = on ? onHover : hover;
    const GUIStateAppearance& focusedLook = on ? onFocused : focused;
    const GUIStateAppearance& activeLook = on ? onActive : active;
    const bool enabled = GetGUIDrawState().enabled;
    const GUIStateAppearance* state = nullptr;
    if (isHover && HasBackground(hoverLook))
        state = &hoverLook;
    if (hasKeyboardFocus)
    {
        // Without a focused image the hover image stands for focus, pointer or not.
        if (HasBackground(focusedLook))
            state = &focusedLook;
        else if (HasBackground(hoverLook))
            state = &hoverLook;
    }
    // A press shows only while the pointer is still over the control.
    if (isActive && isHover && HasBackground(activeLook))
        state = &activeLook;
    if (!enabled)
        state = &normal;
    // Also replaces the normal look that the disabled case has just chosen, so a disabled control
    // still shows that it is on.
    if (on && (state == nullptr || !HasBackground(*state) || !enabled))
        state = &onNormal;
    return state != nullptr && HasBackground(*state) ? *state : normal;
}

Font* NativeGUIStyle::ResolveFont() const
{
    // The style's own font comes first, then the shared default, then the built-in one. Null is
    // returned only after logging, and callers have to cope with it.
    if (Font* own = font.Resolve())
        return own;
    if (Font* fallback = GetGUIDrawState().defaultFont.Resolve())
        return fallback;
    if (Font* builtin = GetBuiltinFont())
        return builtin;
    ReportLogMessage("Couldn't load default font or font material!", 0, kSourceFile, __LINE__, kLogModeError, 0);
    return nullptr;
}

float NativeGUIStyle::LineSpacing() const
{
    Font* resolved = ResolveFont();
    // Without a font lines have height 0.
    return resolved != nullptr ? resolved->GetLineSpacing(fontSize) : 0.0F;
}

float NativeGUIStyle::GetLineHeight() const
{
    return LineSpacing();
}

TextMeshGenerator2* NativeGUIStyle::ContentGenerator(const Rectf& r, const UTF16String& text, Texture* image) const
{
    Font* resolved = ResolveFont();
    if (resolved == nullptr)
        return nullptr;
    // Without word wrap the rectangle and the image do not matter: the wrap width is passed as 0.
    if (!wordWrap)
        return TextMeshGenerator2::Get(text, resolved, alignment, 0.0F, kTabSize, fontSize, fontStyle);
    // A wrapping style that shows the image alone has no text to lay out, so callers must expect
    // null here as well as for a missing font.
    if (imagePosition == 2)
        return nullptr;
    const Rectf content = padding.Remove(r);
    float wrapWidth = content.width;
    if (imagePosition == 0 && image != nullptr)
    {
        const float imageWidth = float(image->GetDataWidth());
        const float imageHeight = float(image->GetDataHeight());
        // The image takes its share of the line first. With content of 100 x 20 and an image of 40
        // x 40 the fit is min(2.5, 0.5) = 0.5, the image needs 20 and the text wraps at 80. The
        // clamp keeps a small image from being enlarged.
        const float fit = Clamp01(std::min(content.width / imageWidth, content.height / imageHeight));
        wrapWidth -= Snap(fit * imageWidth);
    }
    const bool ownFont = font.Resolve() != nullptr;
    return TextMeshGenerator2::Get(text, resolved, alignment, wrapWidth, kTabSize, ownFont ? fontSize : 0, ownFont ? fontStyle : 0);
}

TextMeshGenerator2* NativeGUIStyle::MeasureContent(const Rectf& r, const UTF16String& text, Texture* image, Vector2f& textSize, Vector2f& imageSize) const
{
    TextMeshGenerator2* generator = nullptr;
    // Both sizes start at zero, so a part that is absent or not shown takes no room in the layout.
    // The generator stays null when there is no text to draw.
    textSize = imageSize = Vector2f(0.0F, 0.0F);
    if (imagePosition != 2 && text.length > 0)
    {
        generator = ContentGenerator(r, text, image);
        if (generator != nullptr)
            textSize = Vector2f(generator->GetExtents().width, generator->GetExtents().height);
    }
    // This is the image's full size; shrinking it to the control is left to DrawContent.
    if (image != nullptr && imagePosition != 3)
        imageSize = Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight()));
    return generator;
}

void NativeGUIStyle::Draw(const Rectf& position, const UTF16String& text, Texture* image, bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const
{
    const Rectf r = WithFixedSize(*this, position);
    // Snapped by the edges, so neighbours share them.
    const float x0 = Snap(r.x), y0 = Snap(r.y);
    // With x = 0.4 and width 10.2 the edges 0.4 and 10.6 become 0 and 11, and a neighbour starting
    // at 10.6 also starts at 11.
    const Rectf snapped(x0, y0, Snap(r.x + r.width) - x0, Snap(r.y + r.height) - y0);
    const GUIStateAppearance& state = SelectState(isHover, isActive, on, hasKeyboardFocus);
    DrawBackground(snapped, state);
    DrawContent(snapped, text, image, state);
}

void NativeGUIStyle::DrawWithTextSelection(const Rectf& position, const UTF16String& text, Texture* image, bool isHover, bool isActive, bool on,
    bool hasKeyboardFocus, bool drawSelectionAsComposition, int firstSelected, int lastSelected, const ColorRGBAf& cursorColor,
    const ColorRGBAf& selectionColor) const
{
    const Rectf fixed = WithFixedSize(*this, position);
    const Rectf r(Snap(fixed.x), Snap(fixed.y), Snap(fixed.width), Snap(fixed.height));
    const GUIStateAppearance& state = SelectState(isHover, isActive, on, hasKeyboardFocus);
    DrawBackground(r, state);
    // Drawn between background and content, so the text lies over the selection. Without keyboard
    // focus neither selection nor cursor appears.
    if (hasKeyboardFocus)
    {
        if (drawSelectionAsComposition)
        {
            DrawComposition(r, text, image, firstSelected, lastSelected, state);
            // Equal ends make DrawSelection draw just the cursor, at the end of the underlined
            // composition.
            DrawSelection(r, text, image, lastSelected, lastSelected, cursorColor, selectionColor);
        }
        else
            DrawSelection(r, text, image, firstSelected, lastSelected, cursorColor, selectionColor);
    }
    DrawContent(r, text, image, state);
}

void NativeGUIStyle::DrawBackground(const Rectf& r, const GUIStateAppearance& state) const
{
    Texture* background = state.background.Resolve();
    if (background == nullptr)
        return;
    const GUIDrawState& draw = GetGUIDrawState();
    const ColorRGBAf color = Dimmed(Multiply(draw.color, draw.backgroundColor));
    // Only the background takes the overflow; the content is laid out from the unchanged
    // rectangle.
    DrawGUITexture(overflow.Add(r), background, border.left, border.right, border.top, border.bottom, ConvertToColorRGBA32(color), GetGUIBlendMaterial());
}

void NativeGUIStyle::DrawContent(const Rectf& r, const UTF16String& text, Texture* image, const GUIStateAppearance& state) const
{
    const Rectf c = padding.Remove(r);
    Vector2f textSize, imageSize;
    TextMeshGenerator2* generator = MeasureContent(r, text, image, textSize, imageSize);
    const float tw = textSize.x, th = textSize.y;
    float iw = imageSize.x, ih = imageSize.y;
    // The image shrinks to fit beside or above the text, never grows.
    auto fit = [&](float a, float b) {
        // Without an image the ratios passed in were divided by zero and are infinite or not a
        // number, so they must not be used.
        if (iw <= 0.0F)
            return;
        // With content of 100 x 20, a text 60 wide and an image of 80 x 40 beside it, both ratios
        // are 0.5 and the image becomes 40 x 20. If the text alone is wider than the content, the
        // ratio is negative and the clamp makes the image vanish.
        const float k = imagePosition == 2 ? std::min(std::min(a, b), 1.0F) : Clamp01(std::min(a, b));
        iw = Snap(k * iw);
        ih = Snap(k * ih);
    };
    if (imagePosition == 0)
        fit((c.width - tw) / iw, c.height / ih);
    else if (imagePosition == 1)
        fit(c.width / iw, (c.height - th) / ih);
    else if (imagePosition == 2)
        fit(c.width / iw, c.height / ih);
    // Computed after the fit, so that alignment uses the shrunken image.
    const Vector2f size = ContentSize(imagePosition, tw, th, iw, ih);
    const float cw = size.x, ch = size.y;
    float ax = 0.0F, ay = 0.0F;
    if (alignment >= 0 && alignment <= 8)
    {
        // The nine alignments form a grid of three columns and three rows: 5 is column 2, row 1,
        // giving 1 and 0.5, the right edge at middle height. Other values stay at the top left.
        ax = float(alignment % 3) * 0.5F;
        ay = float(alignment / 3) * 0.5F;
    }
    // Content wider than the control makes the difference negative, so centred content sticks out
    // equally on both sides.
    const float px = Snap((c.width - cw) * ax + c.x + contentOffset.x);
    const float py = Snap((c.height - ch) * ay + c.y + contentOffset.y);

    const GUIDrawState& draw = GetGUIDrawState();
    const ColorRGBAf content = Multiply(draw.color, draw.contentColor);
    // The look's text colour tints the text alone; the image takes just the shared tints.
    const ColorRGBAf textColor = Dimmed(Multiply(state.textColor, content));
    const ColorRGBAf imageColor = Dimmed(content);

    // The drawing below skips a part by its zero width, so a rectangle not assigned here must be
    // empty.
    Rectf imageRect, textRect;
    switch (imagePosition)
    {
    case 0:
        if (iw > 0.0F)
            imageRect = Rectf(px, py + (ch - ih) * 0.5F, iw, ih);
        // Beside an image the text starts one unit further right, which keeps the two from
        // touching.
        if (tw > 0.0F)
            textRect = Rectf(iw > 0.0F ? px + iw + 1.0F : px, py + (ch - th) * 0.5F, tw, th);
        break;
    case 1:
        if (iw > 0.0F)
            imageRect = Rectf(Snap(px + (cw - iw) * 0.5F), py, iw, ih);
        if (tw > 0.0F)
            textRect = Rectf(Snap(px + (cw - tw) * 0.5F), py + ih, tw, th);
        break;
    case 2:
        if (iw > 0.0F)
            imageRect = Rectf(Snap(px + (cw - iw) * 0.5F), py, iw, ih);
        break;
    case 3:
        if (tw > 0.0F)
            textRect = Rectf(px, py, tw, th);
        break;
    default:
        break;
    }

    // The clip rectangle is touched only when the content really exceeds the padded area in some
    // direction.
    const bool clip = clipping != 0 && (cw > c.width || ch > c.height);
    const Rectf saved = GetCurrentClipRect();
    if (clip)
    {
        Rectf cut(c.x + contentOffset.x + clipOffset.x, c.y + contentOffset.y + clipOffset.y, c.width, c.height);
        // Cut to the clip already in force, so a style inside a scrolled or nested area cannot
        // draw beyond it.
        IntersectRects(cut, saved);
        SetClipTextureRect(cut);
    }
    if (generator != nullptr && textRect.width != 0.0F)
        DrawText(textRect, *generator, textColor);
    if (imageRect.width != 0.0F)
        DrawGUITexture(imageRect, image, ConvertToColorRGBA32(imageColor), GetGUIBlendMaterial());
    // Later controls share this rectangle and would otherwise be cut to this one's content.
    if (clip)
        SetClipTextureRect(saved);
}

void NativeGUIStyle::DrawText(const Rectf& rect, TextMeshGenerator2& generator, const ColorRGBAf& color) const
{
    static const FastPropertyName s_Color("_Color");
    static const FastPropertyName s_MainTex("_MainTex");
    GfxDevice* device = GetGfxDevicePtr();
    Font* resolved = ResolveFont();
    if (device == nullptr || resolved == nullptr)
        return;
    Corvid::Material* material = GetGUITextMaterial();
    // One material serves all GUI text, so colour and texture are set anew before each draw.
    material->SetColor(s_Color, color);
    Texture* texture = resolved->m_Texture.Resolve();
    // A font without a texture of its own uses the main texture of its default material.
    if (texture == nullptr)
    {
        if (Corvid::Material* fontMaterial = resolved->m_DefaultMaterial.Resolve())
            texture = fontMaterial->GetTexture(s_MainTex);
    }
    material->SetTexture(s_MainTex, texture);

    const Matrix4x4f world = device->GetWorldMatrix();
    const Matrix4x4f view = device->GetViewMatrix();
    const Vector2f origin = generator.TextOrigin(rect);
    Matrix4x4f translated;
    Matrix4x4SetTranslate(translated, Vector3f(origin.x, origin.y, 0.0F));
    // The text is placed by the view matrix, not by its vertices, so the same generated mesh can
    // be drawn at different positions. The translation replaces the previous view instead of being
    // combined with it.
    device->SetViewMatrix(translated.m_Data);
    const int passes = material->PassCountOfActiveSubShader();
    for (int pass = 0; pass < passes; ++pass)
    {
        // A pass that yields no channels is skipped.
        if (const ChannelAssigns* channels = material->ApplyPassState(pass, 0))
            generator.DrawMesh(*channels);
    }
    // Both matrices go back to their saved values, since later draws depend on them.
    device->SetViewMatrix(view.m_Data);
    device->SetWorldMatrix(world.m_Data);
}

Vector2f NativeGUIStyle::CalcSize(const UTF16String& text, Texture* image) const
{
    // With both dimensions fixed the content has no influence, so nothing is measured.
    if (fixedWidth != 0.0F && fixedHeight != 0.0F)
        return Vector2f(fixedWidth, fixedHeight);
    Vector2f textSize, imageSize;
    MeasureContent(Rectf(0.0F, 0.0F, 0.0F, 0.0F), text, image, textSize, imageSize);
    const Vector2f size = ContentSize(imagePosition, textSize.x, textSize.y, imageSize.x, imageSize.y);
    float cw = size.x, ch = size.y;
    // An empty control is still one line high.
    if (image == nullptr && text.length == 0 && imagePosition != 2)
    {
        cw = 0.0F;
        // At a line spacing of 16 with padding of 3 above and below, the empty control is 22 high.
        ch = LineSpacing();
    }
    // A fixed dimension is the whole outer size, so padding is added only to a measured one.
    return Vector2f(fixedWidth != 0.0F ? fixedWidth : cw + float(padding.left + padding.right),
        fixedHeight != 0.0F ? fixedHeight : ch + float(padding.top + padding.bottom));
}

Vector2f NativeGUIStyle::GetCursorPixelPosition(const Rectf& r, const UTF16String& text, Texture* image, int index) const
{
    TextMeshGenerator2* generator = ContentGenerator(r, text, image);
    if (generator == nullptr)
        return Vector2f(0.0F, 0.0F);
    const Vector2f p = generator->CursorPositionAt(padding.Remove(r), index);
    // The result includes the clip offset, although DrawContent places the text by the content
    // offset alone; drawing code therefore subtracts it again.
    return Vector2f(p.x + contentOffset.x + clipOffset.x, p.y + contentOffset.y + clipOffset.y);
}

int NativeGUIStyle::GetCursorStringIndex(const Rectf& r, const UTF16String& text, Texture* image, const Vector2f& point) const
{
    TextMeshGenerator2* generator = ContentGenerator(r, text, image);
    if (generator == nullptr)
        return 0;
    // Takes off the same offsets that GetCursorPixelPosition adds, so a point obtained there leads
    // back to its place in the text. Without a generator the index is 0.
    const Vector2f local(point.x - contentOffset.x - clipOffset.x, point.y - contentOffset.y - clipOffset.y);
    return generator->CursorIndexAt(padding.Remove(r), local);
}

void NativeGUIStyle::DrawCursor(const Rectf& r, const UTF16String& text, Texture* image, int index, const ColorRGBAf& cursorColor) const
{
    if (!GetGUIDrawState().enabled)
        return;
    const Vector2f p = GetCursorPixelPosition(r, text, image, index);
    DrawSolid(Rectf(p.x - clipOffset.x, p.y - clipOffset.y, 1.0F, LineSpacing()), Multiply(cursorColor, GetGUIDrawState().color));
}

bool NativeGUIStyle::PushSelectionClip(Rectf& content, Rectf& saved) const
{
    if (clipping == 0)
        return false;
    // On true the caller must hand the saved rectangle back to SetClipTextureRect when done. The
    // content rectangle is rewritten in place, and callers go on to use it for the left and right
    // ends of lines; on false neither rectangle is changed.
    saved = GetCurrentClipRect();
    IntersectRects(content, saved);
    content.x += contentOffset.x + clipOffset.x;
    content.y += contentOffset.y + clipOffset.y;
    SetClipTextureRect(content);
    return true;
}

void NativeGUIStyle::DrawSelection(const Rectf& r, const UTF16String& text, Texture* image, int first, int last, const ColorRGBAf& cursorColor,
    const ColorRGBAf& selectionColor) const
{
    if (!GetGUIDrawState().enabled)
        return;
    Rectf c = padding.Remove(r);
    const float h = LineSpacing();
    Rectf saved;
    const bool clipped = PushSelectionClip(c, saved);
    auto at = [&](int index) {
        const Vector2f p = GetCursorPixelPosition(r, text, image, index);
        return Vector2f(p.x - clipOffset.x, p.y - clipOffset.y);
    };
    const ColorRGBAf& tint = GetGUIDrawState().color;
    // Equal ends mean a cursor, one unit wide. Otherwise the ends may come in either order, as
    // when selecting backwards, and are sorted below.
    if (first == last)
    {
        Vector2f p = at(first);
        // A cursor after a text that fills the control stays inside it.
        if (first == text.length && p.x >= r.x + r.width)
            p.x -= 1.0F;
        DrawSolid(Rectf(p.x, p.y, 1.0F, h), Multiply(cursorColor, tint));
    }
    else
    {
        const ColorRGBAf color = Multiply(selectionColor, tint);
        const Vector2f a = at(std::min(first, last));
        const Vector2f b = at(std::max(first, last));
        // On a single line one strip is enough: from x = 10 to x = 30 it is 21 wide.
        if (a.y == b.y)
            DrawSolid(Rectf(a.x, a.y, b.x - a.x + 1.0F, h), color);
        else
        {
            DrawSolid(Rectf(a.x, a.y, c.x + c.width - a.x, h), color);
            // The full lines between the first and the last. With line height 16 and the ends at y
            // = 0 and y = 48, this block starts at 16 and is 32 high, which is two lines; for
            // neighbouring lines its height is 0.
            DrawSolid(Rectf(c.x, a.y + h, c.width, b.y - a.y - h), color);
            // A selection ending at the very start of a line would otherwise leave a strip one
            // unit wide there.
            if (b.x != c.x)
                DrawSolid(Rectf(c.x, b.y, b.x - c.x + 1.0F, h), color);
        }
    }
    if (clipped)
        SetClipTextureRect(saved);
}

void NativeGUIStyle::DrawComposition(const Rectf& r, const UTF16String& text, Texture* image, int first, int last, const GUIStateAppearance& state) const
{
    const GUIDrawState& draw = GetGUIDrawState();
    if (!draw.enabled)
        return;
    Rectf c = padding.Remove(r);
    Rectf saved;
    const bool clipped = PushSelectionClip(c, saved);
    const ColorRGBAf color = Multiply(Multiply(state.textColor, draw.color), draw.contentColor);
    const float h = LineSpacing();
    // Three percent of the line height but at least one unit: a height of 16 gives 1, a height of
    // 50 gives 1.5.
    const float thickness = std::max(0.03F * h, 1.0F);
    auto at = [&](int index) {
        const Vector2f p = GetCursorPixelPosition(r, text, image, index);
        return Vector2f(p.x - clipOffset.x, p.y - clipOffset.y);
    };
    const Vector2f a = at(std::min(first, last));
    const Vector2f b = at(std::max(first, last));
    // The loop's small tolerance keeps a rounding difference between the two heights from adding a
    // line.
    float x = a.x, y = a.y;
    // One underline per line the composition spans.
    while (y < b.y - 0.01F)
    {
        // The underline ends at 95 percent of the line height: for height 20 and thickness 1 it
        // runs from 18 to 19 below the top of the line.
        DrawSolid(Rectf(x, y + 0.95F * h - thickness, c.x + c.width - x + 1.0F, thickness), color);
        // Steps by whole units, so a height of 15.2 advances by 16, and each further line starts
        // at the left edge of the content.
        y += std::ceil(h);
        x = c.x;
    }
    // The last line, or the only one, stops at the end of the composition instead of the right
    // edge.
    DrawSolid(Rectf(x, y + 0.95F * h - thickness, b.x - x + 1.0F, thickness), color);
    if (clipped)
        SetClipTextureRect(saved);
}
