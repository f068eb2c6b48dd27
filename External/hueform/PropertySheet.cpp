/*
 * Holds the values a shader reads by name: floats, vectors, matrices and textures, in maps keyed
 * by name index. The value getters try the built-in tables, then this sheet, then the global
 * sheet, and report through source where the answer came from. A texture record owns its TexEnv
 * and points at two companion vectors, _ST and _TexelSize, stored in m_Vectors or among the
 * built-in values. The texture setters write through those pointers, so scale, offset and size can
 * be read as plain vectors.
 */
#include "External/hueform/PropertySheet.h"
#include <string>
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace Hueform
{
namespace
{
const char* const kSourceFile = "External/hueform/PropertySheet";
const Vector4f kZeroVector(0.0F, 0.0F, 0.0F, 0.0F);
const Vector4f kIdentityScaleOffset(1.0F, 1.0F, 0.0F, 0.0F);
const Vector4f kUnitTexelSize(1.0F, 1.0F, 1.0F, 1.0F);
const float kZeroFloat = 0.0F;

// While this is null, marking a material dirty does nothing.
MaterialDirtyFunction* s_MaterialDirty = nullptr;

void SetSource(int* source, int value)
{
    if (source != nullptr)
        *source = value;
}

void Store(float* target, const Vector4f& value)
{
    for (int i = 0; i < 4; ++i)
        target[i] = value[i];
}

bool Fits(const TexEnv* env, int wanted)
{
    // Texture ID 0 means no texture is assigned; such an environment fails even for kTexDimAny,
    // and the search moves on to the next candidate.
    return env != nullptr && env->GetTextureID() != 0 && (wanted == kTexDimAny || env->GetDimension() == wanted);
}

BuiltinShaderParamValues& BuiltinValues()
{
    return GetGfxDevice().GetBuiltinParamValues();
}

// Any tagged index reads the built-in tables by its low bits; one beyond the
// table (a texture or matrix index read as a vector, say) reads the default.
const Vector4f& BuiltinVector(FastPropertyName name)
{
    const int index = name.BuiltinIndex();
    return index < kBuiltinVectorParamCount ? BuiltinValues().GetVectorParam(index) : kZeroVector;
}

const Matrix4x4f& BuiltinMatrix(FastPropertyName name)
{
    const int index = name.BuiltinIndex();
    return index < kBuiltinMatrixParamCount ? BuiltinValues().GetMatrixParam(index) : Matrix4x4f::identity;
}
}

void SetMaterialDirtyFunction(MaterialDirtyFunction* function)
{
    s_MaterialDirty = function;
}

void MarkMaterialPropertiesDirty(Corvid::Material* material)
{
    if (s_MaterialDirty != nullptr && material != nullptr)
        s_MaterialDirty(material);
}

PropertySheet::PropertySheet(const PropertySheet& other)
    : ThreadSharedObject(), m_Floats(other.m_Floats), m_Vectors(other.m_Vectors), m_Matrices(other.m_Matrices),
      m_ColorNames(other.m_ColorNames)
{
    // The value maps copy directly, but a texture record holds an owning pointer and pointers into
    // its own sheet's vectors. Copying it as it stands would delete the TexEnv twice and write to
    // the other sheet, so each record is rebuilt for this one.
    for (const Textures::value_type& entry : other.m_Textures)
    {
        FastPropertyName name;
        name.index = entry.first;
        TextureProperty& record = EnsureTextureRecord(name, entry.second.texEnv);
        for (int i = 0; i < 4; ++i)
        {
            record.scaleOffset[i] = entry.second.scaleOffset[i];
            record.texelSize[i] = entry.second.texelSize[i];
        }
    }
}

PropertySheet::~PropertySheet()
{
    // The companion vectors need no delete: they belong to m_Vectors or to the device's built-in
    // values.
    for (Textures::value_type& entry : m_Textures)
        delete entry.second.texEnv;
}

void PropertySheet::SetVectorComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    Vectors::iterator found = m_Vectors.find(name.index);
    // A vector that does not exist yet starts at zero, so setting component 1 to 2 gives (0, 2, 0,
    // 0).
    if (found == m_Vectors.end())
        found = m_Vectors.emplace(name.index, kZeroVector).first;
    found->second[component] = value;
}

