/*
 * Turns a texture property's settings into the state of one texture unit. The assigned ID is kept
 * apart from the effective one, which is what gets drawn and may come from a default. Scale,
 * offset, rotation and centre are stored separately and folded into one matrix whenever they
 * change, with a flag telling whether it can be treated as identity. While linked into a texture's
 * user list, an environment can be told of UV scale and mip bias changes, which it passes on by
 * marking the owner's material dirty. For drawing, PrepareTextureUnitState fills a state that
 * ApplyTextureUnitState then sends to the device.
 */
#include "External/hueform/TexEnv.h"
#include <cmath>
#include <string>
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "External/hueform/TexEnv";
// A scale this close to 1, or an offset or rotation this close to 0, leaves the identity flag
// alone.
const float kTolerance = 1e-6F;
const int kTextureTransformUnits = 8;
}

const char* GetTextureDimensionName(int dimension)
{
    // Indexed by dimension code, so the order must follow the kTexDim values.
    static const char* const kNames[kTexDimCount] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    return dimension >= 0 && dimension < kTexDimCount ? kNames[dimension] : "";
}

TexEnv::TexEnv()
    : m_Dimension(kTexDimNone), m_DeclaredDimension(kTexDimAny), m_TextureID(0), m_EffectiveTextureID(0),
      m_UserLink(this), m_Owner(nullptr), m_ScaleOffsetTarget(nullptr), m_UVScaleX(1.0F), m_UVScaleY(1.0F),
      m_MipBias(0.0F), m_Matrix(Matrix4x4f::identity), m_MatrixProperty(-1), m_ScaleX(1.0F), m_ScaleY(1.0F),
      m_OffsetX(0.0F), m_OffsetY(0.0F), m_CenterX(0.0F), m_CenterY(0.0F), m_Rotation(0.0F), m_IdentityMatrix(true),
      m_TexGen(kTexGenDisabled), m_DefaultTexture(-1)
{
}

// A list node belongs to one environment, so the copy gets its own and joins the list through the
// source node's neighbour; no texture pointer is stored to reach the list by. An unlinked source
// gives an unlinked copy.
TexEnv::TexEnv(const TexEnv& other)
    : m_Dimension(other.m_Dimension), m_DeclaredDimension(other.m_DeclaredDimension), m_TextureID(other.m_TextureID),
      m_EffectiveTextureID(other.m_EffectiveTextureID), m_UserLink(this), m_Owner(nullptr), m_ScaleOffsetTarget(nullptr),
      m_UVScaleX(other.m_UVScaleX), m_UVScaleY(other.m_UVScaleY), m_MipBias(other.m_MipBias), m_Matrix(other.m_Matrix),
      m_MatrixProperty(other.m_MatrixProperty), m_ScaleX(other.m_ScaleX), m_ScaleY(other.m_ScaleY),
      m_OffsetX(other.m_OffsetX), m_OffsetY(other.m_OffsetY), m_CenterX(other.m_CenterX), m_CenterY(other.m_CenterY),
      m_Rotation(other.m_Rotation), m_IdentityMatrix(other.m_IdentityMatrix), m_TexGen(other.m_TexGen),
      m_DefaultTexture(other.m_DefaultTexture)
{
    if (other.m_UserLink.IsInList())
        InsertListNode(*other.m_UserLink.GetNext(), m_UserLink);
}

TexEnv::TexEnv(const char* defaultTextureName, int dimension, int texGen, const char* matrixPropertyName) : TexEnv()
{
    if (defaultTextureName != nullptr)
        m_DefaultTexture = FastPropertyName(defaultTextureName).index;
    if (matrixPropertyName != nullptr && matrixPropertyName[0] != '\0')
    {
        m_MatrixProperty = FastPropertyName(matrixPropertyName).index;
        // The matrix will come from the sheet at draw time, so it can't be taken for identity
        // here.
        m_IdentityMatrix = false;
    }
    m_TexGen = texGen;
    m_Dimension = m_DeclaredDimension = dimension;
}

