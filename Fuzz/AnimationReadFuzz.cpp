// An animation component's stored form from any bytes: reading it, waking it unattached,
// making its states, asking its culling bounds and writing it back never faults, whatever the
// clip references, the culling type and the box say.
#include <cstdint>
#include <string>
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "FuzzMemoryBlocks.h"

namespace
{
// Runs its body once per process through the static's initialiser. The clip class is registered
// too, since the component refers to clips, and the time manager is a static because the manager
// table keeps using its address after this function returns.
void SetUpAnimationFuzzing()
{
    static bool done = [] {
        SetLogPreFilterCallback([](std::string& message, std::string&, std::string&, int, std::string&, int&, int, int) { message.clear(); });
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDAnimationClip, &AnimationClip::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDAnimation, &Animation::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
        static TimeManager time(kMemBaseObject, kCreationModeNormal);
        SetManagerByIndex(kManagerTimeManager, &time);
        return true;
    }();
    (void)done;
}
}

// Nothing is compared or checked here: a failure shows itself as a crash or a sanitizer report,
// and the return value is 0 for every input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpAnimationFuzzing();
    FuzzMemoryBlocks blocks(data, size);
    MemoryCacherReadBlocks source(blocks.Addresses(), size, kSerializedFileMemoryBlockSize);
    Animation* animation = static_cast<Animation*>(CreateObjectOfClass(kClassIDAnimation, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(source, 0, size);
    // The reader was given exactly size bytes, so counts in the data can claim more than there is.
    animation->TransferRead(transfer);
    transfer.GetCachedReader().EndRead();
    // Comes after the read has ended and before the queries, so these see a component woken with
    // the input's values.
    animation->WakeUp(kWakeUpLoadedOnMainThread);

    // The volatile sink keeps both queries from being optimised away.
    volatile float sink = animation->GetWorldCullingBounds().m_Extent.x;
    sink = sink + float(animation->GetStateCount());
    // Plays whatever default clip the input names, which may well not exist.
    animation->PlayDefault(Animation::kStopAll);

    // Written last, so the output reflects the component after its states were made and playing
    // was tried.
    BlockMemoryCacheWriter writer(kMemIOTemp);
    BinaryWriteTransfer write;
    write.GetCachedWriter().InitWrite(writer);
    animation->TransferWrite(write);
    write.GetCachedWriter().CompleteWriting();
    DestroyAndFreeObject(animation);
    return 0;
}
