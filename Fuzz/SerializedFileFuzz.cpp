// The data-file reader: any bytes, opened as a memory stream, must either be
// refused or have every listed object read, without faults; fonts, cameras and scenes among them wake up.
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CorvidScene.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "FuzzMemoryBlocks.h"

namespace
{
// An array element that is not plain: its count is bounded by the sum of its fields.
struct FuzzEntry
{
    std::string key;
    int32_t value = 0;
    PPtr<EditorExtension> link;

    // One template serves each transfer direction. The order of the calls is the order of the
    // fields in the data.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(key, "key");
        transfer.Transfer(value, "value");
        transfer.Transfer(link, "link");
    }
    static const char* GetTypeString() { return "FuzzEntry"; }
};

// A fixed-size element, read with one range check when it lies in the block.
struct FuzzFixedEntry
{
    uint8_t flags = 0;
    bool enabled = false;
    float weight = 0;
    PPtr<EditorExtension> link;

    // This holds only as long as each field takes a fixed number of bytes; a string or vector
    // added to this struct would break it.
    static constexpr bool kSerializedFixedSize = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flags, "flags");
        transfer.Transfer(enabled, "enabled");
        // The two fields before this are single bytes, so the position has to be aligned again
        // before the four-byte weight.
        transfer.Align();
        transfer.Transfer(weight, "weight");
        transfer.Transfer(link, "link");
    }
    static const char* GetTypeString() { return "FuzzFixedEntry"; }
};

// A class with every kind of field the reader hands out counts for.
class FuzzRecord : public EditorExtension
{
    // The record takes the class ID of Texture2D, so stored objects with that ID are created as
    // FuzzRecord. The real texture class must not be registered beside it.
    CORVID_DECLARE_OBJECT_CLASS(FuzzRecord, EditorExtension, kClassIDTexture2D)
    CORVID_DECLARE_TRANSFER()
    FuzzRecord(MemoryLabel label, CreationMode mode) : EditorExtension(label, mode) {}

    std::string m_Name;
    int32_t m_Count = 0;
    float m_Weight = 0;
    bool m_Enabled = false;
    std::vector<int32_t> m_Numbers;
    std::vector<uint8_t> m_Bytes;
    // Links point to the record's own class, so records in one file can refer to each other or to
    // themselves.
    std::vector<PPtr<FuzzRecord>> m_Links;
    std::map<std::string, int32_t> m_Table;
    std::vector<FuzzEntry> m_Entries;
    std::vector<FuzzFixedEntry> m_FixedEntries;
};

CORVID_IMPLEMENT_CLASS(FuzzRecord)
CORVID_IMPLEMENT_TRANSFER(FuzzRecord)

template<class TransferFunction>
void FuzzRecord::Transfer(TransferFunction& transfer)
{
    // The base class goes first. Moving any call below changes which bytes reach which field, and
    // so the meaning of saved inputs.
    Super::Transfer(transfer);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Count, "m_Count");
    transfer.Transfer(m_Weight, "m_Weight");
    transfer.Transfer(m_Enabled, "m_Enabled");
    // A single bool was just transferred; aligning here lets the arrays that follow start on a
    // boundary.
    transfer.Align();
    transfer.Transfer(m_Numbers, "m_Numbers");
    transfer.Transfer(m_Bytes, "m_Bytes");
    transfer.Transfer(m_Links, "m_Links");
    transfer.Transfer(m_Table, "m_Table");
    transfer.Transfer(m_Entries, "m_Entries");
    transfer.Transfer(m_FixedEntries, "m_FixedEntries");
}

void DropLog(std::string& message, std::string&, std::string&, int, std::string&, int&, int, int)
{
    message.clear();
}

// Built on the first call and never deleted, so all inputs share this one manager and whatever
// state it keeps.
PersistentManager& Setup()
{
    static PathNamePersistentManager* manager = [] {
        SetLogPreFilterCallback(&DropLog);
        RegisterMaximumClassID(kPlayerClassCount);
        // The class registrations stand before InitializeClassRegistry, which works on the classes
        // known by then. A new class to be fuzzed belongs in this group.
        RegisterClassCallbacks(FuzzRecord::kClassID, &FuzzRecord::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(Font::kClassID, &Font::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(Mesh::kClassID, &Mesh::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(Camera::kClassID, &Camera::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(Corvid::Scene::kClassID, &Corvid::Scene::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(AnimationClip::kClassID, &AnimationClip::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
        return new PathNamePersistentManager(2);
    }();
    return *manager;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PersistentManager& manager = Setup();
    FuzzMemoryBlocks blocks(data, size);

    // The path is the same for each input, so the stream has to be closed at the end before the
    // next input can use it afresh.
    const std::string path = "fuzz/level";
    if (!manager.LoadMemoryStream(path, blocks.Addresses(), 0, uint32_t(size)))
        return 0;
    std::vector<int32_t> localIDs;
    // The IDs are collected into a list of their own first, so the loop does not walk the file's
    // object table while objects are loaded and destroyed.
    manager.GetSerializedFile(path)->ListObjects(localIDs);
    // A local ID means something only within its file, so it is turned into an instance ID before
    // loading. A null result is skipped. Each object is destroyed before the next is loaded, so a
    // later object may hold a link to one that is already gone.
    for (int32_t localID : localIDs)
        if (Object* object = manager.LoadObject(manager.PathAndFileIDToInstanceID(path, localID)))
            DestroyObjectNow(object);
    manager.CloseStream(path);
    return 0;
}
