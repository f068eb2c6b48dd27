/*
 * Draws textured rectangles for the GUI by two routes: free DrawGUITexture calls, which put the
 * texture into a material's own properties, and the GUITexture element, which keeps a property
 * sheet of its own. Both round edges to whole pixels, write vertices straight into a device chunk,
 * release it and draw it once per shader pass. The element's sheet is rebuilt when the texture's
 * size or the mip limit differs from what the last Draw recorded. In a layer pass, a texture and
 * shader found by one element are reused by the next, under matrices the pass has set.
 */
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "External/hueform/FastPropertyName.h"
#include "External/hueform/PropertySheet.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GUI/GUIDrawState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/MathUtilities.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/VBO.h"
#include "Runtime/Shaders/VertexBufferData.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(GUITexture)
CORVID_IMPLEMENT_TRANSFER(GUITexture)

namespace
{
const int kGUITextureTypeVersion = 1;
const char* const kSourceFile = "Runtime/Camera/RenderLayers/GUITexture";
const uint32_t kChannels = kChannelMaskVertex | kChannelMaskColor | kChannelMaskTexCoord0;

// Chunk memory is filled as an array of these, so the fields and kChannels have to change
// together.
struct Vertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};

const FastPropertyName& MainTexName()
{
    static const FastPropertyName s_Name("_MainTex");
    return s_Name;
}

// Halves round up; floor, not truncation, so whole negative values stay whole.
float RoundEdge(float value)
{
    return std::floor(value + 0.5F);
}

float ScaleForStoredSize(int dataSize, int storedSize, int mipLimit)
{
    // Both sizes are shifted by the mip limit before dividing: 100 texels stored in 128 with a
    // limit of 1 give 50 / 64 = 0.78125. A stored size shifted away to nothing gives 1 instead of
    // a division by zero.
    const int stored = storedSize >> mipLimit;
    return stored > 0 ? float(dataSize >> mipLimit) / float(stored) : 1.0F;
}

// Cells of the two triangles (i, i + 4, i + 1) and (i + 1, i + 4, i + 5) from their corner i,
// made once: every nine-slice draw copies them.
struct NineSliceIndices
{
    uint16_t values[54];
    NineSliceIndices()
    {
        uint16_t* out = values;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
            {
                // With four vertices to a row, i + 4 is the same column in the next row. Row 1,
                // column 2 gives i = 6 and the triangles (6, 10, 7) and (7, 10, 11).
                const uint16_t i = uint16_t(4 * row + column);
                const uint16_t cell[6] = {i, uint16_t(i + 4), uint16_t(i + 1), uint16_t(i + 1), uint16_t(i + 4), uint16_t(i + 5)};
                out = std::copy(cell, cell + 6, out);
            }
    }
};
const NineSliceIndices kNineSliceIndices;

// Four columns by four rows, rows in the order given.
void WriteNineSlice(Vertex* vertices, uint16_t* indices, const float xs[4], const float us[4], const float ys[4], const float vs[4], ColorRGBA32 color)
{
    // The vertex order is the one the index table assumes. Both callers pass the rows from the
    // bottom of the screen to the top, which keeps the winding the same although their y axes run
    // opposite ways.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            vertices[4 * row + column] = Vertex{Vector3f(xs[column], ys[row], 0.0F), color, Vector2f(us[column], vs[row])};
    std::memcpy(indices, kNineSliceIndices.values, sizeof(kNineSliceIndices.values));
}
}

ColorRGBA32 ConvertToColorRGBA32(const ColorRGBAf& color)
{
    return ColorRGBA32(color);
}

Corvid::Material* GetGUITextureMaterial()
{
    static PPtr<Corvid::Material> s_Material;
    return ResolveGUIMaterial(s_Material, "Internal-GUITexture.shader");
}

