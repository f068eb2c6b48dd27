#pragma once
#include <cstddef>
#include "Runtime/Graphics/ParticleSystem/ParticleVertexBuilder.h"
#include "Runtime/Shaders/VertexBufferData.h"

class ChannelAssigns;

// The channels of ParticleVertex.
const uint32_t kParticleVertexChannels = kChannelMaskVertex | kChannelMaskNormal | kChannelMaskColor | kChannelMaskTexCoord0 | kChannelMaskTangent;

// Where billboard vertices come from: a builder over one kind of particle input.
struct BillboardSource
{
    void (*build)(const ParticleRenderData& data, const void* input, size_t first, size_t count, ParticleVertex* out);
    const void* input;
};

BillboardSource MakeBillboardSource(const ParticleDrawInput& input);
BillboardSource MakeBillboardSource(const Particle* particles);

// What both particle renderers store and draw with, in their stored order.
struct ParticleRenderSettings
{
    int32_t renderMode = kRenderBillboard;
    float maxParticleSize = 0.5F;
    float cameraVelocityScale = 0.0F;
    float velocityScale = 0.0F;
    float lengthScale = 2.0F;
    float sortingFudge = 0.0F;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderMode, "m_RenderMode");
        transfer.Transfer(maxParticleSize, "m_MaxParticleSize");
        transfer.Transfer(cameraVelocityScale, "m_CameraVelocityScale");
        transfer.Transfer(velocityScale, "m_VelocityScale");
        transfer.Transfer(lengthScale, "m_LengthScale");
        transfer.Transfer(sortingFudge, "m_SortingFudge");
    }
    // A size limit not above 0 (or not a number) becomes 0; a mode past lastMode, whose
    // vertices nobody builds, draws billboards.
    void MakeConsistent(int lastMode);
    // The mode and scalars into the draw's record.
    void FillRenderData(ParticleRenderData& data) const;
};

// The current camera's velocity, view width at its far distance, far distance and
// projection kind; false without a current camera.
bool GetCurrentCameraView(ParticleRenderData& view);

// Draws count billboards through the device's dynamic buffer in chunks of at most
// kMaxBillboardsPerChunk, each built in view space (large chunks by jobs on the global
// scheduler) and drawn with identity view and world matrices; the view matrix is the
// data's again afterwards. A refused chunk ends the drawing for this frame.
void DrawBillboards(const ParticleRenderData& data, const BillboardSource& source, size_t count, const ChannelAssigns& channels);
