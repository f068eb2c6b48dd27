#pragma once
#include <string>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Math/Vector2f.h"

class Font;
class TextQuadLayout;
namespace Corvid { class Material; }

// A string drawn at the element's viewport position: pixel-correct at the font's own
// size, snapped to whole pixels, or scaled with the transform. The layout is rebuilt on
// every draw and every rectangle query; nothing is cached between frames.
class GUIText : public GUIElement
{
    CORVID_DECLARE_OBJECT_CLASS(GUIText, GUIElement, kClassIDGUIText)
    CORVID_DECLARE_TRANSFER()

    GUIText(MemoryLabel label, CreationMode mode);

    // Forgets the built-in font, which is otherwise looked up once, at shutdown.
    static void CleanupClass();

    void ResetToDefaults() override;

    void RenderElement(const Rectf& cameraRect) override;
    // Relative to the camera viewport, as drawn, so a hit test meets the drawn text.
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    // m_Font, else the built-in font (looked up on first need); either may be none.
    Font* GetFont() const;
    // The font's own material stands in for a missing one; without a font both come from
    // the built-in font. False (both none) when there is nothing to draw with.
    bool GetFontAndMaterial(Font*& font, Corvid::Material*& material);
    void FillTextLayout(TextQuadLayout& layout, Font& font);

    const std::string& GetText() const { return m_Text; }
    void SetText(const std::string& text) { m_Text = text; }
    void SetFont(Font* font) { m_Font = font; }
    void SetMaterial(Corvid::Material* material) { m_Material = material; }
    void SetAnchor(int16_t anchor) { m_Anchor = anchor; }
    void SetAlignment(int16_t alignment) { m_Alignment = alignment; }
    void SetPixelOffset(const Vector2f& offset) { m_PixelOffset = offset; }
    void SetPixelCorrect(bool pixelCorrect) { m_PixelCorrect = pixelCorrect; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    void SetTabSize(float tabSize) { m_TabSize = tabSize; }
    void SetFontOverrides(int size, int style)
    {
        m_FontSize = size;
        m_FontStyle = style;
    }
    int16_t GetAnchor() const { return m_Anchor; }
    int16_t GetAlignment() const { return m_Alignment; }
    const Vector2f& GetPixelOffset() const { return m_PixelOffset; }
    bool GetPixelCorrect() const { return m_PixelCorrect; }
    float GetLineSpacing() const { return m_LineSpacing; }
    float GetTabSize() const { return m_TabSize; }
    int GetFontSize() const { return m_FontSize; }
    int GetFontStyle() const { return m_FontStyle; }

private:
    std::string m_Text;
    int16_t m_Alignment;
    int16_t m_Anchor;
    float m_LineSpacing;
    float m_TabSize;
    bool m_PixelCorrect;
    Vector2f m_PixelOffset;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    PPtr<Font> m_Font;
    PPtr<Corvid::Material> m_Material;
};
