#pragma once
#include <map>
#include <string>
#include <vector>
#include "Runtime/Serialize/PersistentManager.h"

// The persistent manager of the player: streams are named by path, found by
// the lower-cased path and reported with the spelling first seen.
class PathNamePersistentManager : public PersistentManager
{
public:
    explicit PathNamePersistentManager(int maxCachedBlocks) : PersistentManager(maxCachedBlocks) {}

    int InsertPathName(const std::string& path, bool create) override { return InsertPathNameInternal(path, create); }
    int InsertPathNameInternal(const std::string& path, bool create) override;
    std::string PathIDToPathNameInternal(int streamIndex) override;
    ExternalFileReference PathIDToFileIdentifierInternal(int streamIndex) override;

private:
    std::map<std::string, int> m_StreamByLowerCasePath;
    std::vector<std::string> m_Paths;
};
