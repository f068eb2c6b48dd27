// The physics classes' stored fields from any bytes (the first byte picks the class):
// after the read and the consistency check a small pile steps 20 times without
// faults, and only finite poses reach the Transforms. A collider read joins the
// lowest body and builds its shape there.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>
#include "Kits/Physics/PhysicsActor.h"
#include "Kits/Physics/PhysicsScene.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/DynamicsObjects.h"
#include "FuzzMemoryBlocks.h"

namespace
{
// Builds a fresh PhysicsManager for each input and fills either that manager or one newly made
// object from the bytes after the first. A ground actor and three boxes with rigid bodies are then
// set up around whatever was read, so the stored values take part in a running simulation. The
// one-time setup must come first, because objects are created by class ID. At the end the pile,
// the ground, the emptied scene and the manager are let go in that order.
const ClassID kClasses[] = {kClassIDPhysicsManager, kClassIDRigidbody, kClassIDConstantForce, kClassIDBoxCollider, kClassIDSphereCollider};
const size_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);

// The static initialiser runs once per process. The time manager made here serves all later
// inputs, while the physics manager is replaced for each one.
void SetUp()
{
    static bool done = [] {
        SetLogPreFilterCallback([](std::string& message, std::string&, std::string&, int, std::string&, int&, int, int) { message.clear(); });
        RegisterDynamicsClasses();
        SetManagerByIndex(kManagerTimeManager, CreateObjectOfClass(kClassIDTimeManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        return true;
    }();
    (void)done;
}

// The cast is unchecked, so T must be the class that classID names or one of its bases. Defaults
// are set here so that a read starts from known values.
template<class T>
T* NewObject(ClassID classID)
{
    Object* object = CreateObjectOfClass(classID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
    object->ResetToDefaults();
    return static_cast<T*>(object);
}

Corvid::GameObject* NewBoxObject(const Vector3f& position)
{
    Corvid::GameObject* gameObject = NewObject<Corvid::GameObject>(kClassIDGameObject);
    Transform* transform = NewObject<Transform>(kClassIDTransform);
    gameObject->AttachComponent(*transform);
    transform->SetPosition(position);
    gameObject->MakeActive();
    return gameObject;
}

void AddBox(Rigidbody& body)
{
    // A body without an actor simply gets no shape. The mass distribution is updated last because
    // it depends on the shape just added.
    if (body.GetActor() == nullptr)
        return;
    Physics::ShapeDesc desc;
    desc.type = Physics::kShapeTypeBox;
    desc.halfExtents = Vector3f(0.5F, 0.5F, 0.5F);
    body.GetActor()->CreateShape(desc);
    body.UpdateMassDistribution();
}

bool FinitePose(Corvid::GameObject& gameObject)
{
    Vector3f position;
    Quaternionf rotation;
    gameObject.QueryComponent<Transform>()->GetPositionAndRotation(position, rotation);
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) && std::isfinite(rotation.x) &&
        std::isfinite(rotation.y) && std::isfinite(rotation.z) && std::isfinite(rotation.w);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    SetUp();
    // The modulo maps any byte to a class: 7 % 5 = 2 picks kClassIDConstantForce.
    const ClassID classID = kClasses[data[0] % kClassCount];
    PhysicsManager* manager = NewObject<PhysicsManager>(kClassIDPhysicsManager);
    SetManagerByIndex(kManagerPhysicsManager, manager);
    Object* object = classID == kClassIDPhysicsManager ? manager : NewObject<Object>(classID);

    FuzzMemoryBlocks blocks(data + 1, size - 1);
    MemoryCacherReadBlocks source(blocks.Addresses(), size - 1, kSerializedFileMemoryBlockSize);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(source, 0, size - 1);
    object->TransferRead(transfer);
    transfer.GetCachedReader().EndRead();
    // The stored game-object link can name anything, so it is cleared before AttachComponent sets
    // a real one. The manager is no component and must not go through this cast.
    if (classID != kClassIDPhysicsManager)
        static_cast<Corvid::Component*>(object)->SetGameObjectInternal(nullptr);
    object->CheckConsistency();
    manager->WakeUp(kWakeUpInactiveGameObject);

    Physics::ActorDesc groundDesc;
    // A half height of 0.5 around y = -0.5 puts the top of the ground at y = 0, where the lowest
    // box, centred at 0.5, just touches it.
    groundDesc.globalPose.position = Vector3f(0.0F, -0.5F, 0.0F);
    Physics::Actor* ground = GetDynamicsScene()->CreateActor(groundDesc);
    Physics::ShapeDesc groundShape;
    groundShape.halfExtents = Vector3f(50.0F, 0.5F, 50.0F);
    ground->CreateShape(groundShape);

    std::vector<Corvid::GameObject*> pile;
    for (int i = 0; i < 3; ++i)
    {
        // Centres lie 1.1 apart in height for boxes 1 high, so the gaps are 0.1; i = 2 gives (0.2,
        // 2.7, 0).
        Corvid::GameObject* gameObject = NewBoxObject(Vector3f(0.1F * float(i), 0.5F + 1.1F * float(i), 0.0F));
        Rigidbody* body = i == 0 && classID == kClassIDRigidbody ? static_cast<Rigidbody*>(object) : NewObject<Rigidbody>(kClassIDRigidbody);
        gameObject->AttachComponent(*body);
        AddBox(*body);
        // Attached after the body, so the force or collider joins a game object that already has
        // its Rigidbody and a box shape.
        if (i == 0 && (classID == kClassIDConstantForce || classID == kClassIDBoxCollider || classID == kClassIDSphereCollider))
            gameObject->AttachComponent(*static_cast<Corvid::Component*>(object));
        pile.push_back(gameObject);
    }
    for (int step = 0; step < 20; ++step)
    {
        GetFixedBehaviourManager().UpdatePass();
        manager->FixedUpdate();
        manager->InterpolateRigidbodies();
        // Checking after each step, not just at the end, stops at the first step that yields an
        // infinity or NaN.
        for (Corvid::GameObject* gameObject : pile)
            if (!FinitePose(*gameObject))
                __builtin_trap();
    }

    for (Corvid::GameObject* gameObject : pile)
        DestroyDynamicsObject(gameObject);
    GetDynamicsScene()->ReleaseActor(*ground);
    // The scene can only be empty once the pile and the ground are gone, so this follows both.
    manager->ResetSceneIfEmpty();
    DestroyObjectNow(manager);
    return 0;
}
