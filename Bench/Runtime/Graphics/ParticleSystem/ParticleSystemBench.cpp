/*
 * Benchmarks the particle system update and the legacy emitter with its animator, on particle
 * counts meant to hold steady. SystemScene builds systems with fixed starting values and owns
 * their game objects; the benchmarks step them one frame at a time, with or without job workers.
 * Two benchmarks also copy the live particle arrays after the timed loop and alternate the
 * engine's step with a hand-written loop over the copy, reporting the ratio as vs_plain. The
 * constants in those loops repeat the settings given to the engine objects, so the two must be
 * changed together.
 */
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Runtime/Graphics/ParticleSystem/ParticlePhysicsQueries.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Tests/Support/ParticleObjects.h"

using Corvid::GameObject;

namespace
{
const float kFrame = 1.0F / 60.0F;
const size_t kSystemParticles = 16000;
const int kRatioRounds = 30;

class Gravity : public ParticlePhysicsQueries
{
public:
    Vector3f GetGravity() override { return Vector3f(0.0F, -9.81F, 0.0F); }
};
// SetParticlePhysicsQueries is given this object's address, so it has static lifetime and outlasts
// each scene.
Gravity s_Gravity;

// Safe to call from every benchmark: the static's initialiser runs once per process, however often
// the library re-enters a benchmark to settle its iteration count.
void SetUpRegistry()
{
    static bool done = [] {
        RegisterParticleTestClasses();
        SetParticlePhysicsQueries(&s_Gravity);
        return true;
    }();
    (void)done;
}

Corvid::Component* NewComponent(ClassID classID)
{
    return NewParticleComponent(classID);
}

GameObject* NewGameObject()
{
    return NewGameObjectWithTransform("bench");
}

void DestroyGameObject(GameObject* gameObject)
{
    DestroyGameObjectAndComponents(gameObject);
}

// Gravity, a constant lifetime velocity, a speed limit and one ground plane over
// particles that live far longer than the run, so the count stays put.
class SystemScene
{
public:
    // Builds the given number of systems, each with its own ground object. First() needs at least
    // one.
    explicit SystemScene(int systems)
    {
        SetUpRegistry();
        for (int s = 0; s < systems; ++s)
        {
            GameObject* gameObject = NewGameObject();
            ParticleSystem* system = static_cast<ParticleSystem*>(NewComponent(kClassIDParticleSystem));
            // With emission off, the particles written below are the only ones, and the count
            // stays at kSystemParticles.
            system->GetEmission().enabled = false;
            system->GetStartValues().gravityModifier = 0.1F;
            system->GetStartValues().maxNumParticles = int(kSystemParticles);
            system->GetLifetimeVelocity().enabled = true;
            system->GetLifetimeVelocity().x.SetScalar(0.5F);
            system->GetVelocityLimit().enabled = true;
            system->GetVelocityLimit().magnitude.SetScalar(6.0F);
            system->GetVelocityLimit().dampen = 0.2F;
            CollisionPlanesModule& collision = system->GetCollision();
            collision.enabled = true;
            collision.bounce = 0.5F;
            gameObject->AttachComponent(*system);
            ParticleArrays& ps = system->GetParticles();
            ps.array_resize(kSystemParticles);
            for (size_t i = 0; i < kSystemParticles; ++i)
            {
                const float f = float(i) / float(kSystemParticles);
                ps.position[i] = Vector3f(f * 10.0F, 1.0F + f, -f);
                // The x speed swings between -8 and 8, so some particles start above the limit of
                // 6 and others below it, and both branches of the limit get work.
                ps.velocity[i] = Vector3f(std::sin(f * 50.0F) * 8.0F, 2.0F, std::cos(f * 50.0F));
                ps.animatedVelocity[i] = Vector3f::zero;
                ps.rotation[i] = 0.0F;
                ps.rotationalSpeed[i] = 0.0F;
                ps.size[i] = 1.0F;
                ps.color[i] = ColorRGBA32(255, 255, 255, 255);
                ps.randomValue[i] = f;
                // Near 1e6 neighbouring floats are 0.0625 apart, so subtracting one frame, about
                // 0.0167, rounds back to the same value and no particle ages.
                ps.lifetime[i] = 1.0e6F;
                ps.startLifetime[i] = 1.0e6F;
            }
            m_Systems.push_back(system);
            m_Objects.push_back(gameObject);
            // The plane's transform: the ground, facing up.
            GameObject* ground = NewGameObject();
            // Pushed after the system's object, so the destructor destroys the system before the
            // transform its collision plane refers to.
            m_Objects.push_back(ground);
            collision.planeTransforms[0] = PPtr<Transform>(ground->QueryComponent<Transform>());
        }
    }
    ~SystemScene()
    {
        for (GameObject* gameObject : m_Objects)
            DestroyGameObject(gameObject);
    }

