#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Names of the tag and layer numbers that game objects carry. The tables are
// process-wide; the TagManager only carries the project's part through loading.
enum BuiltinTag : uint32_t
{
    kUntagged = 0,
    kRespawnTag = 1,
    kFinishTag = 2,
    kEditorOnlyTag = 3,
    kMainCameraTag = 5,
    kPlayerTag = 6,
    kGameControllerTag = 7,
    kFirstUserTag = 20000,
    kLastUserTag = 30000
};

enum
{
    kDefaultLayer = 0,
    kTransparentFXLayer = 1,
    kIgnoreRaycastLayer = 2,
    kWaterLayer = 4,
    kFirstUserLayer = 8,
    kNumLayers = 32
};

// Empties every table, then registers the built-in tags and layers.
void RegisterDefaultTagsAndLayers();
// Existing entries are never replaced; duplicates are reported.
void RegisterTag(uint32_t tag, const std::string& name);
void RegisterLayer(uint32_t layer, const std::string& name);

// An empty name for an unknown tag.
const std::string& TagToString(uint32_t tag);
// Appends the names of the registered tags first..last, in number order.
void CollectTagNames(uint32_t first, uint32_t last, std::vector<std::string>& out);
// -1 for an unknown name.
int StringToTag(const std::string& name);
// Empty for a layer without name; a layer of 32 or more is reported.
const std::string& LayerToName(uint32_t layer);