void SetGUITextureMainTex(Hueform::PropertySheet& sheet, Texture& texture)
{
    sheet.SetTexture(MainTexName(), &texture);
    const Hueform::PropertySheet::TextureProperty* property = sheet.FindTexture(MainTexName());
    if (property == nullptr || property->scaleOffset == nullptr)
        return;
    float scaleX = texture.GetUVScaleX();
    float scaleY = texture.GetUVScaleY();
    const int width = texture.GetDataWidth();
    const int height = texture.GetDataHeight();
    // A texture whose size is not a power of two may fill just part of its storage, so coordinate
    // 1 has to be pulled back to the edge of the data.
    if (texture.GetDimension() == kTexDim2D && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)))
    {
        const int mipLimit = texture.HasMipMap() ? GetGlobalMipmapLimit() : 0;
        scaleX *= ScaleForStoredSize(width, texture.GetGLWidth(), mipLimit);
        scaleY *= ScaleForStoredSize(height, texture.GetGLHeight(), mipLimit);
    }
    property->scaleOffset[0] = scaleX;
    property->scaleOffset[1] = scaleY;
    property->scaleOffset[2] = 0.0F;
    property->scaleOffset[3] = 0.0F;
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder, int topBorder,
    int bottomBorder, ColorRGBA32 color, Corvid::Material* material)
{
    Corvid::Material* guiMaterial = GetGUITextureMaterial();
    if (texture == nullptr)
    {
        ReportLogMessage("DrawGUITexture: texture is null", 0, kSourceFile, __LINE__, kLogModeError, 0);
        return;
    }
    GfxDevice* device = GetGfxDevicePtr();
    DynamicVBO* chunks = device != nullptr ? device->GetDynamicVBO() : nullptr;
    if (chunks == nullptr)
        return;

    // The far edges are rounded, not the size, so rectangles that touch stay touching: x 10.4 with
    // width 10.3 covers 10 to 21, and a neighbour starting at 20.7 also starts at 21.
    const float x0 = RoundEdge(screenRect.x);
    const float x1 = RoundEdge(screenRect.x + screenRect.width);
    const float y0 = RoundEdge(screenRect.y);
    const float y1 = RoundEdge(screenRect.y + screenRect.height);
    const float u0 = sourceRect.x, u1 = sourceRect.x + sourceRect.width;
    const float v0 = sourceRect.y, v1 = sourceRect.y + sourceRect.height;
    const bool bordered = leftBorder != 0 || rightBorder != 0 || topBorder != 0 || bottomBorder != 0;
    const int vertexCount = bordered ? 16 : 4;
    const int indexCount = bordered ? 54 : 6;

    void* vertexMemory = nullptr;
    void* indexMemory = nullptr;
    if (!chunks->GetChunk(kChannels, uint32_t(vertexCount), uint32_t(indexCount), kDrawIndexedTriangles, &vertexMemory, &indexMemory))
        return;
    Vertex* vertices = static_cast<Vertex*>(vertexMemory);
    uint16_t* indices = static_cast<uint16_t*>(indexMemory);
    if (!bordered)
    {
        vertices[0] = Vertex{Vector3f(x0, y1, 0.0F), color, Vector2f(u0, v0)};
        vertices[1] = Vertex{Vector3f(x1, y1, 0.0F), color, Vector2f(u1, v0)};
        vertices[2] = Vertex{Vector3f(x0, y0, 0.0F), color, Vector2f(u0, v1)};
        vertices[3] = Vertex{Vector3f(x1, y0, 0.0F), color, Vector2f(u1, v1)};
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        std::copy(quad, quad + 6, indices);
    }
    else
    {
        // The texture's bottom lies at the rectangle's bottom on screen: rows run upward from y1.
        const float texelsX = float(std::max(texture->GetDataWidth(), 1));
        const float texelsY = float(std::max(texture->GetDataHeight(), 1));
        // A border counts pixels on screen and texels in the texture, so corners are not stretched
        // while the middle is: with 64 texels across, a left border of 8 puts us[1] at u0 + 0.125.
        const float xs[4] = {x0, x0 + float(leftBorder), x1 - float(rightBorder), x1};
        const float us[4] = {u0, u0 + float(leftBorder) / texelsX, u1 - float(rightBorder) / texelsX, u1};
        const float ys[4] = {y1, y1 - float(bottomBorder), y0 + float(topBorder), y0};
        const float vs[4] = {v0, v0 + float(bottomBorder) / texelsY, v1 - float(topBorder) / texelsY, v1};
        WriteNineSlice(vertices, indices, xs, us, ys, vs, color);
    }
    chunks->ReleaseChunk(uint32_t(vertexCount), uint32_t(indexCount));

    // The texture is written into the material's own properties and stays there after the draw,
    // for a material handed in by the caller too. Each call therefore sets it anew.
    Corvid::Material* drawn = material != nullptr ? material : guiMaterial;
    Hueform::PropertySheet& sheet = drawn->GetProperties();
    drawn->MarkPropertiesDirty();
    SetGUITextureMainTex(sheet, *texture);
    const int passes = drawn->PassCountOfActiveSubShader();
    for (int pass = 0; pass < passes; ++pass)
    {
        if (const ChannelAssigns* channels = drawn->ApplyPassState(pass, 0))
            chunks->DrawChunk(*channels, indexCount / 3);
    }
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder, ColorRGBA32 color,
    Corvid::Material* material)
{
    // The source rectangle runs from 0 to 1: the whole texture.
    DrawGUITexture(screenRect, texture, Rectf(0.0F, 0.0F, 1.0F, 1.0F), leftBorder, rightBorder, topBorder, bottomBorder, color, material);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Corvid::Material* material)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0F, 0.0F, 1.0F, 1.0F), 0, 0, 0, 0, color, material);
}

