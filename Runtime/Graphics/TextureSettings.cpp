/*
 * Keeps the global anisotropy and mipmap limits and turns a texture's own settings into device
 * parameters. The anisotropy limits are read when settings are applied, so a mode change has to
 * apply them again on existing textures. A changed mipmap limit reloads textures to the device
 * instead.
 */
#include "Runtime/Graphics/TextureSettings.h"
#include <algorithm>
#include <vector>
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Graphics/TextureSettings";

int s_UserMinAniso = 1;
int s_UserMaxAniso = 16;
int s_AnisotropicFiltering = 1;
int s_GlobalMipmapLimit = 0;

void ReloadTextures(bool sorted)
{
    std::vector<InstanceID> textures;
    FindAllDerivedObjects(kClassIDTexture, &textures, sorted);
    // Works on IDs because an ID may have no object in memory; those are loaded first and skipped
    // if loading fails.
    for (InstanceID instanceID : textures)
    {
        Object* object = LookupInstanceMap(instanceID);
        if (object == nullptr)
            object = LoadObjectByInstanceID(instanceID);
        if (object != nullptr)
            static_cast<Texture*>(object)->ReloadToGfxDevice();
    }
}
}

void GLTextureSettings::Reset()
{
    *this = GLTextureSettings();
}

void GLTextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapMode = std::clamp(m_WrapMode, 0, 1);
}

int GLTextureSettings::GetEffectiveAnisotropy() const
{
    // Level 0 or filter mode 0 opts out, even when a higher minimum is in force.
    if (m_Aniso == 0 || m_FilterMode == 0)
        return 1;
    // With limits 9 and 16 a level of 4 becomes 9; with limits 1 and 1 a level of 8 becomes 1.
    if (m_Aniso < s_UserMinAniso)
        return s_UserMinAniso;
    return std::min(m_Aniso, s_UserMaxAniso);
}

void GLTextureSettings::Apply(int textureID, int dimension, bool hasMipMap, int colorSpace) const
{
    // The GL devices have no sRGB samplers: the colour space does not reach them.
    (void)colorSpace;
    GetGfxDevice().SetTextureParams(textureID, dimension, m_FilterMode, m_WrapMode, GetEffectiveAnisotropy(), hasMipMap);
}

void SetAnisoLimits(int minAniso, int maxAniso)
{
    s_UserMinAniso = minAniso;
    s_UserMaxAniso = maxAniso;
    if (minAniso < 1)
        CORVID_ERROR_AT(kSourceFile, __LINE__, "gUserMinAniso < 1");
    if (maxAniso > 16)
        CORVID_ERROR_AT(kSourceFile, __LINE__, "gUserMaxAniso > 16");
}

void GetAnisoLimits(int& minAniso, int& maxAniso)
{
    minAniso = s_UserMinAniso;
    maxAniso = s_UserMaxAniso;
}

void SetAnisotropicFiltering(int mode)
{
    // The initial mode 1 matches the initial limits 1 and 16, so setting it at start-up can return
    // here.
    if (mode == s_AnisotropicFiltering)
        return;
    s_AnisotropicFiltering = mode;
    if (mode == 0)
        SetAnisoLimits(1, 1);
    else if (mode == 2)
        SetAnisoLimits(9, 16);
    else
        SetAnisoLimits(1, 16);
    // Must follow the new limits, which GetEffectiveAnisotropy reads.
    std::vector<Object*> textures;
    FindAllDerivedObjectPointers(kClassIDTexture, &textures, false);
    for (Object* texture : textures)
        static_cast<Texture*>(texture)->ApplySettings();
}

int GetAnisotropicFiltering()
{
    return s_AnisotropicFiltering;
}

void SetGlobalMipmapLimit(int limit, bool reloadTextures)
{
    if (limit == s_GlobalMipmapLimit)
        return;
    // Stored before reloading, so GetGlobalMipmapLimit already returns the new value during the
    // reload. If reloadTextures is false, repeating the call with true and the same limit returns
    // early; ReloadAllTextures still reloads.
    s_GlobalMipmapLimit = limit;
    if (reloadTextures)
        ReloadTextures(false);
}

int GetGlobalMipmapLimit()
{
    return s_GlobalMipmapLimit;
}

void ReloadAllTextures()
{
    ReloadTextures(true);
}
