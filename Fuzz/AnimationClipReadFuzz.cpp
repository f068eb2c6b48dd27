// An animation clip's stored form from any bytes: reading it (compressed tracks and all),
// waking it, evaluating every track at five times and writing it back compressed and
// uncompressed never faults, whatever the counts, key times and packed vectors say.
#include <cstdint>
#include <string>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "FuzzMemoryBlocks.h"

namespace
{
// Times before the start, at it, shortly after it and far beyond it, so lookups outside the key
// range are tried as well.
const float kTimes[] = {-1.0F, 0.0F, 0.37F, 1.0F, 1.0e6F};

// The fuzzer calls the entry point many times in one process, so the static's initialiser does the
// registration just once. The log callback empties each message, which keeps refused input from
// flooding the output.
void SetUpClipFuzzing()
{
    static bool done = [] {
        SetLogPreFilterCallback([](std::string& message, std::string&, std::string&, int, std::string&, int&, int, int) { message.clear(); });
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDAnimationClip, &AnimationClip::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
        return true;
    }();
    (void)done;
}

// Serves rotation and vector tracks alike by reading just the first float of the value, so the
// value type must begin with one. The sum exists only to give the results a use.
template<class Tracks>
float EvaluateTracks(const Tracks& tracks)
{
    float sum = 0.0F;
    for (const auto& track : tracks)
    {
        for (float time : kTimes)
        {
            const auto value = EvaluateCurveCached(track.curve, time);
            sum += *reinterpret_cast<const float*>(&value);
        }
    }
    return sum;
}

// The bytes are thrown away; only the writing itself is under test. The writer is declared first
// so that it outlives the transfer that writes into it.
void WriteClip(AnimationClip& clip)
{
    BlockMemoryCacheWriter writer(kMemIOTemp);
    BinaryWriteTransfer transfer;
    transfer.GetCachedWriter().InitWrite(writer);
    clip.TransferWrite(transfer);
    transfer.GetCachedWriter().CompleteWriting();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpClipFuzzing();
    FuzzMemoryBlocks blocks(data, size);
    // Reads from the blocks' addresses, so blocks must live until reading ends.
    MemoryCacherReadBlocks source(blocks.Addresses(), size, kSerializedFileMemoryBlockSize);
    AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfClass(kClassIDAnimationClip, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(source, 0, size);
    clip->TransferRead(transfer);
    transfer.GetCachedReader().EndRead();
    clip->WakeUp(kWakeUpLoadedOnMainThread);

    // Volatile, so the compiler can't drop the evaluations as unused.
    volatile float sink = clip->GetRange().first;
    sink = sink + EvaluateTracks(clip->GetRotationCurves()) + EvaluateTracks(clip->GetPositionCurves()) + EvaluateTracks(clip->GetScaleCurves());
    // Float curves go through the cached, the plain and the uncached evaluation at the same time,
    // so each path meets the same damaged keys.
    for (const FloatCurve& track : clip->GetFloatCurves())
    {
        for (float time : kTimes)
            sink = sink + EvaluateCurveCached(track.curve, time) + track.curve.Evaluate(time) + track.curve.EvaluateUncached(time);
    }
    const bool compressed = clip->GetCompressed();
    // Flipped first and restored after, so both forms get written: a clip read as compressed is
    // written uncompressed, then compressed.
    clip->SetCompressed(!compressed);
    WriteClip(*clip);
    clip->SetCompressed(compressed);
    WriteClip(*clip);
    // Each input makes its own clip; freeing it keeps memory from growing over the runs.
    DestroyAndFreeObject(clip);
    return 0;
}
