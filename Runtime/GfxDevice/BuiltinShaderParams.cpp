/*
 * Translates between the names of the built-in shader parameters and their table indices. The
 * primary lists give an index its name by position; SortedTable merges each list with its aliases
 * into a sorted array, and Find does a binary search in that array. The lookups share s_Tables,
 * which Find builds when it is missing and ReleaseBuiltinShaderParamTables drops, so a later
 * lookup builds it again. BindBuiltinStateMatrix uses such a lookup to note where a program reads
 * a state matrix.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{
// The position in the list is the index, here and in the lists below, so inserting or moving a
// name changes the index of others. A list shorter than its count would end in null pointers,
// which SortedTable would pass to strcmp.
const char* const kStateMatrixNames[kBuiltinStateMatrixCount] = {
    "glstate_matrix_mvp", "glstate_matrix_modelview0", "_Object2World", "glstate_matrix_projection",
    "_World2Object", "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
    "glstate_matrix_texture0", "glstate_matrix_texture1", "glstate_matrix_texture2", "glstate_matrix_texture3",
    "glstate_matrix_texture4", "glstate_matrix_texture5", "glstate_matrix_texture6", "glstate_matrix_texture7",
    "_glesNormalMatrix",
};

// The order must match BuiltinVectorParam in the header: corvid_Scale stands at 40 and
// _glesFFColor at 79, as kShaderVecScale and kShaderVecFFColor say.
const char* const kVectorNames[kBuiltinVectorParamCount] = {
    "corvid_LightColor0", "corvid_LightColor1", "corvid_LightColor2", "corvid_LightColor3",
    "corvid_LightPosition0", "corvid_LightPosition1", "corvid_LightPosition2", "corvid_LightPosition3",
    "glstate_light0_spotDirection", "glstate_light1_spotDirection", "glstate_light2_spotDirection", "glstate_light3_spotDirection",
    "corvid_LightAtten0", "corvid_LightAtten1", "corvid_LightAtten2", "corvid_LightAtten3",
    "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0", "_WorldSpaceCameraPos",
    "_ProjectionParams", "_ScreenParams", "_ZBufferParams", "_LightPositionRange",
    "corvid_Ambient", "corvid_LightmapFade",
    "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3",
    "_LightShadowData", "corvid_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar",
    "corvid_ShadowSplitSpheres0", "corvid_ShadowSplitSpheres1", "corvid_ShadowSplitSpheres2", "corvid_ShadowSplitSpheres3",
    "corvid_ShadowSplitSqRadii", "corvid_ShadowFadeCenterAndType", "corvid_Scale",
    "corvid_SHAr", "corvid_SHAg", "corvid_SHAb", "corvid_SHBr", "corvid_SHBg", "corvid_SHBb", "corvid_SHC",
    "_Time", "_SinTime", "_CosTime", "_PiTime",
    "corvid_4LightPosX0", "corvid_4LightPosY0", "corvid_4LightPosZ0", "corvid_4LightAtten0",
    "corvid_LightmapST",
    "corvid_FogStart", "corvid_FogEnd", "corvid_FogDensity", "corvid_FogColor",
    "corvid_ColorSpaceGrey", "corvid_NPOTScale",
    "white_TexelSize", "black_TexelSize", "red_TexelSize", "gray_TexelSize", "grey_TexelSize",
    "grayscaleRamp_TexelSize", "greyscaleRamp_TexelSize", "bump_TexelSize", "lightmap_TexelSize",
    "corvid_Lightmap_TexelSize", "corvid_LightmapInd_TexelSize", "corvid_LightmapThird_TexelSize",
    "_LightTextureB0_TexelSize", "_GUIClipTexture_TexelSize", "_DitherMaskLOD_TexelSize", "corvid_RandomRotation16_TexelSize",
    "_glesFFColor",
    "_glesTextureEnvColor0", "_glesTextureEnvColor1", "_glesTextureEnvColor2", "_glesTextureEnvColor3",
    "_glesTextureEnvColor4", "_glesTextureEnvColor5", "_glesTextureEnvColor6", "_glesTextureEnvColor7",
    "_glesFrontMaterial.emission", "_glesFrontMaterial.ambient", "_glesFrontMaterial.diffuse",
    "_glesFrontMaterial.specular", "_glesFrontMaterial.shininess",
    "_glesAlphaTestReference", "_glesFogColor", "_glesFogParams",
};

const char* const kMatrixNames[kBuiltinMatrixParamCount] = {
    "_WorldToCamera", "_CameraToWorld", "_World2Shadow", "_World2Shadow1", "_World2Shadow2", "_World2Shadow3",
    "corvid_LightmapMatrix", "_Projector", "_ProjectorDistance", "_ProjectorClip", "_GUIClipTextureMatrix", "_LightMatrix0",
};

// Both spellings have their own entries, gray at 3 and grey at 4; neither is an alias of the
// other.
const char* const kTextureNames[kBuiltinTextureParamCount] = {
    "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump", "lightmap",
    "corvid_Lightmap", "corvid_LightmapInd", "corvid_LightmapThird", "_DitherMaskLOD", "corvid_RandomRotation16",
};

struct NamedIndex
{
    const char* name;
    int index;
};

// Second names for entries of kVectorNames, with indices written by hand: glstate_light1_position
// gives 5, the place of corvid_LightPosition1. They must be changed along with the list's order.
const NamedIndex kVectorAliases[] = {
    {"glstate_light0_diffuse", 0}, {"glstate_light1_diffuse", 1}, {"glstate_light2_diffuse", 2}, {"glstate_light3_diffuse", 3},
    {"glstate_light0_position", 4}, {"glstate_light1_position", 5}, {"glstate_light2_position", 6}, {"glstate_light3_position", 7},
    {"glstate_light0_attenuation", 12}, {"glstate_light1_attenuation", 13}, {"glstate_light2_attenuation", 14}, {"glstate_light3_attenuation", 15},
};

const NamedIndex kMatrixAliases[] = {
    {"corvid_World2Shadow", 2}, {"corvid_World2Shadow0", 2}, {"corvid_World2Shadow1", 3},
    {"corvid_World2Shadow2", 4}, {"corvid_World2Shadow3", 5},
};

enum Kind { kStateMatrices, kVectors, kMatrices, kTextures, kKindCount };

// One array of (name, index) per kind, sorted by byte-wise name order.
struct LookupTables
{
    std::vector<NamedIndex> byKind[kKindCount];
};

LookupTables* s_Tables = nullptr;

// Each name is stored with its index before sorting, so the index survives the move. Only pointers
// are kept, which is enough as the names are string literals. A name must occur once per kind,
// since std::sort does not fix the order of equals and Find takes the first.
template<size_t N>
std::vector<NamedIndex> SortedTable(const char* const (&names)[N], const NamedIndex* aliases, size_t aliasCount)
{
    std::vector<NamedIndex> table;
    table.reserve(N + aliasCount);
    for (size_t i = 0; i < N; ++i)
        table.push_back({names[i], int(i)});
    table.insert(table.end(), aliases, aliases + aliasCount);
    std::sort(table.begin(), table.end(), [](const NamedIndex& a, const NamedIndex& b) { return strcmp(a.name, b.name) < 0; });
    return table;
}

bool Find(Kind kind, const char* name, int* index)
{
    if (name == nullptr)
        return false;
    BuildBuiltinShaderParamTables();
    const std::vector<NamedIndex>& table = s_Tables->byKind[kind];
    // Must compare by strcmp as the sort does, or the search would miss names.
    auto found = std::lower_bound(table.begin(), table.end(), name,
        [](const NamedIndex& entry, const char* key) { return strcmp(entry.name, key) < 0; });
    // lower_bound gives the first name not below the key, which need not be equal: _World2Shadow4
    // lands on _WorldToCamera and is refused here.
    if (found == table.end() || strcmp(found->name, name) != 0)
        return false;
    // The index is written only on success, and a null pointer just asks whether the name exists.
    if (index != nullptr)
        *index = found->index;
    return true;
}

template<size_t N>
const char* NameAt(const char* const (&names)[N], int index)
{
    return index >= 0 && size_t(index) < N ? names[index] : nullptr;
}
}

void BuildBuiltinShaderParamTables()
{
    if (s_Tables != nullptr)
        return;
    LookupTables* tables = new LookupTables;
    tables->byKind[kStateMatrices] = SortedTable(kStateMatrixNames, nullptr, 0);
    tables->byKind[kVectors] = SortedTable(kVectorNames, kVectorAliases, std::size(kVectorAliases));
    tables->byKind[kMatrices] = SortedTable(kMatrixNames, kMatrixAliases, std::size(kMatrixAliases));
    tables->byKind[kTextures] = SortedTable(kTextureNames, nullptr, 0);
    // Set last, so that s_Tables is either null or points to finished arrays.
    s_Tables = tables;
}

void ReleaseBuiltinShaderParamTables()
{
    delete s_Tables;
    // Without the reset, the next build would return early and Find would read freed memory.
    s_Tables = nullptr;
}

bool FindBuiltinStateMatrixParam(const char* name, int* index) { return Find(kStateMatrices, name, index); }
bool FindBuiltinVectorParam(const char* name, int* index) { return Find(kVectors, name, index); }
bool FindBuiltinMatrixParam(const char* name, int* index) { return Find(kMatrices, name, index); }
bool FindBuiltinTextureParam(const char* name, int* index) { return Find(kTextures, name, index); }

const char* GetBuiltinStateMatrixName(int index) { return NameAt(kStateMatrixNames, index); }
const char* GetBuiltinVectorName(int index) { return NameAt(kVectorNames, index); }
const char* GetBuiltinMatrixName(int index) { return NameAt(kMatrixNames, index); }
const char* GetBuiltinTextureName(int index) { return NameAt(kTextureNames, index); }

bool BindBuiltinStateMatrix(BuiltinMatrixParamBindings& table, const char* name, int location, int rows, int columns)
{
    int index = -1;
    if (!FindBuiltinStateMatrixParam(name, &index))
        return false;
    // For _World2Object the index is 4, so entries[4] is replaced; binding the same name again
    // overwrites it. Rows and columns are narrowed to 16 bits.
    table.entries[index] = {location, int16_t(rows), int16_t(columns)};
    return true;
}
