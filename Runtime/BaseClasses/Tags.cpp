/*
 * Keeps the tag and layer names in one set of tables that is looked up by number and by name.
 * RegisterDefaultTagsAndLayers empties the set and refills it through the same two register
 * functions that add user names afterwards, so the built-ins get their entries first. Lookups
 * return references to the stored names or to one shared empty string.
 */
#include "Runtime/BaseClasses/Tags.h"
#include <map>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kTagsSourceFile = "Runtime/BaseClasses/Tags";

struct TagTables
{
    // Ordered by number, which CollectTagNames needs for its range walk.
    std::map<uint32_t, std::string> tagNames;
    std::map<std::string, uint32_t> tagNumbers;
    std::map<std::string, uint32_t> layerNumbers;
    std::string layerNames[kNumLayers];
};

TagTables& GetTagTables()
{
    // Created on first use and never deleted, so it outlives other statics at exit.
    static TagTables* tables = new TagTables();
    return *tables;
}

const std::string& EmptyName()
{
    static const std::string empty;
    return empty;
}

void ReportDuplicate(const std::string& message)
{
    // Ties the message to the tag manager, or to 0 while there is none.
    Object* tagManager = GetManagerPtrByIndex(kManagerTagManager);
    ReportLogMessageString(message, 0, kTagsSourceFile, __LINE__, kLogModeScriptCreation, tagManager != nullptr ? tagManager->GetInstanceID() : 0);
}
}

void RegisterDefaultTagsAndLayers()
{
    TagTables& tables = GetTagTables();
    // Without the clearing, a second call would report each built-in as a duplicate.
    tables.tagNames.clear();
    tables.tagNumbers.clear();
    tables.layerNumbers.clear();
    for (std::string& name : tables.layerNames)
        name.clear();

    RegisterTag(kUntagged, "Untagged");
    RegisterTag(kRespawnTag, "Respawn");
    RegisterTag(kFinishTag, "Finish");
    RegisterTag(kEditorOnlyTag, "EditorOnly");
    RegisterTag(kMainCameraTag, "MainCamera");
    RegisterTag(kGameControllerTag, "GameController");
    RegisterTag(kPlayerTag, "Player");

    RegisterLayer(kDefaultLayer, "Default");
    RegisterLayer(kTransparentFXLayer, "TransparentFX");
    RegisterLayer(kIgnoreRaycastLayer, "Ignore Raycast");
    RegisterLayer(kWaterLayer, "Water");
}

void RegisterTag(uint32_t tag, const std::string& name)
{
    TagTables& tables = GetTagTables();
    // The two maps are filled independently. Registering 20000 as "Player" is reported and
    // StringToTag still gives 6, yet TagToString(20000) gives "Player". Empty names share one
    // entry and are not reported here.
    if (!tables.tagNumbers.insert(std::make_pair(name, tag)).second && !name.empty())
        ReportDuplicate("Default GameObject Tag: " + name + " already registered");
    if (!tables.tagNames.insert(std::make_pair(tag, name)).second)
        ReportDuplicate("Default GameObject Tag for name: " + name + " already registered");
}

void RegisterLayer(uint32_t layer, const std::string& name)
{
    TagTables& tables = GetTagTables();
    if (!tables.layerNumbers.insert(std::make_pair(name, layer)).second && !name.empty())
        ReportDuplicate("Default GameObject BitMask: " + name + " already registered");
    // The array has 32 slots, so larger numbers stop here.
    if (layer >= kNumLayers)
        return;
    std::string& slot = tables.layerNames[layer];
    // An empty slot counts as free, so a layer registered without a name can be named later.
    if (!slot.empty())
        ReportDuplicate("Default GameObject BitMask for name: " + name + " already registered");
    else
        slot = name;
}

// The reference is good until RegisterDefaultTagsAndLayers clears the map.
const std::string& TagToString(uint32_t tag)
{
    const TagTables& tables = GetTagTables();
    auto it = tables.tagNames.find(tag);
    return it != tables.tagNames.end() ? it->second : EmptyName();
}

void CollectTagNames(uint32_t first, uint32_t last, std::vector<std::string>& out)
{
    const TagTables& tables = GetTagTables();
    // Gaps are skipped: with only 20000 and 20005 registered, two names are appended.
    for (auto it = tables.tagNames.lower_bound(first); it != tables.tagNames.end() && it->first <= last; ++it)
        out.push_back(it->second);
}

int StringToTag(const std::string& name)
{
    const TagTables& tables = GetTagTables();
    auto it = tables.tagNumbers.find(name);
    return it != tables.tagNumbers.end() ? int(it->second) : -1;
}

const std::string& LayerToName(uint32_t layer)
{
    // The index is unsigned, so a negative argument wraps to a large value and ends here too.
    if (layer >= kNumLayers)
    {
        ReportLogMessage("Layer index out of bounds", 0, kTagsSourceFile, __LINE__, kLogModeError, 0);
        return EmptyName();
    }
    return GetTagTables().layerNames[layer];
}
