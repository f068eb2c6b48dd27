#pragma once
#include <map>
#include "External/hueform/FastPropertyName.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Serialize/SerializeTraits.h"

namespace Hueform { class PropertySheet; }

// A material's saved texture slot. The rotation exists only at run time: it is
// handed to the texture environment with scale and offset but never stored.
struct CorvidTexEnv
{
    Vector2f m_Scale = Vector2f(1.0F, 1.0F);
    Vector2f m_Offset = Vector2f(0.0F, 0.0F);
    Vector2f rotationCenter = Vector2f(0.0F, 0.0F);
    float rotation = 0.0F;
    PPtr<Texture> m_Texture;

    DECLARE_SERIALIZED_RECORD(CorvidTexEnv)
};

// The stored property values of a material, keyed by property index. They
// survive every rebuild of the material's runtime sheet, which starts from the
// shader's defaults and takes from here only the names the shader declares.
class CorvidPropertySheet
{
public:
    typedef std::map<FastPropertyName, CorvidTexEnv> TexEnvMap;
    typedef std::map<FastPropertyName, float> FloatMap;
    typedef std::map<FastPropertyName, ColorRGBAf> ColorMap;

    // Adds the shader's properties this sheet lacks; existing entries stay as they are.
    void AddNewShaderProperties(const Hueform::PropertySheet& defaults);
    // Copies the saved values of the names the runtime sheet holds into it.
    void AssignTo(Hueform::PropertySheet& sheet) const;

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;

    static constexpr int kTypeTreeVersion = 2;
    DECLARE_SERIALIZED_RECORD(CorvidPropertySheet)
};

template<class TransferFunction>
void CorvidTexEnv::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_Offset, "m_Offset");
}

template<class TransferFunction>
void CorvidPropertySheet::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
    {
        // Names, floats and colours hold no references; remapping the texture maps
        // in place keeps them from being rebuilt.
        for (TexEnvMap::value_type& entry : m_TexEnvs)
            transfer.Transfer(entry.second.m_Texture, "m_Texture");
        return;
    }
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kTypeTreeVersion);
    transfer.Transfer(m_TexEnvs, "m_TexEnvs");
    transfer.Transfer(m_Floats, "m_Floats");
    transfer.Transfer(m_Colors, "m_Colors");
}
