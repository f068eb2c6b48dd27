// Script instance fields read from any bytes must keep the managed objects sound:
// counts are bounded, references resolve to objects of the field's class or null,
// and the instance can be written again afterwards.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourSerialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Small blocks, so that reads cross block ends often.
const size_t kBlockSize = 64;

// Installed as the log pre-filter; it empties the message in place through the reference.
void DropLog(std::string& message, std::string&, std::string&, int, std::string&, int&, int, int)
{
    message.clear();
}

struct FuzzScripts
{
    // Indexed by the first input byte modulo its size, which is never zero because Setup aborts
    // unless both classes were found.
    std::vector<MonoClass*> classes;
};

// The result is held by a static pointer and never freed, so the returned reference stays valid
// for the whole process. The steps build on each other: native classes, the registry, the message
// tables, the managed runtime, and then the script modules in which the classes are looked up.
FuzzScripts& Setup()
{
    static FuzzScripts* scripts = [] {
        SetLogPreFilterCallback(&DropLog);
        const std::string folder = CORVID_FUZZ_BUILD_DIR;
        if (chdir(folder.c_str()) != 0)
            abort();
        SetCurrentDirectoryPath(folder);
        MonoManager::RegisterClass();
        Corvid::GameObject::RegisterClass();
        Transform::RegisterClass();
        RegisterClassCallbacks(kClassIDBehaviour, nullptr, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
        MonoScript::RegisterClass();
        // The registration callback is null because RegisterClass is called directly on the next
        // line.
        RegisterClassCallbacks(kClassIDMonoBehaviour, nullptr, &MonoBehaviour::InitializeClass, nullptr);
        MonoBehaviour::RegisterClass();
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        if (!StartManagedRuntime({ folder + "/Managed", "/usr/lib/mono/4.5" }, "/etc"))
            abort();
        MonoManager* manager = static_cast<MonoManager*>(CreateObjectOfClass(kClassIDMonoManager, kInstanceIDNone, kMemScriptManager, kCreationModeNormal));
        // The empty middle name takes up a position, so the script assembly sits at index 2.
        manager->GetAssemblyNames() = { "CorvidEngine.dll", "", "CorvidFuzzScripts.dll" };
        manager->LoadAllScriptModules();
        FuzzScripts* made = new FuzzScripts();
        for (const char* name : { "Everything", "Plain" })
            if (MonoClass* klass = manager->FindClassInLoadedModules(name, "CorvidFuzz"))
                made->classes.push_back(klass);
        // With both found, an even first byte picks Everything and an odd one Plain. A missing
        // class would shift that mapping, so the run ends here.
        if (made->classes.size() != 2)
            abort();
        // Objects for the references to name: a game object (instance ID 2) and a transform.
        CreateObjectOfClass(kClassIDGameObject, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
        CreateObjectOfClass(kClassIDTransform, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
        return made;
    }();
    return *scripts;
}
}

// Byte 0 picks the class; the rest is the instance's field data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzScripts& scripts = Setup();
    if (size == 0)
        return 0;
    MonoClass* klass = scripts.classes[data[0] % scripts.classes.size()];
    const size_t fieldBytes = size - 1;

    // The extra block means there is always at least one. 0 bytes give one block, 100 bytes give
    // two, and 64 bytes also give two, the second left at zero.
    std::vector<std::vector<uint8_t>> blocks(fieldBytes / kBlockSize + 1, std::vector<uint8_t>(kBlockSize));
    std::vector<uint8_t*> addresses;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const size_t offset = i * kBlockSize;
        // The copy stops at the end of the input: with 100 bytes, block 1 receives bytes 64 to 99
        // and keeps zeros after them.
        if (offset < fieldBytes)
            std::copy(data + 1 + offset, data + 1 + std::min(fieldBytes, offset + kBlockSize), blocks[i].begin());
        // These raw pointers stay valid because blocks is not resized after this loop.
        addresses.push_back(blocks[i].data());
    }

    MonoObject* instance = NewScriptFieldObject(klass);
    // The pinned handle keeps the collector from moving or freeing the instance while native code
    // holds its raw pointer through both transfers.
    const uint32_t handle = mono_gchandle_new(instance, true);
    MemoryCacherReadBlocks source(addresses.data(), fieldBytes, kBlockSize);
    BinaryReadTransfer read(kNoTransferOptions);
    // The range is the true field length and not the block capacity, so the zero padding is not
    // part of the data.
    read.GetCachedReader().InitRead(source, 0, fieldBytes);
    TransferScriptInstance(read, instance, klass);
    read.GetCachedReader().EndRead();

    BlockMemoryCacheWriter sink(kMemSerialization);
    BinaryWriteTransfer write(kNoTransferOptions);
    write.GetCachedWriter().InitWrite(sink);
    // Writing walks the fields once more, so a broken array or reference left by the read would be
    // touched here. The handle may only be freed after this last use.
    TransferScriptInstance(write, instance, klass);
    write.GetCachedWriter().CompleteWriting();
    mono_gchandle_free(handle);
    return 0;
}