bool PropertySheet::HasProperty(FastPropertyName name) const
{
    // Looks in this sheet alone, without the built-in and global values that the getters also try.
    return m_Floats.count(name.index) != 0 || m_Vectors.count(name.index) != 0 || m_Matrices.count(name.index) != 0 ||
        m_Textures.count(name.index) != 0;
}

// One search serves all three value types. The map is passed as a member pointer so that the same
// map can be read from this sheet and then from the global one. The result refers to stored data
// or to fallback itself, so fallback must outlive the call; the callers pass constants with static
// storage.
template<class T, class BuiltinReader>
const T& PropertySheet::Lookup(const std::map<int32_t, T> PropertySheet::*values, FastPropertyName name, int* source,
    const T& fallback, BuiltinReader builtin) const
{
    if (name.index == -1)
    {
        SetSource(source, kSourceNotInitialised);
        return fallback;
    }
    // Built-in names are answered before the maps are searched, so a sheet entry under such an
    // index has no effect here.
    if (name.IsBuiltin())
    {
        SetSource(source, kSourceBuiltin);
        return builtin(name);
    }
    typename std::map<int32_t, T>::const_iterator found = (this->*values).find(name.index);
    if (found != (this->*values).end())
    {
        SetSource(source, kSourceSheet);
        return found->second;
    }
    const PropertySheet* global = GetGlobalProperties();
    // The comparison with this spares the global sheet a second search of its own map.
    if (global != nullptr && global != this)
    {
        found = (global->*values).find(name.index);
        if (found != (global->*values).end())
        {
            SetSource(source, kSourceGlobal);
            return found->second;
        }
    }
    SetSource(source, kSourceNotFound);
    return fallback;
}

float PropertySheet::GetFloat(FastPropertyName name, int* source) const
{
    // A built-in float is the first component of the built-in vector.
    return Lookup(&PropertySheet::m_Floats, name, source, kZeroFloat, [](FastPropertyName n) -> const float& { return BuiltinVector(n).x; });
}

const Vector4f& PropertySheet::GetVector(FastPropertyName name, int* source) const
{
    return Lookup(&PropertySheet::m_Vectors, name, source, kZeroVector, BuiltinVector);
}

const Matrix4x4f& PropertySheet::GetMatrix(FastPropertyName name, int* source) const
{
    return Lookup(&PropertySheet::m_Matrices, name, source, Matrix4x4f::identity, BuiltinMatrix);
}

TexEnv* PropertySheet::GetTexEnv(FastPropertyName name) const
{
    Textures::const_iterator found = m_Textures.find(name.index);
    return found != m_Textures.end() ? found->second.texEnv : nullptr;
}

const PropertySheet::TextureProperty* PropertySheet::FindTexture(FastPropertyName name) const
{
    Textures::const_iterator found = m_Textures.find(name.index);
    return found != m_Textures.end() ? &found->second : nullptr;
}

const TexEnv* PropertySheet::FindGlobalTexEnv(FastPropertyName name) const
{
    const PropertySheet* global = GetGlobalProperties();
    return global != nullptr ? global->GetTexEnv(name) : nullptr;
}

