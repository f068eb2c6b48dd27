/*
 * Keeps the list of quality levels and the selected index, brings loaded values into range, and
 * pushes the selected level to the texture and level-of-detail targets. On waking, an index stored
 * in the preferences takes precedence over the serialized one, then ApplySettings passes the level
 * on. Setting the index or installing targets applies nothing by itself; ApplySettings has to be
 * called afterwards. Shadow, blend-weight and similar values are not pushed, only read from the
 * current level.
 */
#include "Runtime/Misc/QualitySettings.h"
#include <algorithm>
#include <iterator>
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(QualitySettings)
CORVID_IMPLEMENT_TRANSFER(QualitySettings)

namespace
{
const char* const kQualityPreferenceKey = "CorvidGraphicsQuality";
const int32_t kQualityMetaFlags = 2048;
const int32_t kSoftVegetationMetaFlags = 2049;

QualitySettingsTargets* s_Targets = nullptr;

// Lowest to highest quality.
const QualitySetting kDefaultLevels[QualitySettings::kDefaultLevelCount] = {
    {"Fastest", 0, 0, 0, 1, 1, 15.0F, 1, 1, 0, 0, false, false, 0, 0.3F, 0},
    {"Fast", 0, 0, 0, 1, 1, 20.0F, 2, 0, 0, 0, false, false, 0, 0.4F, 0},
    {"Simple", 1, 1, 0, 1, 1, 20.0F, 2, 0, 1, 0, false, false, 0, 0.7F, 0},
    {"Good", 2, 2, 1, 1, 2, 40.0F, 2, 0, 1, 0, false, true, 1, 1.0F, 0},
    {"Beautiful", 3, 2, 2, 1, 2, 70.0F, 4, 0, 2, 2, true, true, 1, 1.5F, 0},
    {"Fantastic", 4, 2, 2, 1, 4, 150.0F, 4, 0, 2, 2, true, true, 1, 2.0F, 0},
};
}

template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    // The version belongs to the type description, so it is set only when a type tree is
    // generated.
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(2);
    // The order of these calls is the order of the data: moving, adding or dropping one changes
    // the serialized layout.
    transfer.Transfer(name, "name", kQualityMetaFlags);
    transfer.Transfer(pixelLightCount, "pixelLightCount", kQualityMetaFlags);
    transfer.Transfer(shadows, "shadows", kQualityMetaFlags);
    transfer.Transfer(shadowResolution, "shadowResolution", kQualityMetaFlags);
    transfer.Transfer(shadowProjection, "shadowProjection", kQualityMetaFlags);
    transfer.Transfer(shadowCascades, "shadowCascades", kQualityMetaFlags);
    transfer.Transfer(shadowDistance, "shadowDistance", kQualityMetaFlags);
    transfer.Transfer(blendWeights, "blendWeights", kQualityMetaFlags);
    transfer.Transfer(textureQuality, "textureQuality", kQualityMetaFlags);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", kQualityMetaFlags);
    transfer.Transfer(antiAliasing, "antiAliasing", kQualityMetaFlags);
    transfer.Transfer(softParticles, "softParticles", kQualityMetaFlags);
    transfer.Transfer(softVegetation, "softVegetation", kSoftVegetationMetaFlags);
    // The two bools before this can end off an aligned offset; padding here lets the integers that
    // follow start on one.
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount", kQualityMetaFlags);
    transfer.Transfer(lodBias, "lodBias", kQualityMetaFlags);
    transfer.Transfer(maximumLODLevel, "maximumLODLevel", kQualityMetaFlags);
    transfer.Align();
}

