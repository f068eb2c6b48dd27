/*
 * Draws a string at its transform's viewport position and measures the rectangle it covers. Both
 * paths run the same steps: GetFontAndMaterial settles what to draw with, FillTextLayout copies
 * the settings into a fresh TextQuadLayout, and the placement maps layout units onto the camera
 * rectangle. RenderElement does that mapping in its matrices and GetScreenRect by arithmetic, so a
 * change to snapping, offset or scale in one has to be made in the other. The built-in font is
 * shared by all texts until CleanupClass.
 */
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextQuadLayout.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/VBO.h"
#include "Runtime/Shaders/VertexBufferData.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(GUIText)
CORVID_IMPLEMENT_TRANSFER(GUIText)

namespace
{
const int kGUITextTypeVersion = 3;
const char* const kSourceFile = "Runtime/Camera/RenderLayers/GUIText";
// A log-level message, not an error: a scene may simply carry no text font.
const int kDefaultFontLogMode = 4;
const float kWorldUnitsPerFontUnit = 0.05F;
const float kScaledTextFactor = 0.1F;

// The built-in font is looked up once and kept: a missing one is neither searched for
// nor reported again every frame.
bool s_DefaultFontLoaded = false;
PPtr<Font> s_DefaultFont;

// firstLoad comes back true just for the call that made the lookup, which lets that caller report
// a failure once. The flag stays up even if nothing was found, so later calls give null without
// another search.
Font* DefaultFont(bool& firstLoad)
{
    firstLoad = !s_DefaultFontLoaded;
    if (firstLoad)
    {
        s_DefaultFontLoaded = true;
        s_DefaultFont = PPtr<Font>(GetBuiltinFont());
    }
    return s_DefaultFont.Resolve();
}

void ReportDefaultFont(const char* message)
{
    ReportLogMessage(message, 0, kSourceFile, __LINE__, kDefaultFontLogMode, 0);
}

// Halves round up.
float SnapToPixel(float value)
{
    // floor keeps the rounding in one direction below zero too: 2.5 becomes 3 and -2.5 becomes -2.
    return std::floor(value + 0.5F);
}
}

GUIText::GUIText(MemoryLabel label, CreationMode mode)
    : GUIElement(label, mode)
    , m_Alignment(0)
    , m_Anchor(0)
    , m_LineSpacing(1.0F)
    , m_TabSize(4.0F)
    , m_PixelCorrect(true)
    , m_PixelOffset(0.0F, 0.0F)
    , m_FontSize(0)
    , m_FontStyle(0)
{
}

void GUIText::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Alignment = 0;
    m_Anchor = 0;
    m_LineSpacing = 1.0F;
    m_TabSize = 4.0F;
    m_PixelCorrect = true;
    m_PixelOffset = Vector2f(0.0F, 0.0F);
}

void GUIText::CleanupClass()
{
    // Flag and pointer go together: with the flag left up, the next DefaultFont call would return
    // the emptied pointer without a lookup.
    s_DefaultFontLoaded = false;
    s_DefaultFont = PPtr<Font>();
}

// The stored order differs from the declaration order: anchor before alignment, the
// pixel offset before the line spacing.
template<class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kGUITextTypeVersion);
    Super::Transfer(transfer);
    transfer.Transfer(m_Text, "m_Text", 0x800);
    transfer.Transfer(m_Anchor, "m_Anchor", 0x800);
    transfer.Transfer(m_Alignment, "m_Alignment", 0x800);
    transfer.Transfer(m_PixelOffset, "m_PixelOffset");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
}

Font* GUIText::GetFont() const
{
    if (Font* font = m_Font.Resolve())
        return font;
    bool firstLoad = false;
    return DefaultFont(firstLoad);
}

