/*
 * Plays a level with two kinds of particles through the whole player and checks that both live and
 * are seen. A forked child writes the level to disk; the parent then starts the player on it,
 * steps a virtual clock through ten frames and inspects the loaded objects. The fakes have to be
 * installed first, because the test then replaces the neighbours they set, and the level has to
 * exist before the player starts.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Misc/Player/Support/PlayerTestSupport.h"
#include "PlatformDependent/iPhonePlayer/RegisterClasses.h"
#include "Platform/PlatformClock.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/Filters/Particles/ParticleSystemRenderer.h"
#include "Runtime/Graphics/ParticleSystem/EllipsoidParticleEmitter.h"
#include "Runtime/Graphics/ParticleSystem/ParticleAnimator.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
const uint64_t kTicksPerSecond = 1000000000ull;

// Runs in the child: the managers, then a camera looking down +z at an emitter with
// its animator and renderer and at a particle system with its renderer.
bool WriteParticleLevel(const std::string& path)
{
    RegisterNativeClasses();
    InitializeClassRegistry();
    PathNamePersistentManager persistentManager(2);
    SerializedFileWriter writer;
    AddRequiredManagers(writer);
    LevelWriter level(writer);
    // The camera sits at the origin and both particle objects at z = 5, one unit to either side,
    // so that each can be culled visible.
    level.AddComponent<Camera>(*level.AddGameObject("Camera", Vector3f::zero));
    Corvid::GameObject* emitterObject = level.AddGameObject("Sparks", Vector3f(-1.0F, 0.0F, 5.0F));
    level.AddComponent<EllipsoidParticleEmitter>(*emitterObject)->SetEmission(40.0F, 40.0F);
    level.AddComponent<ParticleAnimator>(*emitterObject);
    level.AddComponent<ParticleRenderer>(*emitterObject);
    Corvid::GameObject* systemObject = level.AddGameObject("Smoke", Vector3f(1.0F, 0.0F, 5.0F));
    ParticleSystem* system = level.AddComponent<ParticleSystem>(*systemObject);
    system->GetEmission().data.rate.SetScalar(30.0F);
    level.AddComponent<ParticleSystemRenderer>(*systemObject);
    return writer.WriteFile(path);
}
}

// The level is the main data file: its emitter and system start on loading and are
// simulated by the loop's particle steps, their renderers enter the scene and are culled visible.
TEST(ParticlePlayTest, AWrittenLevelsEmitterAndSystemPlayInTheLoop)
{
    PlatformUseVirtualClock(true);
    RecordingPlayerShell* shell = nullptr;
    InstallPlayerFakes(shell);
    PlayerNeighbours neighbours = GetRecordingNeighbours().All();
    // The recorder leaves the renderer and scene slots, as the checks at the end are about real
    // renderers entering the scene.
    neighbours.renderers = nullptr;
    neighbours.scene = nullptr;
    SetPlayerNeighbours(&neighbours);
    // Only the folders are made here; the main data comes from the child below.
    TestBundle bundle(false, {});
    ASSERT_TRUE(WriteInChild([&] { return WriteParticleLevel(bundle.Path() + "/Data/mainData"); }));

    StartPlayerOn(bundle);
    for (int frame = 0; frame < 10; ++frame)
    {
        // One thirtieth of a second is 33333333 ticks, so ten frames cover about a third of a
        // second and leave time for particles to appear.
        PlatformAdvanceVirtualClock(kTicksPerSecond / 30);
        PlayerLoop();
    }

    EllipsoidParticleEmitter* emitter = FindOnly<EllipsoidParticleEmitter>(kClassIDEllipsoidParticleEmitter);
    ParticleSystem* system = FindOnly<ParticleSystem>(kClassIDParticleSystem);
    // Both pointers are asserted before the checks below read through them.
    ASSERT_NE(nullptr, emitter);
    ASSERT_NE(nullptr, system);
    EXPECT_GT(emitter->GetParticles().size(), 0U);
    EXPECT_TRUE(system->IsPlaying());
    EXPECT_GT(system->GetParticles().array_size(), 0U);
    for (ClassID classID : {kClassIDParticleRenderer, kClassIDParticleSystemRenderer})
    {
        // The class ID is added to each message because one loop body serves both renderers.
        Renderer* renderer = FindOnly<Renderer>(classID);
        ASSERT_NE(nullptr, renderer) << classID;
        EXPECT_TRUE(renderer->IsInScene()) << classID;
        EXPECT_TRUE(renderer->IsVisibleInScene()) << classID;
    }
}
