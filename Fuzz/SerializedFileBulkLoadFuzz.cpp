// The level loader's path through a data file: any bytes, opened as a memory
// stream, loaded whole on a loading thread (with and without preallocated
// IDs, as a level and as the built-in resources) and integrated on the main
// thread, must leave no fault and no object outside the instance map.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/LogAssert.h"
#include "FuzzMemoryBlocks.h"

namespace
{
void DropLog(std::string& message, std::string&, std::string&, int, std::string&, int&, int, int)
{
    message.clear();
}

void Setup()
{
    static const bool done = [] {
        SetLogPreFilterCallback(&DropLog);
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDGameObject, &Corvid::GameObject::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDComponent, &Corvid::Component::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(NamedObject::kClassID, &NamedObject::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
        return true;
    }();
    (void)done;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    FuzzMemoryBlocks blocks(data, size);

    // A manager per input: bulk loads advance the instance IDs for good.
    PathNamePersistentManager manager(2);
    const std::string path = (size & 1) != 0 ? kBuiltinResourcesPath : "fuzz/level1";
    const bool preallocate = (size & 2) != 0;
    if (!manager.LoadMemoryStream(path, blocks.Addresses(), 0, uint32_t(size)))
        return 0;
    std::thread([&] { manager.LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, preallocate, nullptr); }).join();
    manager.IntegrateLoadedObjects();

    std::vector<InstanceID> loaded;
    FindAllDerivedObjects(kClassIDObject, &loaded, false);
    for (InstanceID instanceID : loaded)
        if (Object* object = LookupInstanceMap(instanceID))
            DestroyObjectNow(object);
    manager.CloseStream(path);
    return 0;
}