// Takes the first environment that passes Fits, trying in turn the built-in one, this sheet's own,
// the default its own entry names, and the global one of the same name. A property asked for as 2D
// but holding a cube texture therefore moves on to its default.
TexEnv* PropertySheet::GetTexEnvForDimension(FastPropertyName name, int dimension, int* source) const
{
    if (name.IsBuiltin())
    {
        TexEnv* builtin = GetBuiltinTexEnv(name);
        if (Fits(builtin, dimension))
        {
            SetSource(source, kSourceBuiltin);
            return builtin;
        }
    }
    if (TexEnv* own = GetTexEnv(name))
    {
        if (Fits(own, dimension))
        {
            SetSource(source, kSourceSheet);
            return own;
        }
        // An own entry that does not fit can still name a default, which is either a built-in
        // texture or a property of the global sheet. With an invalid index, just the search by the
        // original name remains.
        FastPropertyName fallback;
        fallback.index = own->GetDefaultTexture();
        if (fallback.IsBuiltin())
        {
            TexEnv* builtin = GetBuiltinTexEnv(fallback);
            if (Fits(builtin, dimension))
            {
                SetSource(source, kSourceBuiltin);
                return builtin;
            }
        }
        else if (fallback.IsValid())
        {
            const TexEnv* global = FindGlobalTexEnv(fallback);
            if (Fits(global, dimension))
            {
                SetSource(source, kSourceGlobal);
                return const_cast<TexEnv*>(global);
            }
        }
    }
    const TexEnv* global = FindGlobalTexEnv(name);
    if (Fits(global, dimension))
    {
        SetSource(source, kSourceGlobal);
        // The caller gets a mutable pointer to the global sheet's own environment, not a copy, so
        // a change made through it shows in other sheets that resolve to it.
        return const_cast<TexEnv*>(global);
    }
    SetSource(source, kSourceNotFound);
    // Source says not found although the device's default for the dimension is returned, so a
    // caller that cares has to read source, not test the pointer.
    return GetDefaultTexEnv(dimension);
}

TexEnv* PropertySheet::GetTexEnvForBinding(FastPropertyName textureProperty, int32_t matrixProperty) const
{
    TexEnv* env = GetTexEnvForDimension(textureProperty, kTexDimAny);
    // A matrixProperty of -1 means the binding has none and leaves the environment's earlier
    // setting in place.
    if (env != nullptr && matrixProperty != -1)
        env->SetMatrixProperty(matrixProperty);
    return env;
}

void PropertySheet::GetTexGenInfo(FastPropertyName name, int& dimension, int& texGen) const
{
    // No test for an assigned texture here, unlike in GetTexEnvForDimension: an empty slot still
    // reports its texture generation. Both outputs are -1 when there is no environment at all.
    const TexEnv* env = nullptr;
    if (name.IsBuiltin())
        env = GetBuiltinTexEnv(name);
    else if (!(env = GetTexEnv(name)))
        env = FindGlobalTexEnv(name);
    dimension = env != nullptr ? env->GetDimension() : -1;
    texGen = env != nullptr ? env->GetTexGen() : -1;
}

// Finds or creates the vector called name plus suffix and returns the address of its first
// component; _MainTex with _ST gives _MainTex_ST. Callers index the result from 0 to 3, so the
// four components must lie next to each other.
float* PropertySheet::Companion(FastPropertyName name, const char* suffix, const Vector4f& initial)
{
    const std::string text = std::string(name.GetName()) + suffix;
    int builtin = -1;
    // A built-in companion is shared through the device and keeps its current value; initial is
    // not written to it.
    if (FindBuiltinVectorParam(text.c_str(), &builtin))
        return &BuiltinValues().GetVectorParam(builtin).x;
    const FastPropertyName companion(text.c_str());
    // Emplace leaves an existing vector alone, so a value set before the texture record was made
    // survives. The address stays good while other vectors are added, because std::map does not
    // move its entries, but erasing this one would leave the record with a dangling pointer.
    return &m_Vectors.emplace(companion.index, initial).first->second.x;
}

PropertySheet::TextureProperty& PropertySheet::EnsureTextureRecord(FastPropertyName name, const TexEnv* declared)
{
    Textures::iterator found = m_Textures.find(name.index);
    // An existing record is returned as it is and declared is ignored, so declaring a property
    // again keeps its texture and scale.
    if (found != m_Textures.end())
        return found->second;
    TextureProperty record;
    // The sheet gets a copy of its own, freed in the destructor, so later changes do not reach the
    // declared environment.
    record.texEnv = declared != nullptr ? new TexEnv(*declared) : new TexEnv();
    record.texEnv->SetOwner(this);
    record.scaleOffset = Companion(name, "_ST", kIdentityScaleOffset);
    record.texelSize = Companion(name, "_TexelSize", kUnitTexelSize);
    return m_Textures.emplace(name.index, record).first->second;
}

void PropertySheet::AddTextureProperty(FastPropertyName name, const TexEnv& declared)
{
    EnsureTextureRecord(name, &declared);
}

