#include "Runtime/Graphics/TextureQualityTargets.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Misc/QualitySettings.h"

namespace
{
// Level-of-detail groups do not exist in this player.
class TextureQualityTargets : public QualitySettingsTargets
{
public:
    void SetAnisotropicTextureLimit(int anisotropicTextures) override { SetAnisotropicFiltering(anisotropicTextures); }
    void SetMasterTextureLimit(int textureQuality) override { SetGlobalMipmapLimit(textureQuality, true); }
    bool HasLODGroupManager() override { return false; }
    void SetLODBias(float bias) override {}
    void SetMaximumLODLevel(int level) override {}
};
}

void InstallTextureQualityTargets()
{
    static TextureQualityTargets targets;
    QualitySettings::SetTargets(&targets);
}
