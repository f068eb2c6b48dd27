// The audio classes' stored fields from any bytes (the first byte picks the class):
// a manager read starts the kit or fails with its text, a clip read makes a sound or
// stays silent, and a source read is checked and plays; each then mixes two blocks
// on the memory output and every gain stays finite.
#include <cmath>
#include <cstdint>
#include <string>
#include "Kits/Audio/AudioKitSettings.h"
#include "Kits/Audio/AudioSystem.h"
#include "Kits/Audio/MemoryOutput.h"
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/AudioObjects.h"
#include "Tests/Support/DynamicsObjects.h"
#include "FuzzMemoryBlocks.h"

namespace
{
// The first byte modulo 3 picks the path: 0 reads an audio manager from the bytes, while 1 and 2
// make a plain manager and play a source on a speaker, with the clip or the source itself read
// from the bytes. Read fills and checks an object, StartManager puts the manager in its slot and
// wakes it, and MixAndCheck renders and traps on a bad sample. SetUp has to run first, as it
// registers the classes and picks the output. Each input ends by destroying its manager and
// clearing the slot.
AudioManager* StartManager(Object* manager)
{
    SetManagerByIndex(kManagerAudioManager, manager);
    manager->WakeUp(kWakeUpLoadedOnMainThread);
    return static_cast<AudioManager*>(manager);
}

void SetUp()
{
    // The initialiser of a static runs once per process, so later inputs skip the whole body.
    static bool done = [] {
        SetLogPreFilterCallback([](std::string& message, std::string&, std::string&, int, std::string&, int&, int, int) { message.clear(); });
        RegisterDynamicsClasses(&RegisterAudioClasses);
        // Unlike the audio manager, this one is not destroyed between inputs.
        SetManagerByIndex(kManagerTimeManager, CreateObjectOfClass(kClassIDTimeManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        Audio::KitSettings settings = Audio::GetKitSettings();
        // MixAndCheck casts the system's output to MemoryOutput, which holds only with this
        // setting.
        settings.output = Audio::OutputKind::Memory;
        Audio::SetKitSettings(settings);
        return true;
    }();
    (void)done;
}

// T must match classID, as the cast is unchecked. The object comes back unwoken: StartManager
// wakes a manager, and the entry function wakes a clip.
template<class T>
T* Read(ClassID classID, const uint8_t* data, size_t size)
{
    // Declared before the reader that uses its addresses, so it is destroyed after it. Even a size
    // of 0 gets one block.
    FuzzMemoryBlocks blocks(data, size);
    MemoryCacherReadBlocks source(blocks.Addresses(), size, kSerializedFileMemoryBlockSize);
    T* object = static_cast<T*>(CreateObjectOfClass(classID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(source, 0, size);
    object->TransferRead(transfer);
    transfer.GetCachedReader().EndRead();
    object->CheckConsistency();
    return object;
}

void MixAndCheck(AudioManager& manager)
{
    manager.Update();
    // A manager whose stored fields kept the kit from starting has no system, so there is nothing
    // to mix.
    if (manager.GetSystem() == nullptr)
        return;
    auto& output = *static_cast<Audio::MemoryOutput*>(manager.GetSystem()->GetOutput());
    // Leaves only the two blocks rendered next to be checked.
    output.ClearRendered();
    output.RenderBlocks(2);
    for (float sample : output.GetRendered())
        if (!std::isfinite(sample))
            __builtin_trap();
}

Corvid::GameObject* NewSpeaker()
{
    Corvid::GameObject* gameObject = static_cast<Corvid::GameObject*>(CreateObjectOfClass(kClassIDGameObject, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    gameObject->ResetToDefaults();
    Transform* transform = static_cast<Transform*>(CreateObjectOfClass(kClassIDTransform, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    transform->ResetToDefaults();
    gameObject->AttachComponent(*transform);
    // Puts the speaker 5 units from the origin (9 + 16 = 25).
    transform->SetPosition(Vector3f(3.0F, 0.0F, 4.0F));
    gameObject->MakeActive();
    return gameObject;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUp();
    if (size == 0)
        return 0;
    const uint8_t kind = data[0] % 3;
    // The picking byte is not part of the stored fields. A one-byte input goes on with a size of
    // 0.
    ++data;
    --size;
    if (kind == 0)
    {
        AudioManager* manager = StartManager(Read<AudioManager>(kClassIDAudioManager, data, size));
        MixAndCheck(*manager);
        DestroyObjectNow(manager);
        SetManagerByIndex(kManagerAudioManager, nullptr);
        return 0;
    }
    AudioManager* manager = StartManager(CreateObjectOfClass(kClassIDAudioManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    Corvid::GameObject* speaker = NewSpeaker();
    AudioClip* clip = nullptr;
    AudioSource* source = nullptr;
    if (kind == 1)
    {
        clip = Read<AudioClip>(kClassIDAudioClip, data, size);
        clip->WakeUp(kWakeUpLoadedOnMainThread);
        source = static_cast<AudioSource*>(CreateObjectOfClass(kClassIDAudioSource, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    }
    else
        source = Read<AudioSource>(kClassIDAudioSource, data, size);
    // The clip is null when the source was read from the bytes, which replaces whatever clip its
    // fields named.
    source->SetAudioClip(clip);
    speaker->AttachComponent(*source);
    source->Play(0);
    MixAndCheck(*manager);
    // Torn down from user to used: the speaker with its source, then the clip, then the manager.
    DestroyDynamicsObject(speaker);
    if (clip != nullptr)
        DestroyObjectNow(clip);
    DestroyObjectNow(manager);
    // Without this the slot would keep a pointer to the destroyed manager.
    SetManagerByIndex(kManagerAudioManager, nullptr);
    return 0;
}
