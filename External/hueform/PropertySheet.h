#pragma once
#include <cstdint>
#include <map>
#include <set>
#include "External/hueform/FastPropertyName.h"
#include "External/hueform/TexEnv.h"
#include "External/hueform/ThreadSharedObject.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"

class Texture;
namespace Corvid { class Material; }

namespace Hueform
{
// The materials module installs how a sheet's owning material learns that a texture
// it uses changed its UV scale or mip bias; null forgets it.
typedef void MaterialDirtyFunction(Corvid::Material* material);
void SetMaterialDirtyFunction(MaterialDirtyFunction* function);
void MarkMaterialPropertiesDirty(Corvid::Material* material);

// The property values of one material (or of the global set), keyed by property
// index. Lookups fall back from the sheet to the global sheet, and built-in names
// read the device's built-in values.
class PropertySheet : public ThreadSharedObject
{
public:
    // Where a looked-up value came from.
    enum Source
    {
        kSourceSheet = 0,
        kSourceGlobal = 1,
        kSourceBuiltin = 2,
        kSourceNotInitialised = 3,
        kSourceNotFound = 4
    };

    // A texture property: its environment (owned) and its _ST and _TexelSize
    // companions, which point into the vectors or at a built-in vector.
    struct TextureProperty
    {
        TexEnv* texEnv;
        float* scaleOffset;
        float* texelSize;
    };

    typedef std::map<int32_t, float> Floats;
    typedef std::map<int32_t, Vector4f> Vectors;
    typedef std::map<int32_t, Matrix4x4f> Matrices;
    typedef std::map<int32_t, TextureProperty> Textures;
    typedef std::set<int32_t> ColorNames;

    PropertySheet() = default;
    // The owner starts null; every texture gets an environment of its own.
    PropertySheet(const PropertySheet& other);
    ~PropertySheet() override;

    void SetFloat(FastPropertyName name, float value) { m_Floats[name.index] = value; }
    void SetVector(FastPropertyName name, const Vector4f& value) { m_Vectors[name.index] = value; }
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value) { m_Matrices[name.index] = value; }
    // An absent vector becomes zeros with the one component set.
    void SetVectorComponent(FastPropertyName name, int component, float value);
    void AddColorName(FastPropertyName name) { m_ColorNames.insert(name.index); }
    bool IsColor(FastPropertyName name) const { return m_ColorNames.count(name.index) != 0; }
    bool HasProperty(FastPropertyName name) const;

    float GetFloat(FastPropertyName name, int* source = nullptr) const;
    const Vector4f& GetVector(FastPropertyName name, int* source = nullptr) const;
    const Matrix4x4f& GetMatrix(FastPropertyName name, int* source = nullptr) const;

    TexEnv* GetTexEnv(FastPropertyName name) const;
    const TextureProperty* FindTexture(FastPropertyName name) const;
    // The environment that draws the property for a wanted dimension (any = 5):
    // built-in, the sheet's, its default, the global sheet's, else the default
    // environment of that dimension.
    TexEnv* GetTexEnvForDimension(FastPropertyName name, int dimension, int* source = nullptr) const;
    // A texture stage's environment (any dimension); a stage naming a matrix
    // property makes the environment take its matrix from that property.
    TexEnv* GetTexEnvForBinding(FastPropertyName textureProperty, int32_t matrixProperty) const;
    // Dimension and texgen of the environment of the name, (-1, -1) when none.
    void GetTexGenInfo(FastPropertyName name, int& dimension, int& texGen) const;

    // Null assigns none and resets the companions.
    void SetTexture(FastPropertyName name, Texture* texture);
    void SetTextureFull(FastPropertyName name, Texture* texture, float scaleX, float scaleY, float offsetX, float offsetY,
        float centerX, float centerY, float rotationDegrees);
    void SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value);
    void SetTextureRotation(FastPropertyName name, float degrees);
    // A declared texture property: its environment is a copy of the given one.
    void AddTextureProperty(FastPropertyName name, const TexEnv& declared);

    int GetMemoryUsage() const;

    Corvid::Material* GetOwnerMaterial() const { return m_Owner; }
    void SetOwnerMaterial(Corvid::Material* owner) { m_Owner = owner; }

    const Floats& GetFloats() const { return m_Floats; }
    const Vectors& GetVectors() const { return m_Vectors; }
    const Matrices& GetMatrices() const { return m_Matrices; }
    const Textures& GetTextures() const { return m_Textures; }
    const ColorNames& GetColorNames() const { return m_ColorNames; }

private:
    // The sheet's value, else the global sheet's; tagged names read the device.
    template<class T, class BuiltinReader>
    const T& Lookup(const std::map<int32_t, T> PropertySheet::*values, FastPropertyName name, int* source, const T& fallback,
        BuiltinReader builtin) const;
    TextureProperty& EnsureTextureRecord(FastPropertyName name, const TexEnv* declared = nullptr);
    float* Companion(FastPropertyName name, const char* suffix, const Vector4f& initial);
    void SetTextureWithScaleOffset(FastPropertyName name, Texture* texture, bool hasTransform, const float transform[7]);
    const TexEnv* FindGlobalTexEnv(FastPropertyName name) const;

    Floats m_Floats;
    Vectors m_Vectors;
    Matrices m_Matrices;
    Textures m_Textures;
    ColorNames m_ColorNames;
    Corvid::Material* m_Owner = nullptr;
};
}
