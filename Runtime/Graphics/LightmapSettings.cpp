#include "Runtime/Graphics/LightmapSettings.h"
#include <algorithm>
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(LightmapSettings)
CORVID_IMPLEMENT_TRANSFER(LightmapSettings)

namespace
{
const char* const kSourceFile = "Runtime/Graphics/LightmapSettings";

int TextureIDOf(const PPtr<Texture2D>& reference)
{
    const Texture2D* texture = reference.Resolve();
    return texture != nullptr ? texture->GetTextureID() : 0;
}
}

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
    transfer.Transfer(m_BakedColorSpace, "m_BakedColorSpace");
    transfer.Transfer(m_UseDualLightmapsInForward, "m_UseDualLightmapsInForward");
    transfer.Align();
}

void LightmapSettings::WakeUp(int mode)
{
    Super::WakeUp(mode);
    RebuildTextureIDs();
}

void LightmapSettings::SetLightmaps(const Lightmaps& lightmaps)
{
    m_Lightmaps = lightmaps;
    RebuildTextureIDs();
}

void LightmapSettings::AppendLightmaps(const Lightmaps& lightmaps)
{
    const int current = int(m_Lightmaps.size());
    const int added = int(lightmaps.size());
    int copied = added;
    if (current + added > kMaxLightmaps)
    {
        // A list already past the limit takes none, never a negative count.
        copied = std::max(0, kMaxLightmaps - current);
        const std::string message = FormatString("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. "
            "Appending only %i lightmaps. Objects that use lightmaps past that limit won't get proper lightmaps.",
            added, int(kMaxLightmaps), copied);
        ReportLogMessageString(message, 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
    }
    m_Lightmaps.resize(current + added);
    std::copy(lightmaps.begin(), lightmaps.begin() + copied, m_Lightmaps.begin() + current);
    RebuildTextureIDs();
}

void LightmapSettings::RebuildTextureIDs()
{
    m_TextureIDs.assign(m_Lightmaps.size() * kTextureIDsPerLightmap, 0);
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        const LightmapData& data = m_Lightmaps[i];
        int* ids = &m_TextureIDs[i * kTextureIDsPerLightmap];
        ids[0] = TextureIDOf(data.m_Lightmap);
        ids[1] = TextureIDOf(data.m_IndirectLightmap);
        ids[2] = TextureIDOf(data.m_ThirdLightmap);
    }
    m_TextureIDCount = int(m_Lightmaps.size());
}

LightmapSettings* GetLightmapSettingsPtr()
{
    return GetManagerOfClass<LightmapSettings>(kManagerLightmapSettings);
}

LightmapSettings& GetLightmapSettings()
{
    return *GetLightmapSettingsPtr();
}

int GetLightmapCountOfSettings(Object& settings)
{
    LightmapSettings* lightmaps = dynamic_cast<LightmapSettings*>(&settings);
    return lightmaps != nullptr ? lightmaps->GetLightmapCount() : 0;
}

void AppendLightmapsOfLoadedLevel(Object& sceneSettings, Object& loadedSettings)
{
    LightmapSettings* scene = dynamic_cast<LightmapSettings*>(&sceneSettings);
    const LightmapSettings* loaded = dynamic_cast<LightmapSettings*>(&loadedSettings);
    if (scene != nullptr && loaded != nullptr)
        scene->AppendLightmaps(loaded->GetLightmaps());
}