namespace
{
int EffectiveMipLimit(const Texture& texture)
{
    // Has to follow the same rule as SetGUITextureMainTex, since Draw compares this value to
    // decide whether the scale in the sheet is still right.
    return texture.HasMipMap() ? GetGlobalMipmapLimit() : 0;
}
}

// The recorded texture size starts at 0 by 0, so the first Draw of a texture with a real size
// builds the sheet and records that size even if WakeUp has already made one.
GUITexture::GUITexture(MemoryLabel label, CreationMode mode)
    : GUIElement(label, mode)
    , m_LeftBorder(0)
    , m_RightBorder(0)
    , m_TopBorder(0)
    , m_BottomBorder(0)
    , m_Color(0.5F, 0.5F, 0.5F, 0.5F)
    , m_Sheet(nullptr)
    , m_SheetTextureWidth(0)
    , m_SheetTextureHeight(0)
    , m_SheetMipLimit(GetGlobalMipmapLimit())
{
}

GUITexture::~GUITexture()
{
    // The element owns one reference on its sheet. RebuildPropertySheet gives it up when it makes
    // a new sheet, and the last one goes here.
    if (m_Sheet != nullptr)
        m_Sheet->Release();
}

void GUITexture::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Color = ColorRGBAf(0.5F, 0.5F, 0.5F, 0.5F);
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
    m_PixelInset = Rectf();
}

template<class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kGUITextureTypeVersion);
    Super::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}

void GUITexture::WakeUp(int mode)
{
    Super::WakeUp(mode);
    RebuildPropertySheet();
}

Texture* GUITexture::GetTexture() const
{
    return m_Texture.Resolve();
}

void GUITexture::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    RebuildPropertySheet();
}

void GUITexture::SetBorders(int left, int right, int top, int bottom)
{
    // No sheet rebuild is needed: borders go into the vertices, which Draw writes afresh each
    // time.
    m_LeftBorder = left;
    m_RightBorder = right;
    m_TopBorder = top;
    m_BottomBorder = bottom;
}

void GUITexture::RebuildPropertySheet()
{
    Corvid::Material* material = GetGUITextureMaterial();
    Texture* texture = GetTexture();
    // With nothing to build from, the current sheet stays in place. The recorded size and mip
    // limit are not updated here but by Draw, before it calls this.
    if (texture == nullptr || material == nullptr)
        return;
    if (m_Sheet != nullptr)
        m_Sheet->Release();
    m_Sheet = material->ShaderOrErrorShader()->MakeProperties();
    SetGUITextureMainTex(*m_Sheet, *texture);
}

Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    return GetScreenRect(cameraRect, GetPlacement());
}

Rectf GUITexture::GetScreenRect(const Rectf& cameraRect, const Placement& placement) const
{
    const Vector3f& position = placement.position;
    const Vector3f& scale = placement.scale;
    // The transform gives centre and size as fractions of the camera; the inset moves and grows
    // the result in pixels. Width 800, position.x 0.5, scale.x 0.25, inset x 10 and width 20 give
    // xMin 300 + 10 = 310, xMax 500 + 30 = 530 and width 220. With zero scale the inset's size
    // alone remains.
    const float xMin = cameraRect.width * (position.x - 0.5F * scale.x) + m_PixelInset.x;
    const float xMax = cameraRect.width * (position.x + 0.5F * scale.x) + m_PixelInset.x + m_PixelInset.width;
    const float yMin = cameraRect.height * (position.y - 0.5F * scale.y) + m_PixelInset.y;
    const float yMax = cameraRect.height * (position.y + 0.5F * scale.y) + m_PixelInset.y + m_PixelInset.height;
    return Rectf(xMin, yMin, xMax - xMin, yMax - yMin);
}

// Drawing outside a layer pass: the element resolves and measures its texture itself and sets its
// own projection. The checks come before the matrices are saved, and Draw's early returns come
// back here, so the restore is reached.
void GUITexture::RenderElement(const Rectf& cameraRect)
{
    Texture* texture = GetTexture();
    GfxDevice* device = GetGfxDevicePtr();
    DynamicVBO* chunks = device != nullptr ? device->GetDynamicVBO() : nullptr;
    Corvid::Material* material = GetGUITextureMaterial();
    if (texture == nullptr || chunks == nullptr || material == nullptr)
        return;
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved);
    SetPixelSpaceProjection(Rectf(0.0F, 0.0F, cameraRect.width, cameraRect.height), *device, true, false);
    Draw(cameraRect, GetPlacement(), texture->GetDataWidth(), texture->GetDataHeight(), EffectiveMipLimit(*texture), *chunks,
        *material->ShaderOrErrorShader());
    RestoreDeviceMatrices(saved);
}