    ParticleSystem& First() { return *m_Systems[0]; }

private:
    // Not owned: the systems go when the destructor destroys the objects they are attached to.
    std::vector<ParticleSystem*> m_Systems;
    std::vector<GameObject*> m_Objects;
};

// The same step as one fused loop over the same arrays: gravity, the lifetime
// velocity, the dampened speed limit, the move, the plane against y = 0 and the bounds.
void PlainSystemStep(ParticleArrays& ps, float h)
{
    // Gravity scaled by the scene's modifier of 0.1; at 1/60 s this adds about -0.01635 to the y
    // velocity per step.
    const Vector3f gh = Vector3f(0.0F, -9.81F * 0.1F, 0.0F) * h;
    const Vector3f drift(0.5F, 0.0F, 0.0F);
    const float limit = 6.0F;
    const float keep = 1.0F - 0.2F;
    const size_t count = ps.array_size();
    Vector3f* position = ps.position.data();
    Vector3f* velocity = ps.velocity.data();
    Vector3f* animated = ps.animatedVelocity.data();
    float* lifetime = ps.lifetime.data();
    float* rotation = ps.rotation.data();
    float* spin = ps.rotationalSpeed.data();
    // Reads the first particle before the loop, so the arrays must not be empty.
    Vector3f lo = position[0], hi = position[0];
    for (size_t i = 0; i < count; ++i)
    {
        animated[i] = drift;
        Vector3f v = velocity[i] + gh;
        const Vector3f total = v + drift;
        const float speed2 = SqrMagnitude(total);
        // Comparing squares spares slower particles the square root and means the division below
        // never sees a zero speed. The excess over the limit shrinks to 0.8 of itself: a total
        // speed of 10 becomes 6 + 4 * 0.8 = 9.2. The drift is taken off again because velocity
        // holds only the particle's own part.
        if (speed2 > limit * limit)
        {
            const float speed = std::sqrt(speed2);
            v = total * ((limit + (speed - limit) * keep) / speed) - drift;
        }
        velocity[i] = v;
        spin[i] = 0.0F;
        lifetime[i] -= h;
        const Vector3f moved = v + drift;
        const Vector3f p = position[i] + moved * h;
        const Vector3f previous = p - moved * h;
        // Differing signs mean the step crossed the plane, in either direction. One of the two
        // heights is then strictly negative, so the divisor below cannot be zero.
        if ((p.y < 0.0F) != (previous.y < 0.0F))
        {
            // The share of the step to go back from p to the plane. From 0.03 to -0.01, c is 0.01
            // / 0.04 = 0.25, which puts y at height 0.
            const float c = Abs(p.y) / (Abs(p.y) + Abs(previous.y));
            const Vector3f y = p + (previous - p) * c;
            const Vector3f n = p.y < 0.0F ? -Vector3f::yAxis : Vector3f::yAxis;
            const Vector3f o = p - y;
            const Vector3f oR = o - n * (2.0F * Dot(n, o));
            const Vector3f vR = moved - n * (2.0F * Dot(n, moved));
            // Mirrors the overshoot about the plane and halves its normal part, for the bounce of
            // 0.5. In the same example -0.01 mirrors to 0.01 and ends at 0.005; a y velocity of
            // -2.4 likewise becomes 1.2.
            position[i] = y + oR - n * (0.5F * Dot(n, oR));
            velocity[i] = vR - n * (0.5F * Dot(n, vR)) - drift;
        }
        else
            position[i] = p;
        rotation[i] += spin[i] * h;
        lo = Min(lo, position[i]);
        hi = Max(hi, position[i]);
    }
    // Nothing else reads the bounds, so without these the compiler could drop the work of
    // computing them.
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
    benchmark::ClobberMemory();
}
}

// One system of 16,000 particles, no workers; vs_plain: the fused loop on a copy of the same arrays.
static void BM_ParticleSystemUpdateAll(benchmark::State& state)
{
    SystemScene scene(1);
    for (auto _ : state)
        ParticleSystem::UpdateAll(kFrame, nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSystemParticles));
    // Taken after the timed loop, so the plain loop starts from the particles' current state; from
    // here the two sets advance separately.
    ParticleArrays copy = scene.First().GetParticles();
    const std::vector<double> fastest = BestAlternating(kRatioRounds,
        [&] { ParticleSystem::UpdateAll(kFrame, nullptr); },
        [&] { PlainSystemStep(copy, kFrame); });
    state.counters["vs_plain"] = fastest[0] / fastest[1];
}
BENCHMARK(BM_ParticleSystemUpdateAll)->Unit(benchmark::kMicrosecond);

