#pragma once
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedTypeReference.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"

// One lightmap of the list: the stored direct and indirect maps, and a third
// map that is never stored (empty unless copied from another entry).
struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;
    PPtr<Texture2D> m_ThirdLightmap;

    DECLARE_SERIALIZED_RECORD(LightmapData)
};

template<class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Lightmap, "m_Lightmap");
    transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
}

inline constexpr const char* kLightProbesReferenceTypeName = "PPtr<LightProbes>";

// The lightmaps of the loaded level(s): renderers name them by index, the
// render loops read their texture IDs. Additive loads append to the list.
class LightmapSettings : public LevelGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager, kClassIDLightmapSettings)
    CORVID_DECLARE_TRANSFER()

    typedef std::vector<LightmapData> Lightmaps;
    typedef NamedTypeReference<&kLightProbesReferenceTypeName> LightProbesReference;
    // Renderers store lightmap indices in a byte whose top two values mean "none".
    enum { kMaxLightmaps = 254, kTextureIDsPerLightmap = 3 };

    LightmapSettings(MemoryLabel label, CreationMode mode) : LevelGameManager(label, mode) {}

    void WakeUp(int mode) override;

    // The light-probe asset, loaded when needed; null when none.
    Object* GetLightProbes() const { return m_LightProbes.Resolve(); }
    int GetLightmapCount() const { return int(m_Lightmaps.size()); }
    const Lightmaps& GetLightmaps() const { return m_Lightmaps; }
    void SetLightmaps(const Lightmaps& lightmaps);
    // Entries past the limit are kept, empty, so the loaded renderers' indices stay valid.
    void AppendLightmaps(const Lightmaps& lightmaps);
    // Three IDs per entry (direct, indirect, third), 0 where a map is empty or gone.
    void RebuildTextureIDs();
    const std::vector<int>& GetLightmapTextureIDs() const { return m_TextureIDs; }
    int GetLightmapTextureIDCount() const { return m_TextureIDCount; }

    int GetLightmapsMode() const { return m_LightmapsMode; }
    void SetLightmapsMode(int mode) { m_LightmapsMode = mode; }
    int GetBakedColorSpace() const { return m_BakedColorSpace; }
    bool GetUseDualLightmapsInForward() const { return m_UseDualLightmapsInForward; }

private:
    std::vector<int> m_TextureIDs;
    int m_TextureIDCount = 0;
    LightProbesReference m_LightProbes;
    Lightmaps m_Lightmaps;
    int m_LightmapsMode = 1;
    int m_BakedColorSpace = 0;
    bool m_UseDualLightmapsInForward = false;
};

// The current level's settings (manager slot 21); null when there are none.
LightmapSettings* GetLightmapSettingsPtr();
LightmapSettings& GetLightmapSettings();

// What level loading asks of the settings of an additively loaded level; objects
// of another class count no lightmaps.
int GetLightmapCountOfSettings(Object& settings);
void AppendLightmapsOfLoadedLevel(Object& sceneSettings, Object& loadedSettings);
