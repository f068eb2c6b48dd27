#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"

// What the build put into the player: the levels in build order, the engine
// version the data was built with and two build switches.
class BuildSettings : public GlobalGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager, kClassIDBuildSettings)
    CORVID_DECLARE_TRANSFER()

    BuildSettings(MemoryLabel label, CreationMode mode);

    // Derives the level file names and the numeric version.
    void WakeUp(int mode) override;

    int GetLevelCount() const { return int(levels.size()); }
    // Compares short names ignoring ASCII case; -1 when no level has the name.
    int GetLevelIndexByName(const std::string& name) const;
    // The path's last component without its extension; empty out of range.
    std::string GetLevelName(int index) const;
    // The data file the level is read from; empty out of range.
    std::string GetLevelFileName(int index) const;
    uint32_t GetBuildVersionNumber() const { return m_BuildVersionNumber; }
    bool GetEnableDynamicBatching() const { return enableDynamicBatching; }

    // Stored fields, named as in the record.
    std::vector<std::string> levels;
    bool enableDynamicBatching = true;
    bool isDebugBuild = true;
    std::string m_Version;
    std::map<int32_t, uint32_t> runtimeClassHashes;

private:
    std::vector<std::string> m_LevelFileNames;
    uint32_t m_BuildVersionNumber;
};

// Manager slot 11.
BuildSettings& GetBuildSettings();
