/*
 * Compares the engine's fixed physics step with Bullet stepped directly, on the same pile of
 * boxes. EnginePile builds game objects with bodies and colliders and lets the physics manager do
 * everything. DirectPile steps a LibraryPile, then copies poses and hands out contacts itself.
 * TimeFixedSteps builds either pile, lets it settle untimed and times the steps that follow. Both
 * sides end in PileReceiver::OnCollision, which adds to the global s_Counts, so the piles have to
 * run one after the other.
 */
#include <benchmark/benchmark.h>
#include <vector>
#include "Bench/BenchEngineObjects.h"
#include "Bench/BenchTiming.h"
#include "Bench/Runtime/Dynamics/LibraryPile.h"
#include "Kits/Physics/PhysicsReports.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Tests/Support/DynamicsObjects.h"

// The engine's whole fixed step over the pile (kit step, pair tracking, pose write-back,
// collision messages) against the library world stepped directly, its moved poses written
// into transforms and each touching pair of its manifolds handed to the same receiver.
namespace
{
struct ReceiverCounts
{
    long calls = 0;
    long points = 0;
};
// Shared by both piles and reset by TimeFixedSteps after settling, so it holds the calls of the
// current timed run.
ReceiverCounts s_Counts;

// Every other box carries one, so its pairs report all contact events.
class PileReceiver : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(PileReceiver, Corvid::Component, 212)
    PileReceiver(MemoryLabel label, CreationMode mode) : Component(label, mode) {}
    int GetMessageMask() override { return 1; }

    static void InitializeClass()
    {
        // All three events lead to the same handler, so the count covers enter, stay and exit
        // together.
        AddMessageCallback(kClassID, kOnCollisionEnter, &OnCollision, kCollisionMessageArgument);
        AddMessageCallback(kClassID, kOnCollisionStay, &OnCollision, kCollisionMessageArgument);
        AddMessageCallback(kClassID, kOnCollisionExit, &OnCollision, kCollisionMessageArgument);
    }
    static void OnCollision(Object*, int, MessageData& data)
    {
        ++s_Counts.calls;
        s_Counts.points += data.GetPointer<ContactPairRecord>()->pointCount;
    }
};
CORVID_IMPLEMENT_CLASS(PileReceiver)

void StartEngineOnce()
{
    // The managers are created once and stay registered for the rest of the process; every pile
    // built later uses them.
    static const bool started = [] {
        RegisterDynamicsClasses([] { RegisterClassCallbacks(PileReceiver::kClassID, &PileReceiver::RegisterClass, &PileReceiver::InitializeClass, nullptr); });
        TimeManager* time = MakeObject<TimeManager>();
        SetManagerByIndex(kManagerTimeManager, time);
        PhysicsManager* physics = MakeObject<PhysicsManager>();
        SetManagerByIndex(kManagerPhysicsManager, physics);
        physics->WakeUp(kWakeUpInactiveGameObject);
        return true;
    }();
    (void)started;
}

// The object is activated here, so a body or collider that a caller adds afterwards is attached to
// an already active object.
Corvid::GameObject& MakeGameObject(const Vector3f& position, bool receiver)
{
    Corvid::GameObject* gameObject = MakeObject<Corvid::GameObject>();
    Transform* transform = MakeObject<Transform>();
    gameObject->AttachComponent(*transform);
    transform->SetPosition(position);
    if (receiver)
        gameObject->AttachComponent(*MakeObject<PileReceiver>());
    gameObject->MakeActive();
    return *gameObject;
}

void AddBoxCollider(Corvid::GameObject& gameObject, const Vector3f& size)
{
    BoxCollider* box = MakeObject<BoxCollider>();
    // The size is set before attaching, so the collider joins the active object with its final
    // dimensions.
    box->SetSize(size);
    gameObject.AttachComponent(*box);
}