// Follows the default's name to another environment, built-in or in the global sheet, and takes
// only its effective ID, not its UV scale or bias. 0 means nothing was found, which
// PrepareTextureUnitState later replaces by a default for the declared dimension.
int TexEnv::ResolveDefaultTextureID() const
{
    if (m_DefaultTexture == -1)
        return 0;
    FastPropertyName name;
    name.index = m_DefaultTexture;
    if (name.IsBuiltin())
    {
        const TexEnv* builtin = GetBuiltinTexEnv(name);
        return builtin != nullptr ? builtin->GetEffectiveTextureID() : 0;
    }
    const Hueform::PropertySheet* global = Hueform::GetGlobalProperties();
    const TexEnv* env = global != nullptr ? global->GetTexEnv(name) : nullptr;
    return env != nullptr ? env->GetEffectiveTextureID() : 0;
}

void TexEnv::AssignTexture(int textureID, int dimension, Texture* texture, float* scaleOffsetTarget)
{
    m_TextureID = textureID;
    m_ScaleOffsetTarget = scaleOffsetTarget;
    m_EffectiveTextureID = textureID != 0 ? textureID : ResolveDefaultTextureID();
    m_Dimension = dimension;
    // Reset first, so that nothing of the previous texture lingers when only an ID is given.
    m_UVScaleX = m_UVScaleY = 1.0F;
    m_MipBias = 0.0F;
    if (texture == nullptr)
    {
        UnlinkListNode(m_UserLink);
        return;
    }
    m_UVScaleX = texture->GetUVScaleX();
    m_UVScaleY = texture->GetUVScaleY();
    m_MipBias = texture->GetSettings().m_MipBias;
    texture->AddTexEnvUser(m_UserLink);
    const int textureDimension = texture->GetDimension();
    // A mismatch is only logged; the assignment above stands.
    if (m_DeclaredDimension != kTexDimAny && m_DeclaredDimension != textureDimension)
    {
        const std::string message = FormatString("Error assigning %s texture to %s texture property: Dimensions must match",
            GetTextureDimensionName(textureDimension), GetTextureDimensionName(m_DeclaredDimension));
        CORVID_ERROR_AT(kSourceFile, __LINE__, message.c_str());
    }
}

void TexEnv::AssignTextureWithInfo(Texture* texture, float info[4], int builtinVectorIndex)
{
    if (texture != nullptr)
    {
        AssignTexture(texture->GetTextureID(), texture->GetDimension(), texture, nullptr);
        info[0] = texture->GetTexelSizeX();
        info[1] = texture->GetTexelSizeY();
        info[2] = float(texture->GetDataWidth());
        info[3] = float(texture->GetDataHeight());
    }
    else
    {
        AssignTexture(0, kTexDimNone, nullptr, nullptr);
        info[0] = info[1] = info[2] = info[3] = 1.0F;
    }
    if (builtinVectorIndex != -1)
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(builtinVectorIndex, Vector4f(info[0], info[1], info[2], info[3]));
}

// Changes only the effective ID; the assigned ID and the dimension stay as they were. Leaving the
// user list keeps changes of the earlier texture from overwriting the scale given here.
void TexEnv::SetTextureAndScale(int textureID, float uvScaleX, float uvScaleY)
{
    m_EffectiveTextureID = textureID;
    m_MipBias = 0.0F;
    UnlinkListNode(m_UserLink);
    m_UVScaleX = uvScaleX;
    m_UVScaleY = uvScaleY;
    m_ScaleOffsetTarget = nullptr;
}

