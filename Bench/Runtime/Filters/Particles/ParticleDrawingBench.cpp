/*
 * Times how fast two particle renderers turn 16,000 particles into billboard vertices, without any
 * drawing. DrawingScene installs a device whose dynamic buffer is plain memory, so RenderParticles
 * runs its vertex building and the draw call does nothing. PlainBillboards writes comparable
 * vertices in a simple loop, and vs_plain is the renderer's time over that loop's. One benchmark
 * feeds it from the separate arrays of a particle system, the other from the emitter's particle
 * records, through a small read callback.
 */
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/Filters/Particles/ParticleSystemRenderer.h"
#include "Runtime/Graphics/ParticleSystem/ParticleEmitter.h"
#include "Runtime/Shaders/VBO.h"
#include "Tests/Support/ParticleDrawingDevice.h"
#include "Tests/Support/ParticleObjects.h"
#include "Tests/Support/QuietGfxDevice.h"

namespace
{
// Four vertices each make 64,000, which still fits the 65,536 that 16-bit indices can reach.
const size_t kParticles = 16000;
const int kRatioRounds = 30;

// Chunks written into one reused block and drawn by nobody.
class BlockChunks : public DynamicVBO
{
public:
    bool GetChunk(uint32_t, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode, void** outVertices, void** outIndices) override
    {
        // The block only grows, so once the largest request has been met, later chunks cost no
        // allocation. The pointers handed out hold until a bigger request resizes the vectors.
        if (m_Vertices.size() < maxVertices)
            m_Vertices.resize(maxVertices);
        if (m_Indices.size() < maxIndices)
            m_Indices.resize(maxIndices);
        *outVertices = m_Vertices.data();
        *outIndices = m_Indices.data();
        return true;
    }
    void ReleaseChunk(uint32_t, uint32_t) override {}
    // Counts as a use of the written chunk, so the compiler can't drop the writes that fill it.
    void DrawChunk(const ChannelAssigns&, int) override { benchmark::ClobberMemory(); }

private:
    std::vector<ParticleVertex> m_Vertices;
    std::vector<uint16_t> m_Indices;
};

// Hands out the memory-backed buffer and remembers the view matrix, so a renderer that sets it
// reads the same one back.
class ChunkDevice : public QuietGfxDevice
{
public:
    DynamicVBO* GetDynamicVBO() override { return &chunks; }
    void SetViewMatrix(const float matrix[16]) override { std::copy(matrix, matrix + 16, m_View.m_Data); }
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }

    BlockChunks chunks;

private:
    Matrix4x4f m_View = Matrix4x4f::identity;
};


Vector3f PlacedAt(size_t i)
{
    // Runs from 0 to just under 1, so x goes from -5 towards 5 and z from -10 towards -30.
    // Particle 8,000 has f = 0.5 and lies at x = 0, z = -20.
    const float f = float(i) / float(kParticles);
    return Vector3f(f * 10.0F - 5.0F, std::sin(f * 50.0F), -10.0F - f * 20.0F);
}

// The camera-facing billboards of the particles written straight into a vertex array:
// the same corners, colour, uv and next-tile tangent for a 1 x 1 sheet.
template<class Read>
void PlainBillboards(size_t count, const Read& read, ParticleVertex* out)
{
    // Comes to -0.1. Multiplied by a negative z it gives a positive size limit that grows with
    // distance: 1 at z = -10, 3 at z = -30.
    const float sizeFactor = -(20.0F * 0.5F / 100.0F);
    for (size_t i = 0; i < count; ++i)
    {
        Vector3f position;
        float size;
        float rotation;
        ColorRGBA32 color;
        read(i, position, size, rotation, color);
        // Half the edge length, after the limit. A particle of size 2 at z = -10 is cut to 1 and
        // gets h = 0.5. Positions are used as they are, without a view transform.
        const float h = std::min(sizeFactor * position.z, size) * 0.5F;
        const float c = h * std::cos(rotation);
        const float s = h * std::sin(rotation);
        // The corners (-h, h), (h, h), (h, -h), (-h, -h) turned clockwise by the rotation in
        // radians; c and s already contain h. The u and v tables below follow the same corner
        // order.
        const Vector3f corners[4] = {position + Vector3f(-c + s, c + s, 0.0F), position + Vector3f(c + s, c - s, 0.0F),
                                     position + Vector3f(c - s, -c - s, 0.0F), position + Vector3f(-c - s, -c + s, 0.0F)};
        const float u[4] = {0.0F, 1.0F, 1.0F, 0.0F};
        const float v[4] = {1.0F, 1.0F, 0.0F, 0.0F};
        ParticleVertex* quad = out + i * 4;
        for (int k = 0; k < 4; ++k)
        {
            quad[k].position = corners[k];
            quad[k].normal = Vector3f::zAxis;
            quad[k].color = color;
            quad[k].uv[0] = u[k];
            quad[k].uv[1] = v[k];
            quad[k].tangent[0] = u[k];
            // The next tile's v is one lower, so 1 becomes 0 and 0 becomes -1.
            quad[k].tangent[1] = v[k] - 1.0F;
            quad[k].tangent[2] = 0.0F;
            quad[k].tangent[3] = 0.0F;
        }
    }
    benchmark::ClobberMemory();
}

