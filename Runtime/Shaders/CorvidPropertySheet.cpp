/*
 * Moves property values between a material's saved maps and the shader library's sheets, in both
 * directions. One method fills gaps in the saved maps from a sheet of shader defaults; the other
 * overlays saved values on a runtime sheet. Saved colours stay as authored, and conversion to the
 * working colour space happens only on the way into the runtime sheet.
 */
#include "Runtime/Shaders/CorvidPropertySheet.h"
#include <set>
#include "External/hueform/PropertySheet.h"
#include "Runtime/Math/ColorSpace.h"

namespace
{
// The library's sheets are keyed by plain index and the saved maps by FastPropertyName, so lookups
// between them pass through here.
FastPropertyName NameOfIndex(int32_t index)
{
    FastPropertyName name;
    name.index = index;
    return name;
}
}

void CorvidPropertySheet::AddNewShaderProperties(const Hueform::PropertySheet& defaults)
{
    // emplace does nothing when the key exists, which is how values already saved survive.
    for (const Hueform::PropertySheet::Floats::value_type& entry : defaults.GetFloats())
        m_Floats.emplace(NameOfIndex(entry.first), entry.second);

    // A texture's _ST and _TexelSize vectors follow the texture; they are no colours.
    std::set<const float*> companions;
    // Companions are recognised by address: a texture entry points at the floats of its vectors,
    // and the loop below compares those pointers with the address of a vector's x.
    for (const Hueform::PropertySheet::Textures::value_type& entry : defaults.GetTextures())
    {
        companions.insert(entry.second.scaleOffset);
        companions.insert(entry.second.texelSize);
    }
    for (const Hueform::PropertySheet::Vectors::value_type& entry : defaults.GetVectors())
    {
        if (companions.count(&entry.second.x) != 0)
            continue;
        const Vector4f& v = entry.second;
        m_Colors.emplace(NameOfIndex(entry.first), ColorRGBAf(v.x, v.y, v.z, v.w));
    }

    for (const Hueform::PropertySheet::Textures::value_type& entry : defaults.GetTextures())
    {
        const FastPropertyName name = NameOfIndex(entry.first);
        if (m_TexEnvs.count(name) != 0)
            continue;
        // The default texture itself is not saved: the shader supplies it.
        const Matrix4x4f& matrix = entry.second.texEnv->GetMatrix();
        // Scale sits on the matrix diagonal and offset in elements 12 and 13: a matrix with 2 and
        // 3 at 0 and 5, and 0.5 and 0.25 at 12 and 13, is saved as scale (2, 3) and offset (0.5,
        // 0.25).
        CorvidTexEnv saved;
        saved.m_Scale = Vector2f(matrix[0], matrix[5]);
        saved.m_Offset = Vector2f(matrix[12], matrix[13]);
        m_TexEnvs.emplace(name, saved);
    }
}

void CorvidPropertySheet::AssignTo(Hueform::PropertySheet& sheet) const
{
    // The loops run over the sheet, not the saved maps, so saved names the shader does not declare
    // are passed over but kept. They also write to the sheet while iterating it, and set only
    // names just found in it.
    for (const Hueform::PropertySheet::Floats::value_type& entry : sheet.GetFloats())
    {
        const FloatMap::const_iterator saved = m_Floats.find(NameOfIndex(entry.first));
        if (saved != m_Floats.end())
            sheet.SetFloat(saved->first, saved->second);
    }
    for (const Hueform::PropertySheet::Vectors::value_type& entry : sheet.GetVectors())
    {
        const ColorMap::const_iterator saved = m_Colors.find(NameOfIndex(entry.first));
        if (saved == m_Colors.end())
            continue;
        // m_Colors holds plain vectors too, so the sheet decides which entries are colours. The
        // saved value is left unconverted; otherwise each rebuild would convert it again.
        const ColorRGBAf color = sheet.IsColor(saved->first) ? ConvertColorToWorkingSpace(saved->second) : saved->second;
        sheet.SetVector(saved->first, Vector4f(color.r, color.g, color.b, color.a));
    }
    for (const Hueform::PropertySheet::Textures::value_type& entry : sheet.GetTextures())
    {
        const TexEnvMap::const_iterator saved = m_TexEnvs.find(NameOfIndex(entry.first));
        if (saved == m_TexEnvs.end())
            continue;
        const CorvidTexEnv& env = saved->second;
        // Rotation and its centre come from the saved slot as well, so they outlast a rebuild
        // although they are not serialized.
        sheet.SetTextureFull(saved->first, env.m_Texture.Resolve(), env.m_Scale.x, env.m_Scale.y, env.m_Offset.x, env.m_Offset.y,
            env.rotationCenter.x, env.rotationCenter.y, env.rotation);
    }
}
