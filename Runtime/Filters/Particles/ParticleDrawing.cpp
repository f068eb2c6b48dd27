/*
 * Turns particles into quads in the device's dynamic vertex buffer and draws them chunk by chunk.
 * A BillboardSource pairs a builder function with its untyped input, so the drawing loop needs no
 * knowledge of how the particles are stored. A chunk is filled in one call or by jobs writing side
 * by side, and is complete before it is released and drawn. The settings and the camera helper
 * fill different fields of the ParticleRenderData record that the builders read, so a caller runs
 * both before drawing.
 */
#include "Runtime/Filters/Particles/ParticleDrawing.h"
#include <algorithm>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/VBO.h"
#include "Runtime/Threads/JobScheduler.h"

namespace
{
const int kBillboardJobPriority = 1;
// Rounded up so that a partly filled last job has a slot too: 10 billboards at 4 per job would
// give (10 + 3) / 4 = 3 jobs.
const int kMaxBillboardJobs = (kMaxBillboardsPerChunk + kBillboardsPerJob - 1) / kBillboardsPerJob;

// The cast is valid only because MakeBillboardSource pairs this builder with the address of a
// ParticleDrawInput.
void BuildFromArrays(const ParticleRenderData& data, const void* input, size_t first, size_t count, ParticleVertex* out)
{
    BuildBillboardVertices(data, *static_cast<const ParticleDrawInput*>(input), first, count, out);
}

void BuildFromRecords(const ParticleRenderData& data, const void* input, size_t first, size_t count, ParticleVertex* out)
{
    BuildBillboardVertices(data, static_cast<const Particle*>(input), first, count, out);
}

struct BillboardJob
{
    const ParticleRenderData* data;
    const BillboardSource* source;
    size_t first;
    size_t count;
    // This job's stretch of the chunk.
    ParticleVertex* out;
};

void* RunBillboardJob(void* userData)
{
    const BillboardJob& job = *static_cast<const BillboardJob*>(userData);
    job.source->build(*job.data, job.source->input, job.first, job.count, job.out);
    return nullptr;
}

// Expects count to be at most kMaxBillboardsPerChunk; a larger one would run past the fixed job
// array. Small chunks, a null scheduler and a refused group all end in the single direct call.
void BuildChunk(const ParticleRenderData& data, const BillboardSource& source, size_t first, size_t count, ParticleVertex* out)
{
    JobScheduler* scheduler = count >= size_t(kMinBillboardsForJobs) ? GetJobScheduler() : nullptr;
    const int group = scheduler != nullptr ? scheduler->AcquireGroup(kBillboardJobPriority) : -1;
    if (group < 0)
    {
        source.build(data, source.input, first, count, out);
        return;
    }
    // The jobs point into this stack frame, so the function may not return before the group has
    // finished.
    BillboardJob jobs[kMaxBillboardJobs];
    int jobCount = 0;
    for (size_t done = 0; done < count; done += size_t(kBillboardsPerJob))
    {
        BillboardJob& job = jobs[jobCount++];
        // A billboard has four vertices: the job starting at billboard 100 of the chunk writes
        // from vertex 400, so no two jobs touch the same vertex.
        job = BillboardJob{&data, &source, first + done, std::min(count - done, size_t(kBillboardsPerJob)), out + done * 4};
        // A job the scheduler refuses runs here at once, or its stretch of the chunk would stay
        // unwritten.
        if (!scheduler->SubmitJob(group, &RunBillboardJob, &job, nullptr))
            RunBillboardJob(&job);
    }
    scheduler->WaitForGroup(group);
}
}

void ParticleRenderSettings::MakeConsistent(int lastMode)
{
    // The negated comparison also catches NaN, for which every ordering test is false.
    if (!(maxParticleSize > 0.0F))
        maxParticleSize = 0.0F;
    if (renderMode < kRenderBillboard || renderMode > lastMode)
        renderMode = kRenderBillboard;
}

void ParticleRenderSettings::FillRenderData(ParticleRenderData& data) const
{
    data.renderMode = renderMode;
    data.maxParticleSize = maxParticleSize;
    data.cameraVelocityScale = cameraVelocityScale;
    data.lengthScale = lengthScale;
    data.velocityScale = velocityScale;
}

bool GetCurrentCameraView(ParticleRenderData& view)
{
    RenderManager* renderManager = GetRenderManagerPtr();
    Camera* camera = renderManager != nullptr ? renderManager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    view.cameraVelocity = camera->GetVelocity();
    view.farPlaneWidth = camera->GetFarPlaneWorldWidth();
    view.farClip = camera->GetFar();
    view.orthographic = camera->GetOrthographic();
    return true;
}

BillboardSource MakeBillboardSource(const ParticleDrawInput& input)
{
    // Only the address is kept, so the input has to outlive the draw.
    return BillboardSource{&BuildFromArrays, &input};
}

BillboardSource MakeBillboardSource(const Particle* particles)
{
    return BillboardSource{&BuildFromRecords, particles};
}

void DrawBillboards(const ParticleRenderData& data, const BillboardSource& source, size_t count, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    DynamicVBO* vbo = device.GetDynamicVBO();
    if (vbo == nullptr)
        return;
    for (size_t first = 0; first < count; first += size_t(kMaxBillboardsPerChunk))
    {
        const size_t n = std::min(count - first, size_t(kMaxBillboardsPerChunk));
        void* vertices = nullptr;
        void* indices = nullptr;
        // Quads need no index buffer, hence the zero index count.
        if (!vbo->GetChunk(kParticleVertexChannels, uint32_t(n * 4), 0, kDrawQuads, &vertices, &indices))
            return;
        BuildChunk(data, source, first, n, static_cast<ParticleVertex*>(vertices));
        vbo->ReleaseChunk(uint32_t(n * 4), 0);
        // The vertices are in view space already; with the camera's matrix set they would be
        // transformed twice.
        device.SetViewMatrix(Matrix4x4f::identity.m_Data);
        // Two triangles per quad: 10 billboards are 40 vertices and 20 triangles.
        vbo->DrawChunk(channels, int(n * 2));
        // Restored inside the loop, so a refused later chunk can return without leaving the
        // identity matrix set.
        device.SetViewMatrix(data.viewMatrix.m_Data);
    }
}