// Sets up the device and a game object for one benchmark run. Components attached to the object
// are destroyed with it, which is why the benchmarks don't free them.
struct DrawingScene
{
    DrawingScene()
    {
        static bool registered = [] {
            RegisterParticleTestClasses();
            return true;
        }();
        (void)registered;
        SetGfxDevice(&device);
        gameObject = NewGameObjectWithTransform("bench");
    }
    ~DrawingScene()
    {
        // The objects go first, while the device is still installed. The device pointer is then
        // cleared before the member it refers to is destroyed.
        DestroyGameObjectAndComponents(gameObject);
        SetGfxDevice(nullptr);
    }

    ChunkDevice device;
    ChannelAssigns channels;
    Corvid::GameObject* gameObject;
};
}

// A system's 16,000 camera-facing billboards built into the dynamic buffer on the calling
// thread; vs_plain: a loop writing the same vertices from the same arrays.
static void BM_ParticleSystemRendererBillboards(benchmark::State& state)
{
    DrawingScene scene;
    ParticleSystem* system = static_cast<ParticleSystem*>(NewParticleComponent(kClassIDParticleSystem));
    scene.gameObject->AttachComponent(*system);
    ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(NewParticleComponent(kClassIDParticleSystemRenderer));
    scene.gameObject->AttachComponent(*renderer);
    for (size_t i = 0; i < kParticles; ++i)
    {
        AddParticle(*system, PlacedAt(i), Vector3f::zero, 5.0F);
        // back() is the particle just added, so this has to follow AddParticle directly.
        system->GetParticles().rotation.back() = float(i) * 0.001F;
    }
    const ParticleRenderData view = ParticleTestCameraView();
    for (auto _ : state)
        renderer->RenderParticles(view, scene.channels);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));

    const ParticleArrays& ps = system->GetParticles();
    std::vector<ParticleVertex> out(kParticles * 4);
    // Both lambdas read the same live particles, so the loop sees the sizes and colours that the
    // renderer sees.
    const std::vector<double> fastest = BestAlternating(kRatioRounds,
        [&] { renderer->RenderParticles(view, scene.channels); },
        [&] {
            PlainBillboards(kParticles, [&](size_t i, Vector3f& p, float& size, float& rotation, ColorRGBA32& color) {
                p = ps.position[i];
                size = ps.size[i];
                rotation = ps.rotation[i];
                color = ps.color[i];
            }, out.data());
        });
    state.counters["vs_plain"] = fastest[0] / fastest[1];
}
BENCHMARK(BM_ParticleSystemRendererBillboards)->Unit(benchmark::kMicrosecond);

// The emitter's renderer over 16,000 particle records, against the loop on the same records.
static void BM_ParticleRendererBillboards(benchmark::State& state)
{
    DrawingScene scene;
    EllipsoidParticleEmitter* emitter = static_cast<EllipsoidParticleEmitter*>(NewParticleComponent(kClassIDEllipsoidParticleEmitter));
    scene.gameObject->AttachComponent(*emitter);
    ParticleRenderer* renderer = static_cast<ParticleRenderer*>(NewParticleComponent(kClassIDParticleRenderer));
    scene.gameObject->AttachComponent(*renderer);
    // Equal minimum and maximum leave no spread in the count. Emission, energy and one-shot mode
    // are set before the single Update that emits the particles.
    emitter->SetEmission(float(kParticles), float(kParticles));
    emitter->SetEnergy(10.0F, 10.0F);
    emitter->SetOneShot(true);
    emitter->Update(1.0F);
    ParticleArray& particles = emitter->GetParticles();
    for (size_t i = 0; i < particles.size(); ++i)
    {
        // Overwrites the emitted positions and rotations with those of the particle system
        // benchmark; size and colour stay as emitted.
        particles[i].position = PlacedAt(i);
        particles[i].rotation = float(i) * 0.001F;
    }
    const ParticleRenderData view = ParticleTestCameraView();
    for (auto _ : state)
        renderer->RenderParticles(view, scene.channels);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(particles.size()));
    // The emitter decides how many particles exist, so the real count is reported and also sizes
    // the output and the loop.
    state.counters["particles"] = double(particles.size());

    std::vector<ParticleVertex> out(particles.size() * 4);
    const std::vector<double> fastest = BestAlternating(kRatioRounds,
        [&] { renderer->RenderParticles(view, scene.channels); },
        [&] {
            PlainBillboards(particles.size(), [&](size_t i, Vector3f& p, float& size, float& rotation, ColorRGBA32& color) {
                const Particle& particle = particles[i];
                p = particle.position;
                size = particle.size;
                rotation = particle.rotation;
                color = particle.color;
            }, out.data());
        });
    state.counters["vs_plain"] = fastest[0] / fastest[1];
}
BENCHMARK(BM_ParticleRendererBillboards)->Unit(benchmark::kMicrosecond);
