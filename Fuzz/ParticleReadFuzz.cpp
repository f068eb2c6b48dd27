// A particle component's stored fields from any bytes (the first byte picks the
// class), loaded from a data file as the player loads it (read, checked, woken): the
// component joins a game object and simulates a few frames without faults; a renderer
// then draws them.
#include <algorithm>
#include <cstdint>
#include <string>
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/ParticleDrawingDevice.h"
#include "Tests/Support/ParticleObjects.h"
#include "FuzzObjectLoad.h"

namespace
{
const ClassID kClasses[] = {kClassIDParticleSystem, kClassIDEllipsoidParticleEmitter, kClassIDParticleAnimator, kClassIDWorldParticleCollider,
    kClassIDParticleSystemRenderer, kClassIDParticleRenderer};
const size_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);
// The harness keeps the simulated work small; the stored count and speed are any value.
// The engine bounds an update to a thousand steps, each over every particle: at a high
// speed that is seconds of work here. Speeds that are not a number or negative stay.
const int kMaxFuzzParticles = 2000;
const float kMaxFuzzSpeed = 100.0F;

// Keeps the chunks of one input only.
ParticleDrawingDevice& FuzzDevice()
{
    static ParticleDrawingDevice device;
    return device;
}

void SetUp()
{
    static bool done = [] {
        SetGfxDevice(&FuzzDevice());
        SetLogPreFilterCallback([](std::string& message, std::string&, std::string&, int, std::string&, int&, int, int) { message.clear(); });
        RegisterParticleTestClasses();
        return true;
    }();
    (void)done;
}


// A stored renderer beside a default system (and a one-quad mesh for mesh particles).
void DrawSystem(Corvid::GameObject& gameObject, ParticleSystemRenderer& renderer)
{
    ParticleSystem* system = static_cast<ParticleSystem*>(NewParticleComponent(kClassIDParticleSystem));
    gameObject.AttachComponent(*system);
    gameObject.AttachComponent(renderer);
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(kClassIDMesh, 0, kMemBaseObject, kCreationModeNormal));
    mesh->ResetToDefaults();
    const Vector3f corners[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t triangle[] = {0, 1, 2};
    mesh->SetVertices(corners, 3);
    mesh->SetSubMeshIndices16(triangle, 3, 0, false);
    renderer.SetMesh(PPtr<Mesh>(mesh));
    renderer.WakeUp(0);
    if (!system->IsPlaying())
        system->Play();
    for (int frame = 0; frame < 3; ++frame)
    {
        ParticleSystem::UpdateAll(0.05F, nullptr);
        renderer.RenderParticles(ParticleTestCameraView(), ChannelAssigns());
    }
    DestroyObjectNow(mesh);
}

// A stored renderer beside an emitting emitter.
void DrawEmitter(Corvid::GameObject& gameObject, ParticleRenderer& renderer)
{
    EllipsoidParticleEmitter* emitter = static_cast<EllipsoidParticleEmitter*>(NewParticleComponent(kClassIDEllipsoidParticleEmitter));
    gameObject.AttachComponent(*emitter);
    gameObject.AttachComponent(renderer);
    for (int frame = 0; frame < 3; ++frame)
    {
        emitter->Update(0.05F);
        renderer.RenderParticles(ParticleTestCameraView(), ChannelAssigns());
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    SetUp();
    const ClassID classID = kClasses[data[0] % kClassCount];
    FuzzObjectLoad loader;
    Corvid::Component* component = static_cast<Corvid::Component*>(loader.Load(classID, data + 1, size - 1));
    if (component == nullptr)
        return 0;
    // The stored game-object link names whatever the bytes say; attaching sets it.
    component->SetGameObjectInternal(nullptr);

    Corvid::GameObject* gameObject = NewGameObjectWithTransform("fuzz");
    if (classID == kClassIDParticleSystemRenderer)
        DrawSystem(*gameObject, *static_cast<ParticleSystemRenderer*>(component));
    else if (classID == kClassIDParticleRenderer)
        DrawEmitter(*gameObject, *static_cast<ParticleRenderer*>(component));
    else if (classID == kClassIDParticleSystem)
    {
        ParticleSystem* system = static_cast<ParticleSystem*>(component);
        system->GetStartValues().maxNumParticles = std::min(system->GetStartValues().maxNumParticles, kMaxFuzzParticles);
        ParticleSystemSettings& settings = system->GetSettings();
        if (settings.speed > kMaxFuzzSpeed)
            settings.speed = kMaxFuzzSpeed;
        gameObject->AttachComponent(*system);
        if (!system->IsPlaying())
            system->Play();
        for (int frame = 0; frame < 4; ++frame)
            ParticleSystem::UpdateAll(0.05F, nullptr);
    }
    else
    {
        EllipsoidParticleEmitter* emitter = classID == kClassIDEllipsoidParticleEmitter
            ? static_cast<EllipsoidParticleEmitter*>(component)
            : static_cast<EllipsoidParticleEmitter*>(NewParticleComponent(kClassIDEllipsoidParticleEmitter));
        // Autodestruction needs the delayed-call manager this harness has not.
        if (classID == kClassIDParticleAnimator)
            static_cast<ParticleAnimator*>(component)->SetAutodestruct(false);
        if (component != emitter)
            gameObject->AttachComponent(*component);
        gameObject->AttachComponent(*emitter);
        for (int frame = 0; frame < 4; ++frame)
            emitter->Update(0.05F);
    }

    DestroyGameObjectAndComponents(gameObject);
    FuzzDevice().drawn.clear();
    return 0;
}
