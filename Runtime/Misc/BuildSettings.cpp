/*
 * Stores the player's level list, version and switches, and derives lookup data from them.
 * Transfer moves the stored fields, then WakeUp builds the level file names and the numeric
 * version, which are not stored themselves. The level getters read these lists, so file names are
 * available only after WakeUp.
 */
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

CORVID_IMPLEMENT_CLASS(BuildSettings)
CORVID_IMPLEMENT_TRANSFER(BuildSettings)

namespace
{
const char* const kDefaultVersion = "1.6.0";
// The first level lives in the file of the global managers.
const char* const kFirstLevelFileName = "mainData";
}

// Text and number start from the same constant, so they agree even before any data is read.
BuildSettings::BuildSettings(MemoryLabel label, CreationMode mode)
    : GlobalGameManager(label, mode), m_Version(kDefaultVersion), m_BuildVersionNumber(VersionStringToNumber(kDefaultVersion))
{
}

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(2);
    transfer.Transfer(levels, "levels");
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    // Realigns the stream after the two bools; reading and writing must both do it to stay in
    // step.
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(runtimeClassHashes, "runtimeClassHashes");
}

void BuildSettings::WakeUp(int mode)
{
    Super::WakeUp(mode);
    // Copied mainly for its length, as the entries are replaced by file names below.
    m_LevelFileNames = levels;
    if (m_LevelFileNames.empty())
    {
        // There is always one level, read from the global managers' file.
        m_LevelFileNames.push_back(kFirstLevelFileName);
        // Keeps levels as long as m_LevelFileNames, so the level count is 1 and index 0 is valid,
        // though its path is empty.
        levels.push_back(std::string());
    }
    else
    {
        // Level 0 has its own file, which shifts the numbering by one: three levels give mainData,
        // level0 and level1.
        m_LevelFileNames[0] = kFirstLevelFileName;
        for (size_t i = 1; i < m_LevelFileNames.size(); ++i)
            m_LevelFileNames[i] = FormatString("level%d", int(i - 1));
    }
    // Transfer may have replaced the text since the constructor derived the number.
    m_BuildVersionNumber = VersionStringToNumber(m_Version.c_str());
}

int BuildSettings::GetLevelIndexByName(const std::string& name) const
{
    // Searches in build order, so of several levels sharing a short name the lowest index wins.
    for (int i = 0; i < GetLevelCount(); ++i)
        if (CompareIgnoreCase(GetLevelName(i).c_str(), name.c_str()) == 0)
            return i;
    return -1;
}

std::string BuildSettings::GetLevelName(int index) const
{
    if (index < 0 || index >= GetLevelCount())
        return std::string();
    return RemovePathExtension(GetLastPathComponent(levels[index]));
}

std::string BuildSettings::GetLevelFileName(int index) const
{
    // Checked against the derived list, not levels, because that list is empty until WakeUp has
    // run.
    if (index < 0 || index >= int(m_LevelFileNames.size()))
        return std::string();
    return m_LevelFileNames[index];
}

BuildSettings& GetBuildSettings()
{
    return static_cast<BuildSettings&>(*GetManagerByIndex(kManagerBuildSettings));
}