void PropertySheet::SetTexture(FastPropertyName name, Texture* texture)
{
    // Without a transform, the scale and offset the environment holds after the assignment are the
    // ones written to _ST.
    SetTextureWithScaleOffset(name, texture, false, nullptr);
}

void PropertySheet::SetTextureFull(FastPropertyName name, Texture* texture, float scaleX, float scaleY, float offsetX,
    float offsetY, float centerX, float centerY, float rotationDegrees)
{
    const float transform[7] = {scaleX, scaleY, offsetX, offsetY, centerX, centerY, rotationDegrees};
    SetTextureWithScaleOffset(name, texture, true, transform);
}

// transform: scale x, y, offset x, y, rotation center x, y, rotation degrees.
void PropertySheet::SetTextureWithScaleOffset(FastPropertyName name, Texture* texture, bool hasTransform, const float transform[7])
{
    TextureProperty& record = EnsureTextureRecord(name);
    TexEnv& env = *record.texEnv;
    if (texture == nullptr)
    {
        // Clearing also resets the companions, so a shader reads scale 1, offset 0 and a texel
        // size of 1 instead of the old texture's numbers.
        env.AssignTexture(0, kTexDimNone, nullptr, nullptr);
        Store(record.scaleOffset, kIdentityScaleOffset);
        Store(record.texelSize, kUnitTexelSize);
        return;
    }
    env.AssignTexture(texture->GetTextureID(), texture->GetDimension(), texture, record.scaleOffset);
    if (hasTransform)
    {
        env.SetOffset(transform[2], transform[3]);
        env.SetScale(transform[0], transform[1]);
        env.SetRotationCenter(transform[4], transform[5]);
        env.SetRotation(transform[6]);
        env.ComputeMatrix();
    }
    // The stored scale includes the texture's own UV scale, while the offset goes in as it is:
    // scale 2 on a texture with UV scale 0.5 stores 1.
    Store(record.scaleOffset, Vector4f(env.GetScaleX() * texture->GetUVScaleX(), env.GetScaleY() * texture->GetUVScaleY(),
        env.GetOffsetX(), env.GetOffsetY()));
    // Components 0 and 1 are the size of a texel, 2 and 3 the width and height of the data.
    Store(record.texelSize, Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetDataWidth()),
        float(texture->GetDataHeight())));
    const int declared = env.GetDeclaredDimension();
    // A mismatch is reported but not undone: the texture stays assigned, and a lookup for the
    // declared dimension passes over it through Fits.
    if (declared != kTexDimAny && declared != texture->GetDimension())
    {
        const std::string message = FormatString("Error assigning %s texture to %s texture property '%s': Dimensions must match",
            GetTextureDimensionName(texture->GetDimension()), GetTextureDimensionName(declared), name.GetName());
        CORVID_ERROR_AT(kSourceFile, __LINE__, message.c_str());
    }
}

void PropertySheet::SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    TextureProperty& record = EnsureTextureRecord(name);
    TexEnv& env = *record.texEnv;
    env.SetScaleOffsetComponent(component, value);
    // The environment keeps the plain value and the companion gets it times the UV scale, in line
    // with SetTextureWithScaleOffset. Setting component 0 to 3 with a UV scale of 0.5 stores 1.5;
    // components 2 and 3, the offset, are not scaled.
    if (component == 0)
        value *= env.GetUVScaleX();
    else if (component == 1)
        value *= env.GetUVScaleY();
    record.scaleOffset[component] = value;
}

void PropertySheet::SetTextureRotation(FastPropertyName name, float degrees)
{
    EnsureTextureRecord(name).texEnv->SetRotation(degrees);
}

int PropertySheet::GetMemoryUsage() const
{
    // An estimate from a fixed cost per entry, which leaves out the TexEnv objects and the maps'
    // own overhead. Two floats and one vector give 132 + 16 + 20 = 168.
    return 132 + 8 * int(m_Floats.size() + m_ColorNames.size()) + 20 * int(m_Vectors.size()) + 68 * int(m_Matrices.size()) +
        16 * int(m_Textures.size());
}
}
