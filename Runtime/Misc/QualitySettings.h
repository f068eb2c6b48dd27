#pragma once
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeTraits.h"

// One named quality level.
struct QualitySetting
{
    std::string name;
    int pixelLightCount = 0;
    int shadows = 0;
    int shadowResolution = 0;
    int shadowProjection = 1;
    int shadowCascades = 1;
    float shadowDistance = 0.0F;
    int blendWeights = 1;
    int textureQuality = 0;
    int anisotropicTextures = 0;
    int antiAliasing = 0;
    bool softParticles = false;
    bool softVegetation = false;
    int vSyncCount = 0;
    float lodBias = 1.0F;
    int maximumLODLevel = 0;

    // Brings every knob into its valid range.
    void Clamp();

    DECLARE_SERIALIZED_RECORD(QualitySetting)
};

// What applying a level changes in other subsystems: the textures' filtering
// and resolution limits (each ignores an unchanged value) and the
// level-of-detail group manager when there is one.
class QualitySettingsTargets
{
public:
    virtual ~QualitySettingsTargets() {}
    virtual void SetAnisotropicTextureLimit(int anisotropicTextures) = 0;
    virtual void SetMasterTextureLimit(int textureQuality) = 0;
    virtual bool HasLODGroupManager() = 0;
    virtual void SetLODBias(float bias) = 0;
    virtual void SetMaximumLODLevel(int level) = 0;
};

// The list of quality levels and the current one. The player's own choice is
// kept in the preferences under "CorvidGraphicsQuality".
class QualitySettings : public GlobalGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager, kClassIDQualitySettings)
    CORVID_DECLARE_TRANSFER()

    enum { kDefaultLevelCount = 6, kGoodLevel = 3 };

    QualitySettings(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode) {}

    void WakeUp(int mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;

    void ApplySettings();

    const QualitySetting& GetCurrent() const { return m_QualitySettings[m_CurrentQuality]; }
    int GetCurrentIndex() const { return m_CurrentQuality; }
    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    const std::vector<QualitySetting>& GetLevels() const { return m_QualitySettings; }
    std::vector<QualitySetting>& GetLevels() { return m_QualitySettings; }
    void SetCurrentIndex(int index) { m_CurrentQuality = index; }
    int GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }
    void SetStrippedMaximumLODLevel(int level) { m_StrippedMaximumLODLevel = level; }

    // The default level of the given index (0 "Fastest" to 5 "Fantastic").
    static QualitySetting GetDefaultLevel(int index);
    // Graphics start-up installs the texture and level-of-detail side; null removes it.
    static void SetTargets(QualitySettingsTargets* targets);

private:
    int m_CurrentQuality = 0;
    std::vector<QualitySetting> m_QualitySettings;
    int m_StrippedMaximumLODLevel = 0;
};

// Manager slot 13.
QualitySettings& GetQualitySettings();