void GUITexture::RenderInLayerPass(GUILayerPass& pass, Transform* transform)
{
    if (pass.chunks == nullptr)
        return;
    const InstanceID textureID = m_Texture.GetInstanceID();
    // Consecutive elements with one texture resolve it once: IDs A, A, B cost two lookups, A, B, A
    // three. The null test covers the start of the pass, when no texture is held yet. A failed
    // lookup returns before the pass is changed, so the earlier texture stays usable.
    if (pass.texture == nullptr || textureID != pass.textureID)
    {
        Texture* texture = GetTexture();
        if (texture == nullptr)
            return;
        pass.textureID = textureID;
        pass.texture = texture;
        pass.textureWidth = texture->GetDataWidth();
        pass.textureHeight = texture->GetDataHeight();
        pass.textureMipLimit = EffectiveMipLimit(*texture);
    }
    if (pass.textureShader == nullptr)
    {
        Corvid::Material* material = GetGUITextureMaterial();
        if (material == nullptr)
            return;
        pass.textureShader = material->ShaderOrErrorShader();
    }
    // No projection is set here: GUILayer::Render did that before the first element.
    Draw(pass.cameraRect, GetPlacement(transform), pass.textureWidth, pass.textureHeight, pass.textureMipLimit, *pass.chunks,
        *pass.textureShader);
}

void GUITexture::Draw(const Rectf& cameraRect, const Placement& placement, int width, int height, int mipLimit, DynamicVBO& chunks, Shader& shader)
{
    // The sheet holds a texture scale worked out from the size and the mip limit, so a change in
    // either makes it stale.
    if (m_Sheet == nullptr || width != m_SheetTextureWidth || height != m_SheetTextureHeight || mipLimit != m_SheetMipLimit)
    {
        m_SheetTextureWidth = width;
        m_SheetTextureHeight = height;
        m_SheetMipLimit = mipLimit;
        RebuildPropertySheet();
    }
    if (m_Sheet == nullptr)
        return;

    const Rectf rect = GetScreenRect(cameraRect, placement);
    const ColorRGBA32 color = ConvertToColorRGBA32(m_Color);
    void* vertexMemory = nullptr;
    void* indexMemory = nullptr;
    // The nine-slice grid is used even with no borders. xs is then x0, x0, x1, x1: the outer cells
    // have no area and the middle one shows the whole texture.
    if (!chunks.GetChunk(kChannels, 16, 54, kDrawIndexedTriangles, &vertexMemory, &indexMemory))
        return;
    const float x0 = RoundEdge(rect.x), x1 = RoundEdge(rect.x + rect.width);
    const float y0 = RoundEdge(rect.y), y1 = RoundEdge(rect.y + rect.height);
    const float texelsX = float(std::max(width, 1));
    const float texelsY = float(std::max(height, 1));
    // With x0 100, x1 300 and borders of 16 on a texture 64 texels wide, xs is 100, 116, 284, 300
    // and us is 0, 0.25, 0.75, 1. The columns keep their order while both borders fit into the
    // width.
    const float xs[4] = {x0, x0 + float(m_LeftBorder), x1 - float(m_RightBorder), x1};
    const float us[4] = {0.0F, float(m_LeftBorder) / texelsX, 1.0F - float(m_RightBorder) / texelsX, 1.0F};
    // y runs up here, so the rows start at y0, unlike in DrawGUITexture, where the bottom is y1.
    const float ys[4] = {y0, y0 + float(m_BottomBorder), y1 - float(m_TopBorder), y1};
    const float vs[4] = {0.0F, float(m_BottomBorder) / texelsY, 1.0F - float(m_TopBorder) / texelsY, 1.0F};
    WriteNineSlice(static_cast<Vertex*>(vertexMemory), static_cast<uint16_t*>(indexMemory), xs, us, ys, vs, color);
    chunks.ReleaseChunk(16, 54);
    const int passes = shader.GetPassCount(0);
    for (int pass = 0; pass < passes; ++pass)
    {
        // The pass is applied through the shader with the element's own sheet, so elements with
        // different textures can share one shader. The 18 triangles are the 54 indices.
        if (const ChannelAssigns* channels = shader.ApplyPass(0, pass, *m_Sheet))
            chunks.DrawChunk(*channels, 18);
    }
}