void TexEnv::SetScaleOffsetComponent(int component, float value)
{
    m_IdentityMatrix = false;
    switch (component)
    {
    case 0: m_ScaleX = value; break;
    case 1: m_ScaleY = value; break;
    case 2: m_OffsetX = value; break;
    case 3: m_OffsetY = value; break;
    default: return;
    }
    // Rotation mixes the scale into entries 1 and 4 as well, so the whole matrix has to be
    // rebuilt.
    if (m_Rotation != 0.0F)
    {
        ComputeMatrix();
        return;
    }
    // The matrix is stored by columns: 0 and 5 scale x and y, 12 and 13 move them.
    m_Matrix[0] = m_ScaleX;
    m_Matrix[5] = m_ScaleY;
    m_Matrix[12] = m_OffsetX;
    m_Matrix[13] = m_OffsetY;
}

// Near-1 values snap to exactly 1, but the identity flag is not set back, since an offset or
// rotation may still be in force; ResetMatrix does that. The rebuild also replaces a matrix given
// through SetMatrix.
void TexEnv::SetScale(float x, float y)
{
    if (std::fabs(x - 1.0F) < kTolerance && std::fabs(y - 1.0F) < kTolerance)
    {
        m_ScaleX = m_ScaleY = 1.0F;
    }
    else
    {
        m_ScaleX = x;
        m_ScaleY = y;
        m_IdentityMatrix = false;
    }
    ComputeMatrix();
}

void TexEnv::SetOffset(float x, float y)
{
    if (std::fabs(x) < kTolerance && std::fabs(y) < kTolerance)
    {
        m_OffsetX = m_OffsetY = 0.0F;
    }
    else
    {
        m_OffsetX = x;
        m_OffsetY = y;
        m_IdentityMatrix = false;
    }
    ComputeMatrix();
}

void TexEnv::SetRotation(float degrees)
{
    m_Rotation = degrees;
    if (std::fabs(degrees) >= kTolerance)
        m_IdentityMatrix = false;
    ComputeMatrix();
}

// The identity flag can stay: without scale or rotation the centre cancels out, as in 0.5 + 0 - 1
// * 0.5 = 0 for entry 12.
void TexEnv::SetRotationCenter(float x, float y)
{
    m_CenterX = x;
    m_CenterY = y;
    ComputeMatrix();
}

// The separate scale, offset and rotation fields keep their old values, so a later SetScale or
// SetOffset builds from those and drops this matrix.
void TexEnv::SetMatrix(const Matrix4x4f& matrix)
{
    m_MatrixProperty = -1;
    m_Matrix = matrix;
    m_IdentityMatrix = false;
}

void TexEnv::ResetMatrix()
{
    m_MatrixProperty = -1;
    m_Matrix = Matrix4x4f::identity;
    m_IdentityMatrix = true;
    m_ScaleX = m_ScaleY = 1.0F;
    m_OffsetX = m_OffsetY = 0.0F;
    m_CenterX = m_CenterY = 0.0F;
    m_Rotation = 0.0F;
}

// Moves the centre to the origin, scales, rotates, then moves back and adds the offset. With 90
// degrees, scale 1 and centre (0.5, 0.5), c is 0 and s is 1, so entry 12 is 0.5 - 0.5 = 0 and
// entry 13 is 0.5 + 0.5 = 1: UV (0, 0) goes to (0, 1) and the centre stays put.
void TexEnv::ComputeMatrix()
{
    float c = 1.0F, s = 0.0F;
    if (m_Rotation != 0.0F)
    {
        const float radians = m_Rotation / 360.0F * 2.0F * float(M_PI);
        c = std::cos(radians);
        s = std::sin(radians);
    }
    const float sx = m_ScaleX, sy = m_ScaleY, cx = m_CenterX, cy = m_CenterY;
    Matrix4x4f& m = m_Matrix;
    for (float& entry : m.m_Data)
        entry = 0.0F;
    m[0] = c * sx;
    m[1] = -s * sx;
    m[4] = s * sy;
    m[5] = c * sy;
    m[12] = cx + m_OffsetX - c * sx * cx - s * sy * cy;
    m[13] = cy + m_OffsetY + s * sx * cx - c * sy * cy;
    m[10] = m[15] = 1.0F;
}

