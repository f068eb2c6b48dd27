/*
 * Gives each path a stream index, shared by all spellings that differ only in case, and turns
 * indices back into paths. An index is a position in m_Paths and stays valid because paths are
 * only ever appended.
 */
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Utilities/Word.h"

int PathNamePersistentManager::InsertPathNameInternal(const std::string& path, bool create)
{
    Lock();
    std::string lowerCase = path;
    for (char& c : lowerCase)
        c = ToLower(c);
    int streamIndex = -1;
    auto found = m_StreamByLowerCasePath.find(lowerCase);
    if (found != m_StreamByLowerCasePath.end())
        streamIndex = found->second;
    else if (create)
    {
        streamIndex = int(m_Paths.size());
        m_StreamByLowerCasePath.emplace(std::move(lowerCase), streamIndex);
        m_Paths.push_back(path);
        // Adds the stream slot belonging to the new path, so both tables grow in step.
        AddStreamSlot();
    }
    Unlock();
    return streamIndex;
}

std::string PathNamePersistentManager::PathIDToPathNameInternal(int streamIndex)
{
    Lock();
    // Copied under the lock; an index out of range gives an empty path.
    std::string path = streamIndex >= 0 && streamIndex < int(m_Paths.size()) ? m_Paths[streamIndex] : std::string();
    Unlock();
    return path;
}

ExternalFileReference PathNamePersistentManager::PathIDToFileIdentifierInternal(int streamIndex)
{
    ExternalFileReference reference;
    reference.pathName = PathIDToPathNameInternal(streamIndex);
    return reference;
}
