/*
 * Sets a renderer's defaults and puts its per-object state in place before a draw: matrix, scale
 * and fade, lightmaps and custom material values. Much of this goes into the device's built-in
 * parameters and the global shader keywords, which outlast the draw. Keywords are therefore
 * switched both ways, or one renderer's choice would carry over to the next.
 */
#include "Runtime/Camera/BaseRenderer.h"
#include <algorithm>
#include <cstring>
#include "External/hueform/IntShader.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/LogAssert.h"

// Both dirty flags start set, so the first UpdatedTransformInfo computes the information; until
// then GetTransformInfo returns the zeroed struct.
BaseRenderer::BaseRenderer(RendererType type)
    : m_LightmapTilingOffset(1.0F, 1.0F, 0.0F, 0.0F)
    , m_RendererType(uint8_t(type))
    , m_LightmapIndex(255)
    , m_CastShadows(true)
    , m_ReceiveShadows(true)
    , m_IsVisibleInScene(false)
    , m_TransformDirty(true)
    , m_BoundsDirty(true)
{
    std::memset(&m_TransformInfo, 0, sizeof(m_TransformInfo));
}

void BaseRenderer::SetLightmapIndexInt(int index)
{
    // 255 passes the check but is the stored form of none, so it reads back as -1. 256 is reported
    // and also becomes none.
    if (index < -1 || index > 255)
    {
        CORVID_ERROR_AT("Runtime/Camera/BaseRenderer", __LINE__, "Lightmap index must be less than 256");
        index = -1;
    }
    m_LightmapIndex = index == -1 ? 255 : uint8_t(index);
}

namespace
{
// Stays -1 unless the lookup writes an index. Callers keep the result in a function static, so
// each name is looked up once.
int BuiltinVectorIndex(const char* name)
{
    int index = -1;
    FindBuiltinVectorParam(name, &index);
    return index;
}

int BuiltinMatrixIndex(const char* name)
{
    int index = -1;
    FindBuiltinMatrixParam(name, &index);
    return index;
}

// Unlike the two index helpers, this one looks the name up on each call.
TexEnv& BuiltinTexEnv(GfxDevice& device, const char* name)
{
    int index = -1;
    FindBuiltinTextureParam(name, &index);
    return device.GetBuiltinParamValues().GetTexEnvParam(index);
}

// Leaves exactly one keyword of the pair enabled, whatever was set before.
void SwitchKeywordPair(ShaderKeywordSet& keywords, int on, int off)
{
    keywords.Enable(on);
    keywords.Disable(off);
}
}

void SetObjectMatrixWithScaleKind(GfxDevice& device, const Matrix4x4f& matrix, int transformType)
{
    device.SetWorldMatrixAndType(matrix.m_Data, transformType);
}

void SetObjectScaleAndLODFade(GfxDevice& device, float fade, float inverseScale)
{
    // The value a renderer has while no cross-fade is running.
    const float kNoFade = 0.999F;
    static const int kLODFade = GetShaderKeywordIndex("ENABLE_LOD_FADE");
    device.SetInverseScale(inverseScale);
    device.GetBuiltinParamValues().SetVectorParam(kShaderVecScale, Vector4f(0.0F, 0.0F, fade, inverseScale));
    // An exact comparison: only the very constant counts as no fade, so passing 1.0 turns the
    // keyword on.
    if (fade != kNoFade)
        GetGlobalShaderKeywords().Enable(kLODFade);
    else
        GetGlobalShaderKeywords().Disable(kLODFade);
}