// Eight such systems on four workers against the same eight without workers (wall time).
static void BM_ParticleSystemUpdateAllEightOnWorkers(benchmark::State& state)
{
    SystemScene scene(8);
    // Declared after the scene and so destroyed before it: the scheduler is gone by the time the
    // systems are torn down.
    JobScheduler workers(4, 2, -1);
    for (auto _ : state)
        ParticleSystem::UpdateAll(kFrame, &workers);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSystemParticles) * 8);
}
// Wall time, since the main thread's CPU time would leave out what the workers do.
BENCHMARK(BM_ParticleSystemUpdateAllEightOnWorkers)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The half without workers. Neither half reports a ratio, so compare their times or item rates;
// this one uses wall time too, to keep them comparable.
static void BM_ParticleSystemUpdateAllEightAlone(benchmark::State& state)
{
    SystemScene scene(8);
    for (auto _ : state)
        ParticleSystem::UpdateAll(kFrame, nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSystemParticles) * 8);
}
BENCHMARK(BM_ParticleSystemUpdateAllEightAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();

namespace
{
// The animator's step over the same records as one plain loop.
void PlainAnimatorStep(ParticleArray& particles, float dt, XorshiftRandomState& random)
{
    const Vector3f force = Vector3f(0.0F, -1.0F, 0.0F) * dt;
    const Vector3f rnd = Vector3f(1.0F, 1.0F, 1.0F) * dt;
    // Damping is per second, so the step takes a fractional power: at 1/60 s the factor is about
    // 0.99825, and sixty steps multiply back to 0.9.
    const float damp = std::pow(0.9F, dt);
    Vector3f lo = Vector3f::infinityVec, hi = -Vector3f::infinityVec;
    for (size_t i = 0; i < particles.size(); ++i)
    {
        Particle& p = particles[i];
        p.energy -= dt;
        // The upper bound just under 4 keeps k at 3 or less. At full energy t is 3.99999, k is 3
        // and red becomes 180.
        const float t = Clamp(p.energy * 4.0F / p.startEnergy, 0.0F, 4.0F - 1e-5F);
        const int k = int(t);
        const int f = int((t - float(k)) * 255.0F + 0.5F);
        p.color.r = uint8_t(k * 60 + (f >> 8));
        p.velocity = p.velocity * damp + force;
        p.velocity += RandomPointInBox(random, rnd);
        p.position += p.velocity * dt;
        lo = Min(lo, p.position);
        hi = Max(hi, p.position);
        p.rotation += p.angularVelocity * dt;
    }
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
    benchmark::ClobberMemory();
}
}

// A legacy emitter and animator holding 16,250 particles (the emitter emits what dies).
static void BM_LegacyEmitterAndAnimator(benchmark::State& state)
{
    SetUpRegistry();
    GameObject* gameObject = NewGameObject();
    EllipsoidParticleEmitter* emitter = static_cast<EllipsoidParticleEmitter*>(NewComponent(kClassIDEllipsoidParticleEmitter));
    emitter->SetEmission(16250.0F, 16250.0F);
    emitter->SetEnergy(1.0e6F, 1.0e6F);
    emitter->SetRandomVelocity(Vector3f(1.0F, 1.0F, 1.0F));
    gameObject->AttachComponent(*emitter);
    ParticleAnimator* animator = static_cast<ParticleAnimator*>(NewComponent(kClassIDParticleAnimator));
    animator->SetForce(Vector3f(0.0F, -1.0F, 0.0F));
    animator->SetRandomForce(Vector3f(1.0F, 1.0F, 1.0F));
    animator->SetDamping(0.9F);
    gameObject->AttachComponent(*animator);
    // A one-second step ahead of the timed loop fills the emitter, so the loop measures a
    // populated one.
    emitter->Update(1.0F);
    for (auto _ : state)
        emitter->Update(kFrame);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(emitter->GetParticles().size()));
    state.counters["particles"] = double(emitter->GetParticles().size());
    ParticleArray copy = emitter->GetParticles();
    // A fixed seed gives the plain loop the same random sequence in each run; the state carries on
    // from one round to the next.
    XorshiftRandomState random = MakeSeededXorshiftRandom(2);
    const std::vector<double> fastest = BestAlternating(kRatioRounds,
        [&] { emitter->Update(kFrame); },
        [&] { PlainAnimatorStep(copy, kFrame, random); });
    state.counters["vs_plain"] = fastest[0] / fastest[1];
    DestroyGameObject(gameObject);
}
BENCHMARK(BM_LegacyEmitterAndAnimator)->Unit(benchmark::kMicrosecond);