bool GUIText::GetFontAndMaterial(Font*& font, Corvid::Material*& material)
{
    font = m_Font.Resolve();
    material = m_Material.Resolve();
    if (font != nullptr && material == nullptr)
        material = font->m_DefaultMaterial.Resolve();
    if (font != nullptr && material != nullptr)
        return true;

    // Reached when a part is still missing. Each gap is filled separately: a text with its own
    // material but no font takes the built-in font and keeps that material, and a font whose
    // default material is missing takes the built-in font's material.
    bool firstLoad = false;
    Font* defaultFont = DefaultFont(firstLoad);
    Corvid::Material* defaultMaterial = defaultFont != nullptr ? defaultFont->m_DefaultMaterial.Resolve() : nullptr;
    if (firstLoad)
    {
        if (defaultFont == nullptr)
            ReportDefaultFont("Couldn't load default font!");
        else if (defaultMaterial == nullptr)
            ReportDefaultFont("Couldn't load default font material!");
    }
    if (font == nullptr)
        font = defaultFont;
    if (material == nullptr)
        material = defaultMaterial;
    if (font != nullptr && material != nullptr)
        return true;
    // A half-found pair is cleared, so on false the caller holds two nulls.
    font = nullptr;
    material = nullptr;
    return false;
}

void GUIText::FillTextLayout(TextQuadLayout& layout, Font& font)
{
    // The overrides are cleared in the element itself, not just in the layout, so the error is
    // logged once and not on every draw and rectangle query.
    if ((m_FontSize != 0 || m_FontStyle != 0) && !font.IsDynamic())
    {
        ReportLogMessage("Font size and style overrides are only supported for dynamic fonts.", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        m_FontSize = 0;
        m_FontStyle = 0;
    }
    layout.SetFont(&font);
    layout.SetText(m_Text);
    layout.alignment = m_Alignment;
    layout.anchor = m_Anchor;
    // Scaled text in a non-grid font is laid out at 0.1; pixel-correct text and grid fonts stay at
    // 1.
    layout.scale = !m_PixelCorrect && !font.IsGridFont() ? kScaledTextFactor : 1.0F;
    layout.lineSpacing = m_LineSpacing;
    layout.tabSize = m_TabSize * font.GetTabUnit();
    layout.pixelCorrect = m_PixelCorrect;
    layout.fontSize = m_FontSize;
    layout.fontStyle = m_FontStyle;
}

Rectf GUIText::GetScreenRect(const Rectf& cameraRect)
{
    Font* font = nullptr;
    Corvid::Material* material = nullptr;
    if (m_Text.empty() || !GetFontAndMaterial(font, material))
        return Rectf(0.0F, 0.0F, 0.0F, 0.0F);
    TextQuadLayout layout;
    FillTextLayout(layout, *font);
    const AABB bounds = layout.GetBounds();
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    const Placement placement = GetPlacement();
    const Vector3f& pos = placement.position;
    if (m_PixelCorrect)
    {
        // The bounds are a centre and a half-size, divided by the grid texel scale as the draw
        // does. With an 800-pixel camera, pos.x 0.5, offset 10, g 2, c.x 20 and e.x 20, tx is 410,
        // the left edge 10 + 410 - 10 = 410 and the width 20.
        const float g = font->GetGridTexelScale();
        const float tx = SnapToPixel(cameraRect.width * pos.x + m_PixelOffset.x);
        const float ty = SnapToPixel(cameraRect.height * pos.y + m_PixelOffset.y);
        return Rectf(c.x / g + tx - e.x / g, c.y / g + ty - e.y / g, 2.0F * e.x / g, 2.0F * e.y / g);
    }
    // Sums run in viewport fractions until the return scales them to pixels, so the pixel offset
    // is divided by the camera size first. With width 800, pos.x 0.5, scale 1, no offset, c.x 0
    // and e.x 2, halfX is 0.1: left edge 320, width 160.
    const float kx = kWorldUnitsPerFontUnit * placement.scale.x;
    const float ky = kWorldUnitsPerFontUnit * placement.scale.y;
    const float centreX = c.x * kx + pos.x + m_PixelOffset.x / cameraRect.width;
    const float centreY = c.y * ky + pos.y + m_PixelOffset.y / cameraRect.height;
    const float halfX = e.x * kx;
    const float halfY = e.y * ky;
    return Rectf((centreX - halfX) * cameraRect.width, (centreY - halfY) * cameraRect.height, 2.0F * halfX * cameraRect.width,
        2.0F * halfY * cameraRect.height);
}

void GUIText::RenderElement(const Rectf& cameraRect)
{
    Font* font = nullptr;
    Corvid::Material* material = nullptr;
    GfxDevice* device = GetGfxDevicePtr();
    if (m_Text.empty() || device == nullptr || !GetFontAndMaterial(font, material))
        return;
    Shader* shader = material->ShaderOrErrorShader();
    DynamicVBO* chunks = device->GetDynamicVBO();
    if (chunks == nullptr)
        return;

    TextQuadLayout layout;
    FillTextLayout(layout, *font);
    layout.PrepareGlyphs();
    // An upper bound for the chunk: one quad per character, capped at what the layout will
    // generate. ReleaseChunk is then told the counts really written, which may be smaller.
    const uint32_t characters = uint32_t(std::min<size_t>(layout.text.size(), size_t(TextQuadLayout::kMaxGeneratedCharacters)));
    if (characters == 0)
        return;
    void* vertexMemory = nullptr;
    void* indexMemory = nullptr;
    if (!chunks->GetChunk(kChannelMaskVertex | kChannelMaskTexCoord0, 4 * characters, 6 * characters, kDrawIndexedTriangles, &vertexMemory, &indexMemory))
        return;
    const TextQuadLayout::Output written = layout.Generate(static_cast<TextVertex*>(vertexMemory), static_cast<uint16_t*>(indexMemory));
    chunks->ReleaseChunk(uint32_t(written.vertexCount), uint32_t(written.indexCount));

    // The device matrices are touched from here on, after the last early return, so every path
    // that changes them reaches the restore.
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved);
    const Placement placement = GetPlacement();
    const Vector3f& pos = placement.position;
    Matrix4x4f view;
    // The text's origin is snapped to whole pixels and the quads are scaled about it by the
    // inverse texel scale, the same sums as in GetScreenRect.
    if (m_PixelCorrect)
    {
        SetPixelSpaceProjection(Rectf(0.0F, 0.0F, cameraRect.width, cameraRect.height), *device, true, false);
        const float inverseScale = 1.0F / GetFont()->GetGridTexelScale();
        Matrix4x4SetTranslate(view, Vector3f(SnapToPixel(pos.x * cameraRect.width + m_PixelOffset.x),
                                        SnapToPixel(cameraRect.height * pos.y + m_PixelOffset.y), 0.0F));
        Matrix4x4Scale(view, Vector3f(inverseScale, inverseScale, 1.0F));
    }
    else
    {
        Matrix4x4f projection;
        Matrix4x4SetOrtho(projection, 0.0F, 1.0F, 0.0F, 1.0F, -1.0F, 100.0F);
        device->SetProjectionMatrix(projection);
        Matrix4x4SetTranslate(view, Vector3f(pos.x + m_PixelOffset.x / cameraRect.width, pos.y + m_PixelOffset.y / cameraRect.height, 0.0F));
        Matrix4x4Scale(view, Vector3f(kWorldUnitsPerFontUnit * placement.scale.x, kWorldUnitsPerFontUnit * placement.scale.y, 1.0F));
    }
    device->SetViewMatrix(view.m_Data);

    const int passes = shader->GetPassCount(0);
    // One chunk serves all passes; a pass that yields no channels is skipped.
    for (int pass = 0; pass < passes; ++pass)
    {
        if (const ChannelAssigns* channels = material->ApplyPassStateWithShader(pass, shader, 0))
            chunks->DrawChunk(*channels, written.indexCount / 3);
    }
    RestoreDeviceMatrices(saved);
}
