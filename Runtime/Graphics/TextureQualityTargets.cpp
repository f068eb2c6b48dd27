/*
 * Passes quality settings on to the global texture settings and the LOD group manager, through an
 * adapter object that InstallTextureQualityTargets registers.
 */
#include "Runtime/Graphics/TextureQualityTargets.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Misc/QualitySettings.h"

namespace
{
// The LOD group manager exists once the LOD group class is initialised.
class TextureQualityTargets : public QualitySettingsTargets
{
public:
    void SetAnisotropicTextureLimit(int anisotropicTextures) override { SetAnisotropicFiltering(anisotropicTextures); }
    void SetMasterTextureLimit(int textureQuality) override { SetGlobalMipmapLimit(textureQuality, true); }
    bool HasLODGroupManager() override { return GetLODGroupManagerPtr() != nullptr; }
    // The manager pointer is used unchecked here and in SetMaximumLODLevel, so HasLODGroupManager
    // must have returned true first.
    void SetLODBias(float bias) override { GetLODGroupManagerPtr()->SetLODBias(bias); }
    void SetMaximumLODLevel(int level) override { GetLODGroupManagerPtr()->SetMaximumLODLevel(level); }
};
}

void InstallTextureQualityTargets()
{
    // Static because QualitySettings is given its address, which must outlive this call.
    static TextureQualityTargets targets;
    QualitySettings::SetTargets(&targets);
}