bool SetupLightmaps(const LightmapSettings& settings, int lightmapIndex, const Vector4f& tilingOffset, bool setMatrix)
{
    static const int kLightmapOff = GetShaderKeywordIndex("LIGHTMAP_OFF");
    static const int kLightmapOn = GetShaderKeywordIndex("LIGHTMAP_ON");
    static const int kDirLightmapOff = GetShaderKeywordIndex("DIRLIGHTMAP_OFF");
    static const int kDirLightmapOn = GetShaderKeywordIndex("DIRLIGHTMAP_ON");
    // Lightmaps mode of the directional maps.
    const int kDirectionalLightmaps = 2;

    // Zeroed first, so an index outside the table, such as -1, takes the same path as an entry
    // without a lightmap.
    int textureIDs[LightmapSettings::kTextureIDsPerLightmap] = {};
    if (lightmapIndex >= 0 && lightmapIndex < settings.GetLightmapTextureIDCount())
        std::copy_n(&settings.GetLightmapTextureIDs()[lightmapIndex * LightmapSettings::kTextureIDsPerLightmap],
            int(LightmapSettings::kTextureIDsPerLightmap), textureIDs);

    ShaderKeywordSet& keywords = GetGlobalShaderKeywords();
    // The first map alone decides. Textures and vectors from an earlier renderer stay bound; only
    // the keywords change.
    if (textureIDs[0] == 0)
    {
        SwitchKeywordPair(keywords, kLightmapOff, kLightmapOn);
        SwitchKeywordPair(keywords, kDirLightmapOff, kDirLightmapOn);
        return false;
    }
    SwitchKeywordPair(keywords, kLightmapOn, kLightmapOff);
    if (settings.GetLightmapsMode() == kDirectionalLightmaps)
        SwitchKeywordPair(keywords, kDirLightmapOn, kDirLightmapOff);
    else
        SwitchKeywordPair(keywords, kDirLightmapOff, kDirLightmapOn);

    GfxDevice& device = GetGfxDevice();
    const int black = GetBuiltinBlackTextureID();
    BuiltinTexEnv(device, "corvid_Lightmap").SetTextureAndScale(textureIDs[0], 1.0F, 1.0F);
    // A missing second or third map is replaced by black, so that no texture of the previous
    // renderer stays in its slot.
    BuiltinTexEnv(device, "corvid_LightmapInd").SetTextureAndScale(textureIDs[1] != 0 ? textureIDs[1] : black, 1.0F, 1.0F);
    BuiltinTexEnv(device, "corvid_LightmapThird").SetTextureAndScale(textureIDs[2] != 0 ? textureIDs[2] : black, 1.0F, 1.0F);

    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    static const int kLightmapST = BuiltinVectorIndex("corvid_LightmapST");
    values.SetVectorParam(kLightmapST, tilingOffset);
    if (setMatrix)
    {
        static const int kLightmapMatrix = BuiltinMatrixIndex("corvid_LightmapMatrix");
        // The tiling and offset again, as a matrix: u becomes u * x + z and v becomes v * y + w.
        // With (0.5, 0.5, 0.25, 0) the point (1, 1) goes to (0.75, 0.5).
        Matrix4x4f matrix = Matrix4x4f::identity;
        matrix.m_Data[0] = tilingOffset.x;
        matrix.m_Data[5] = tilingOffset.y;
        matrix.m_Data[12] = tilingOffset.z;
        matrix.m_Data[13] = tilingOffset.w;
        values.SetMatrixParam(kLightmapMatrix, matrix);
    }
    return true;
}

// Writes straight into the given material and restores nothing afterwards.
bool ApplyCustomProperties(const BaseRenderer& renderer, Corvid::Material& material, const IntShader& shader, int subShaderIndex)
{
    const RendererPropertyBlock* block = renderer.GetCustomProperties();
    if (block == nullptr)
        return false;
    const std::vector<int32_t>& used = shader.GetSubShader(subShaderIndex).referencedProperties;
    for (const RendererPropertyBlock::Record& record : block->records)
    {
        // Properties the subshader does not reference are skipped and keep the material's own
        // value.
        if (std::find(used.begin(), used.end(), record.propertyIndex) == used.end())
            continue;
        FastPropertyName name;
        name.index = record.propertyIndex;
        // All records share one float array. The kind tells how many floats belong to a record: 1,
        // 4 or 16, so a vector at offset 4 reads values 4 to 7, and the block must hold that many.
        const float* value = block->values.data() + record.offset;
        switch (record.kind)
        {
            case RendererPropertyBlock::kFloat: material.SetFloat(name, value[0]); break;
            // Vectors go through the color setter, with x, y, z, w as r, g, b, a.
            case RendererPropertyBlock::kVector: material.SetColor(name, ColorRGBAf(value[0], value[1], value[2], value[3])); break;
            case RendererPropertyBlock::kMatrix:
            {
                Matrix4x4f matrix;
                std::copy_n(value, 16, matrix.m_Data);
                material.SetMatrix(name, matrix);
                break;
            }
            default: break;
        }
    }
    // True means the renderer has a block, even when no record matched the subshader.
    return true;
}