void QualitySetting::Clamp()
{
    pixelLightCount = std::max(pixelLightCount, 0);
    shadows = std::clamp(shadows, 0, 2);
    shadowResolution = std::clamp(shadowResolution, 0, 3);
    shadowProjection = std::clamp(shadowProjection, 0, 1);
    // Cascades and blend weights come in powers of two: 3 rounds down to 2.
    if (shadowCascades <= 0)
        shadowCascades = 1;
    // Traced through: 0 becomes 1, 3 becomes 2 and 9 becomes 4. The cap has to come before the
    // test for 3 only in spirit, as 4 passes it unchanged.
    shadowCascades = std::min(shadowCascades, 4);
    if (shadowCascades == 3)
        shadowCascades = 2;
    // Rounds down to 0, 2, 4 or 8 samples: 1 gives 0, 3 gives 2, 6 gives 4 and 16 gives 8.
    if (antiAliasing <= 1)
        antiAliasing = 0;
    else if (antiAliasing <= 3)
        antiAliasing = 2;
    else if (antiAliasing <= 7)
        antiAliasing = 4;
    else
        antiAliasing = 8;
    if (shadowDistance < 0.0F)
        shadowDistance = 0.0F;
    // Leaves 1, 2 or 4: 0 is raised to 1, 3 drops to 2 and 6 drops to 4.
    if (blendWeights <= 0)
        blendWeights = 1;
    else if (blendWeights >= 5)
        blendWeights = 4;
    else if (blendWeights == 3)
        blendWeights = 2;
    textureQuality = std::clamp(textureQuality, 0, 3);
    anisotropicTextures = std::clamp(anisotropicTextures, 0, 3);
    vSyncCount = std::clamp(vSyncCount, 0, 2);
    // Also catches NaN.
    if (!(lodBias > 0.0F))
        lodBias = 0.0F;
    maximumLODLevel = std::clamp(maximumLODLevel, 0, 7);
}

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", kQualityMetaFlags);
    transfer.Transfer(m_QualitySettings, "m_QualitySettings", kQualityMetaFlags);
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

QualitySetting QualitySettings::GetDefaultLevel(int index)
{
    // The index is not checked; it must be from 0 to kDefaultLevelCount - 1. The caller gets a
    // copy, so the table cannot be changed through it.
    return kDefaultLevels[index];
}

void QualitySettings::ResetToDefaults()
{
    // Replaces the whole list, custom levels included, but leaves m_StrippedMaximumLODLevel as it
    // was.
    m_QualitySettings.assign(std::begin(kDefaultLevels), std::end(kDefaultLevels));
    m_CurrentQuality = kGoodLevel;
}

void QualitySettings::CheckConsistency()
{
    // An empty list gets the single level "Good", not all six. An old index of 3 then ends as 0 at
    // the clamp below.
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(GetDefaultLevel(kGoodLevel));
    for (QualitySetting& level : m_QualitySettings)
        level.Clamp();
    // Needs at least one level, or the upper bound would be -1, below the lower one. GetCurrent
    // relies on this range, as it indexes without a check.
    m_CurrentQuality = std::clamp(m_CurrentQuality, 0, int(m_QualitySettings.size()) - 1);
}

void QualitySettings::WakeUp(int mode)
{
    Super::WakeUp(mode);
    // The object model may wake before the consistency check; there must be a level to select.
    if (m_QualitySettings.empty())
        CheckConsistency();
    // The serialized index serves as the default when no choice is stored.
    const int stored = PlayerPrefs::GetInt(kQualityPreferenceKey, m_CurrentQuality);
    // The stored choice may come from a longer list: with six levels, a stored 9 selects 5.
    m_CurrentQuality = std::clamp(stored, 0, int(m_QualitySettings.size()) - 1);
    ApplySettings();
}

void QualitySettings::ApplySettings()
{
    // Without targets nothing is applied or remembered as pending.
    if (s_Targets == nullptr)
        return;
    const QualitySetting& level = GetCurrent();
    s_Targets->SetAnisotropicTextureLimit(level.anisotropicTextures);
    s_Targets->SetMasterTextureLimit(level.textureQuality);
    if (s_Targets->HasLODGroupManager())
    {
        s_Targets->SetLODBias(level.lodBias);
        // The stripped level is a floor for what the quality level asks: 0 with a floor of 1
        // applies 1, while 2 stays 2.
        s_Targets->SetMaximumLODLevel(std::max(level.maximumLODLevel, m_StrippedMaximumLODLevel));
    }
}

void QualitySettings::SetTargets(QualitySettingsTargets* targets)
{
    // Only the pointer is kept and nothing here deletes it, so the targets must outlive their
    // installation.
    s_Targets = targets;
}

QualitySettings& GetQualitySettings()
{
    // The cast is unchecked and the slot is dereferenced at once, so the manager must already be
    // registered there.
    return static_cast<QualitySettings&>(*GetManagerByIndex(kManagerQualitySettings));
}
