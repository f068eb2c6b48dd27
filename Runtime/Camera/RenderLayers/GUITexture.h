#pragma once
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Rectf.h"

class Texture;
namespace Corvid { class Material; }
namespace Hueform { class PropertySheet; }

// Each component clamped to 0..1, scaled to 255 and rounded.
ColorRGBA32 ConvertToColorRGBA32(const ColorRGBAf& color);

// Made once from the built-in "Internal-GUITexture.shader" (the error shader when it is
// missing) and kept for the run.
Corvid::Material* GetGUITextureMaterial();

// Sets the sheet's "_MainTex" and, where the sheet has one, its scale and offset: the
// texture's UV scale, narrowed to the used part of a non-power-of-two texture stored larger.
void SetGUITextureMainTex(Hueform::PropertySheet& sheet, Texture& texture);

// Draws a textured rectangle in GUI pixel space (origin top left, y down) with the
// caller's matrices: edges rounded to whole pixels; with any border non-zero the texture's
// edges keep their pixel widths and only the middle stretches. A null material draws with
// the GUI texture material.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder, int topBorder,
    int bottomBorder, ColorRGBA32 color, Corvid::Material* material);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder, ColorRGBA32 color,
    Corvid::Material* material);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Corvid::Material* material);

// A texture drawn as a screen rectangle: transform position and scale in viewport units
// plus a pixel inset, four unstretched pixel borders and a tint.
class GUITexture : public GUIElement
{
    CORVID_DECLARE_OBJECT_CLASS(GUITexture, GUIElement, kClassIDGUITexture)
    CORVID_DECLARE_TRANSFER()

    GUITexture(MemoryLabel label, CreationMode mode);
    ~GUITexture() override;

    void ResetToDefaults() override;
    void WakeUp(int mode) override;

    void RenderElement(const Rectf& cameraRect) override;
    void RenderInLayerPass(GUILayerPass& pass, Transform* transform) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    Texture* GetTexture() const;
    void SetTexture(Texture* texture) { m_Texture = texture; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    // The tint lives in the element's sheet, so setting it rebuilds the sheet.
    void SetColor(const ColorRGBAf& color);
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    void SetBorders(int left, int right, int top, int bottom);
    int GetLeftBorder() const { return m_LeftBorder; }
    int GetRightBorder() const { return m_RightBorder; }
    int GetTopBorder() const { return m_TopBorder; }
    int GetBottomBorder() const { return m_BottomBorder; }
    Hueform::PropertySheet* GetPropertySheet() const { return m_Sheet; }

private:
    void RebuildPropertySheet();
    Rectf GetScreenRect(const Rectf& cameraRect, const Placement& placement) const;
    // Under the caller's pixel-space matrices, with the GUI texture material's shader; width,
    // height and mipLimit are the element's texture's data size and effective mipmap limit.
    void Draw(const Rectf& cameraRect, const Placement& placement, int width, int height, int mipLimit, DynamicVBO& chunks, Shader& shader);

    int m_LeftBorder;
    int m_RightBorder;
    int m_TopBorder;
    int m_BottomBorder;
    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color;
    Rectf m_PixelInset;

    Hueform::PropertySheet* m_Sheet;
    // The texture state the sheet was built for; a change rebuilds it before drawing.
    int m_SheetTextureWidth;
    int m_SheetTextureHeight;
    int m_SheetMipLimit;
};
