#pragma once
#include <cstdint>
#include "External/hueform/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Utilities/LinkedList.h"

class Texture;
namespace Hueform { class PropertySheet; }

enum { kTexDimCount = kTexDimAny + 1 };

// "NONE", "1D", "2D", "3D", "cubemap", "any"; "" outside the codes.
const char* GetTextureDimensionName(int dimension);

// What one texture property contributes to a draw: the bound texture (or the
// default standing in for it), its dimension, the texture matrix from scale,
// offset and rotation, the texture's UV scale and mip bias, and the texgen mode.
class TexEnv
{
public:
    TexEnv();
    // Everything but the owner and the _ST link; joins the source's texture's users.
    TexEnv(const TexEnv& other);
    // A property declaration's texture block.
    TexEnv(const char* defaultTextureName, int dimension, int texGen, const char* matrixPropertyName);
    TexEnv& operator=(const TexEnv&) = delete;
    ~TexEnv() = default;

    // Binds a texture (ID 0 = none, so the default stands in). A texture object
    // gives its UV scale and mip bias, takes this environment into its users and is
    // checked against the declared dimension.
    void AssignTexture(int textureID, int dimension, Texture* texture, float* scaleOffsetTarget);
    // Assigns the texture (none when null) and gives its texel width, height and data
    // width, height; a built-in vector index other than -1 takes the same values.
    void AssignTextureWithInfo(Texture* texture, float info[4], int builtinVectorIndex);
    // Binds an ID directly, outside any texture's users (screen GUI drawing).
    void SetTextureAndScale(int textureID, float uvScaleX, float uvScaleY);

    // c: 0 scale x, 1 scale y, 2 offset x, 3 offset y.
    void SetScaleOffsetComponent(int component, float value);
    void SetScale(float x, float y);
    void SetOffset(float x, float y);
    void SetRotation(float degrees);
    void SetRotationCenter(float x, float y);
    void SetMatrix(const Matrix4x4f& matrix);
    void SetTexGen(int mode) { m_TexGen = mode; }
    void ResetMatrix();
    void ComputeMatrix();

    // From the bound texture.
    void OnUVScaleChanged(float x, float y);
    void OnMipBiasChanged(float bias);

    void SetOwner(Hueform::PropertySheet* owner) { m_Owner = owner; }
    Hueform::PropertySheet* GetOwner() const { return m_Owner; }
    void SetDimension(int dimension) { m_Dimension = dimension; }
    void SetDeclaredDimension(int dimension) { m_DeclaredDimension = dimension; }
    void SetMatrixProperty(int32_t property)
    {
        m_MatrixProperty = property;
        m_IdentityMatrix = false;
    }
    void SetDefaultTexture(FastPropertyName name) { m_DefaultTexture = name.index; }
    // The texture drawn when nothing is assigned and no default resolves.
    void SetEffectiveTextureAndDimension(int textureID, int dimension)
    {
        m_EffectiveTextureID = textureID;
        m_Dimension = dimension;
    }

    int GetDimension() const { return m_Dimension; }
    int GetDeclaredDimension() const { return m_DeclaredDimension; }
    int GetTextureID() const { return m_TextureID; }
    int GetEffectiveTextureID() const { return m_EffectiveTextureID; }
    float GetUVScaleX() const { return m_UVScaleX; }
    float GetUVScaleY() const { return m_UVScaleY; }
    float GetMipBias() const { return m_MipBias; }
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    int32_t GetMatrixProperty() const { return m_MatrixProperty; }
    bool IsIdentityMatrix() const { return m_IdentityMatrix; }
    int GetTexGen() const { return m_TexGen; }
    int32_t GetDefaultTexture() const { return m_DefaultTexture; }
    float GetScaleX() const { return m_ScaleX; }
    float GetScaleY() const { return m_ScaleY; }
    float GetOffsetX() const { return m_OffsetX; }
    float GetOffsetY() const { return m_OffsetY; }
    float GetRotation() const { return m_Rotation; }
    bool IsInTextureUsers() const { return m_UserLink.IsInList(); }
    const float* GetScaleOffsetTarget() const { return m_ScaleOffsetTarget; }

    // 3D and cube textures need the caps' support.
    static bool IsDimensionSupported(int dimension);

    // The texture's user list holds these nodes.
    typedef ListNode<TexEnv> UserNode;
    UserNode& GetUserNode() { return m_UserLink; }

private:
    void MarkOwnerDirty();
    int ResolveDefaultTextureID() const;

    int m_Dimension;
    int m_DeclaredDimension;
    int m_TextureID;
    int m_EffectiveTextureID;
    UserNode m_UserLink;
    Hueform::PropertySheet* m_Owner;
    float* m_ScaleOffsetTarget;
    float m_UVScaleX, m_UVScaleY;
    float m_MipBias;
    Matrix4x4f m_Matrix;
    int32_t m_MatrixProperty;
    float m_ScaleX, m_ScaleY;
    float m_OffsetX, m_OffsetY;
    float m_CenterX, m_CenterY;
    float m_Rotation;
    bool m_IdentityMatrix;
    int m_TexGen;
    int32_t m_DefaultTexture;
};

// One texture unit's share of a draw, filled from an environment and applied.
struct TextureUnitState
{
    int textureID;
    int32_t propertyName;
    float bias;
    uint8_t dimensionAndTexGen;   // texgen in the high 4 bits, dimension in the low 4
    bool identityMatrix;
    Matrix4x4f matrix;

    int GetDimension() const { return dimensionAndTexGen & 0x0F; }
    int GetTexGen() const { return dimensionAndTexGen >> 4; }
};

// An environment without any texture takes the default texture of its declared
// dimension (and draws as 2D when declared none or any).
void PrepareTextureUnitState(TexEnv& env, int32_t propertyName, const Hueform::PropertySheet* sheet, TextureUnitState& state);
// Units 8 and above get no texture transform.
void ApplyTextureUnitState(int unit, const TextureUnitState& state);