// The pile as a level holds it: game objects with a body and a box collider on a ground collider.
class EnginePile
{
public:
    EnginePile()
    {
        // The ground gets a collider but no Rigidbody. Centred at -0.5 and 1 unit high, its top
        // lies at y = 0, exactly where the lowest boxes start.
        m_Objects.push_back(&MakeGameObject(Vector3f(0.0F, -0.5F, 0.0F), false));
        AddBoxCollider(*m_Objects.back(), Vector3f(100.0F, 1.0F, 100.0F));
        for (int i = 0; i < kBoxCount; ++i)
        {
            // Stacks are 10 high, so the parity of the index is the parity of the level. In a
            // standing stack each touching pair, including the lowest box with the ground,
            // therefore has exactly one receiver.
            Corvid::GameObject& box = MakeGameObject(BoxPosition(i), i % 2 == 0);
            box.AttachComponent(*MakeObject<Rigidbody>());
            AddBoxCollider(box, Vector3f::one);
            m_Objects.push_back(&box);
        }
    }
    ~EnginePile()
    {
        for (Corvid::GameObject* gameObject : m_Objects)
            DestroyDynamicsObject(gameObject);
        // The reset has to wait until this pile's objects are destroyed.
        GetPhysicsManager()->ResetSceneIfEmpty();
    }
    void Step() { GetPhysicsManager()->FixedUpdate(); }

private:
    std::vector<Corvid::GameObject*> m_Objects;
};

// The library pile with a transform per box and the receivers on the same boxes.
class DirectPile
{
public:
    // These game objects have no Rigidbody or collider, so their motion comes only from Step.
    // Transforms and receivers are looked up once here to keep that cost out of the timed steps.
    DirectPile()
    {
        for (int i = 0; i < kBoxCount; ++i)
        {
            Corvid::GameObject& gameObject = MakeGameObject(BoxPosition(i), i % 2 == 0);
            m_Objects.push_back(&gameObject);
            m_Transforms.push_back(gameObject.QueryComponent<Transform>());
            // Odd boxes leave a null entry, which keeps the vector aligned with the box index.
            m_Receivers.push_back(gameObject.QueryComponent<PileReceiver>());
            // The user index leads from a Bullet object back to its receiver. The ground keeps
            // Bullet's default of -1, which ReceiverOf turns into null.
            m_Library.GetBox(i).setUserIndex(i);
        }
    }
    ~DirectPile()
    {
        for (Corvid::GameObject* gameObject : m_Objects)
            DestroyDynamicsObject(gameObject);
    }

    void Step()
    {
        m_Library.Step();
        for (int i = 0; i < kBoxCount; ++i)
        {
            const btRigidBody& body = m_Library.GetBox(i);
            // A sleeping box has not moved, so its transform already holds the right pose.
            if (!body.isActive())
                continue;
            const btTransform& pose = body.getWorldTransform();
            const btVector3& p = pose.getOrigin();
            const btQuaternion q = pose.getRotation();
            m_Transforms[size_t(i)]->SetPositionAndRotation(Vector3f(p.x(), p.y(), p.z()), Quaternionf(q.x(), q.y(), q.z(), q.w()));
        }
        // Contacts are handed out after all poses are written, so a receiver would see the
        // transforms of this step.
        btDispatcher& dispatcher = *m_Library.GetWorld().getDispatcher();
        for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
            Deliver(*dispatcher.getManifoldByIndexInternal(m));
    }

private:
    PileReceiver* ReceiverOf(const btCollisionObject& object) const
    {
        const int index = object.getUserIndex();
        return index < 0 ? nullptr : m_Receivers[size_t(index)];
    }

