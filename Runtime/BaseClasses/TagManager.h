#pragma once
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"

// Carries the project's user tags and user layers through loading and saving;
// the names themselves live in the process-wide tables of Tags.h.
class TagManager : public GlobalGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager, kClassIDTagManager)
    CORVID_DECLARE_TRANSFER()

    TagManager(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode) {}

private:
    // The stored list: user tags in number order, ending with one empty name.
    static std::vector<std::string> CollectUserTagsForWriting();
    // Rebuilds the tables: built-ins first, then the stored user names.
    static void ApplyReadNames(const std::vector<std::string>& tags, const std::string* layerNames);
};
