/*
 * Moves user tags and layers between the process-wide name tables and a serialized stream.
 * Transfer fills local copies from the tables, passes them through the transfer function and, when
 * reading, rebuilds the tables from them. The object itself holds no names.
 */
#include "Runtime/BaseClasses/TagManager.h"
#include <cstdio>
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(TagManager)
CORVID_IMPLEMENT_TRANSFER(TagManager)

namespace
{
enum { kTagsMetaFlags = 0x800, kBuiltinLayerMetaFlags = 16, kUserLayerMetaFlags = 0 };
}

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);

    std::vector<std::string> tags;
    if constexpr (!TransferFunction::IsReading())
        tags = CollectUserTagsForWriting();
    transfer.Transfer(tags, "tags", kTagsMetaFlags);

    std::string layerNames[kNumLayers];
    for (int layer = 0; layer < kNumLayers; ++layer)
    {
        layerNames[layer] = LayerToName(layer);
        char fieldName[32];
        const bool builtin = layer < kFirstUserLayer;
        // Layers 0 to 7 give "Builtin Layer 0" and so on, 8 to 31 "User Layer 8" onwards.
        snprintf(fieldName, sizeof(fieldName), builtin ? "Builtin Layer %d" : "User Layer %d", layer);
        transfer.Transfer(layerNames[layer], fieldName, builtin ? kBuiltinLayerMetaFlags : kUserLayerMetaFlags);
    }

    if constexpr (TransferFunction::IsReading())
        ApplyReadNames(tags, layerNames);
}

std::vector<std::string> TagManager::CollectUserTagsForWriting()
{
    std::vector<std::string> tags;
    CollectTagNames(kFirstUserTag, kLastUserTag, tags);
    // An empty last name is not doubled, so the list does not grow with each load and save.
    if (tags.empty() || !tags.back().empty())
        tags.push_back(std::string());
    return tags;
}

void TagManager::ApplyReadNames(const std::vector<std::string>& tags, const std::string* layerNames)
{
    // This clears the tables, so running it later would wipe the user names.
    RegisterDefaultTagsAndLayers();
    // The position is the number: the third stored name becomes tag 20002.
    for (size_t i = 0; i < tags.size(); ++i)
        RegisterTag(uint32_t(kFirstUserTag + i), tags[i]);
    // The built-in layers always keep their built-in names.
    for (int layer = kFirstUserLayer; layer < kNumLayers; ++layer)
        RegisterLayer(layer, layerNames[layer]);
}