    void Deliver(const btPersistentManifold& manifold)
    {
        const btCollisionObject& a = *manifold.getBody0();
        const btCollisionObject& b = *manifold.getBody1();
        PileReceiver* receivers[2] = {ReceiverOf(a), ReceiverOf(b)};
        // A manifold can exist for boxes whose bounds overlap without touching, hence the contact
        // count test. Pairs at rest are skipped once both sides are inactive. Bullet puts a static
        // body to sleep when it is added, so a ground pair goes quiet as soon as its box sleeps.
        if (manifold.getNumContacts() == 0 || (receivers[0] == nullptr && receivers[1] == nullptr) || (!a.isActive() && !b.isActive()))
            return;
        // Clearing keeps the capacity, so after the first few pairs the buffer rarely allocates.
        m_Points.clear();
        for (int c = 0; c < manifold.getNumContacts(); ++c)
        {
            const btManifoldPoint& contact = manifold.getContactPoint(c);
            // The reported point is the midpoint between the two surfaces: heights of 1.00 and
            // 1.02 give 1.01.
            const btVector3 point = (contact.getPositionWorldOnA() + contact.getPositionWorldOnB()) * 0.5F;
            const btVector3& normal = contact.m_normalWorldOnB;
            m_Points.push_back({nullptr, nullptr, Vector3f(point.x(), point.y(), point.z()), Vector3f(normal.x(), normal.y(), normal.z())});
        }
        ContactPairRecord record = {};
        record.events = Physics::kContactTouch;
        record.pointCount = uint32_t(m_Points.size());
        // The record only borrows the buffer. That works because the handler runs before the next
        // Deliver call clears it.
        record.points = m_Points.data();
        for (uint8_t side = 0; side < 2; ++side)
        {
            if (receivers[side] == nullptr)
                continue;
            // One record serves both sides; the flag is 0 for the manifold's first body and 1 for
            // its second.
            record.flipped = side;
            MessageData data = MessageData::Pointer(kCollisionMessageArgument, &record);
            // The handler is called directly, without message dispatch, and always with the stay
            // message, even for a first touch. It ignores the identifier, so the count is not
            // affected.
            PileReceiver::OnCollision(receivers[side], kOnCollisionStay.messageID, data);
        }
    }

    LibraryPile m_Library;
    std::vector<Corvid::GameObject*> m_Objects;
    std::vector<Transform*> m_Transforms;
    std::vector<PileReceiver*> m_Receivers;
    std::vector<ContactPointRecord> m_Points;
};

// Seconds of the timed steps; the receiver calls they made are left in `calls`.
template<class Pile>
double TimeFixedSteps(long& calls)
{
    // Construction, settling and destruction all fall outside the measured interval.
    Pile pile;
    for (int i = 0; i < kSettleSteps; ++i)
        pile.Step();
    // Calls made while the pile settled must not count towards the timed steps.
    s_Counts = ReceiverCounts();
    const double seconds = SecondsOnce([&] {
        for (int i = 0; i < kTimedSteps; ++i)
            pile.Step();
    });
    calls = s_Counts.calls;
    return seconds;
}
}

static void BM_PhysicsFixedUpdatePile(benchmark::State& state)
{
    StartEngineOnce();
    // Each run overwrites its count, so the counters show the calls of the last run, not a sum.
    long engineCalls = 0;
    long libraryCalls = 0;
    // The time reported by the benchmark itself includes building and settling the pile; the step
    // comparison is the ratio below.
    for (auto _ : state)
        benchmark::DoNotOptimize(TimeFixedSteps<EnginePile>(engineCalls));
    const std::vector<double> best = BestAlternatingSelfTimed(5, [&] { return TimeFixedSteps<EnginePile>(engineCalls); }, [&] { return TimeFixedSteps<DirectPile>(libraryCalls); });
    state.counters["vs_bullet"] = best[0] / best[1];
    // Both sides deliver about as often, so the ratio compares the same work.
    state.counters["engine_calls"] = double(engineCalls);
    state.counters["library_calls"] = double(libraryCalls);
}
BENCHMARK(BM_PhysicsFixedUpdatePile)->Unit(benchmark::kMillisecond)->Iterations(1);
