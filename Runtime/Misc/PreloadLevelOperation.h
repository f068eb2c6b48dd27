#pragma once
#include <string>
#include <vector>
#include "Runtime/Misc/PreloadManager.h"

// One level load: the loading thread reads the level's assets and objects,
// the main thread swaps the scene (or adds to it) while the thread waits.
class PreloadLevelOperation : public PreloadManagerOperation
{
public:
    enum LoadingMode
    {
        kLoadLevel = 0,         // replaces the scene
        kLoadAdditiveLevel = 1, // adds to it
        kLoadMainData = 2       // the first level, at start-up
    };

    // Queued; the caller owns one reference.
    static PreloadLevelOperation* LoadLevel(const std::string& levelPath, const std::string& assetPath, int levelIndex, LoadingMode mode, bool mustCompleteNextFrame);

    void Perform() override;
    void IntegrateMainThread() override;
    bool HasIntegrateMainThread() const override { return !m_LevelPath.empty(); }
    bool MustCompleteNextFrame() const override { return m_MustCompleteNextFrame; }

    int GetLevelIndex() const { return m_LevelIndex; }
    LoadingMode GetLoadingMode() const { return m_Mode; }

private:
    PreloadLevelOperation(const std::string& levelPath, const std::string& assetPath, int levelIndex, LoadingMode mode, bool mustCompleteNextFrame);

    // The level file's objects to read, in file order; level managers also by position.
    void ChooseLevelObjects(std::vector<int32_t>& localIDs, std::vector<size_t>& managerPositions);
    void ReadPreloadList();

    std::string m_LevelPath;
    std::string m_AssetPath;
    int m_LevelIndex;
    LoadingMode m_Mode;
    bool m_MustCompleteNextFrame;
    std::vector<InstanceID> m_PreloadAssets;
    std::vector<InstanceID> m_LoadedObjects;
    std::vector<InstanceID> m_LevelManagers;
};