void TexEnv::OnUVScaleChanged(float x, float y)
{
    m_UVScaleX = x;
    m_UVScaleY = y;
    // The target must have room for four floats and outlive this link. Scale 2 with a UV scale of
    // 0.5 writes 1.
    if (m_ScaleOffsetTarget != nullptr)
    {
        m_ScaleOffsetTarget[0] = m_ScaleX * x;
        m_ScaleOffsetTarget[1] = m_ScaleY * y;
        m_ScaleOffsetTarget[2] = m_OffsetX;
        m_ScaleOffsetTarget[3] = m_OffsetY;
    }
    MarkOwnerDirty();
}

void TexEnv::OnMipBiasChanged(float bias)
{
    m_MipBias = bias;
    MarkOwnerDirty();
}

void TexEnv::MarkOwnerDirty()
{
    // Copies start without an owner, and a sheet may have no material; there is then nothing to
    // mark.
    if (m_Owner != nullptr && m_Owner->GetOwnerMaterial() != nullptr)
        Hueform::MarkMaterialPropertiesDirty(m_Owner->GetOwnerMaterial());
}

bool TexEnv::IsDimensionSupported(int dimension)
{
    if (dimension == kTexDim3D)
        return GetGraphicsCaps().has3DTextures;
    if (dimension == kTexDimCUBE)
        return GetGraphicsCaps().hasCubemaps;
    return true;
}

void PrepareTextureUnitState(TexEnv& env, int32_t propertyName, const Hueform::PropertySheet* sheet, TextureUnitState& state)
{
    state = TextureUnitState{};
    // The fallback is written back into the environment, not just into the state, so later calls
    // find it there.
    if (env.GetEffectiveTextureID() == 0)
    {
        const int declared = env.GetDeclaredDimension();
        env.SetEffectiveTextureAndDimension(GetDefaultTextureIDForDimension(declared),
            declared == kTexDimNone || declared == kTexDimAny ? kTexDim2D : declared);
    }
    state.textureID = env.GetEffectiveTextureID();
    state.propertyName = propertyName;
    // Texgen 3 with dimension 2 packs to 0x32; values above 15 would lose their high bits.
    state.dimensionAndTexGen = uint8_t((env.GetTexGen() & 0x0F) << 4 | (env.GetDimension() & 0x0F));
    state.bias = env.GetMipBias();
    if (env.GetMatrixProperty() == -1)
    {
        state.matrix = env.GetMatrix();
        state.identityMatrix = env.IsIdentityMatrix();
    }
    else
    {
        FastPropertyName name;
        name.index = env.GetMatrixProperty();
        state.matrix = sheet != nullptr ? sheet->GetMatrix(name) : Matrix4x4f::identity;
        state.identityMatrix = false;
    }
    if (env.GetUVScaleX() != 1.0F || env.GetUVScaleY() != 1.0F)
    {
        // Scales the first two rows in all four columns, so the offset shrinks too: scale 2 and
        // offset 0.5 with a UV scale of 0.5 become 1 and 0.25.
        for (int i = 0; i < 16; i += 4)
        {
            state.matrix[i] *= env.GetUVScaleX();
            state.matrix[i + 1] *= env.GetUVScaleY();
        }
        state.identityMatrix = false;
    }
}

// The state has no default values of its own, so PrepareTextureUnitState must have filled it.
void ApplyTextureUnitState(int unit, const TextureUnitState& state)
{
    GfxDevice& device = GetGfxDevice();
    device.SetTexture(unit, state.textureID, state.GetDimension());
    if (unit < kTextureTransformUnits)
        device.SetTextureTransform(unit, state.GetDimension(), state.GetTexGen(), state.identityMatrix, state.matrix.m_Data);
    device.SetTextureBias(unit, state.bias);
}
