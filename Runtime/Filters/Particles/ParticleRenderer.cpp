/*
 * Draws an emitter's particle records as billboards and keeps the renderer's bounds in step with
 * them. The emitter is looked up on the game object at each use, so no pointer to it can go stale
 * here. The update marks the bounds dirty, which leads the base class to ask for a new local box;
 * drawing combines the camera's view, the device's view matrix and the stored settings into one
 * record for DrawBillboards.
 */
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ParticleSystem/ParticleEmitter.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(ParticleRenderer)
CORVID_IMPLEMENT_TRANSFER(ParticleRenderer)

template<class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    m_Settings.Transfer(transfer);
}
CORVID_INSTANTIATE_TRANSFER(ParticleRenderer)

ParticleRenderer::ParticleRenderer(MemoryLabel label, CreationMode mode)
    : Renderer(kRendererUnknown, label, mode)
{
    // Visible once an emitter is found beside it.
    SetVisible(false);
}

ParticleRenderer::~ParticleRenderer() = default;

void ParticleRenderer::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Settings = ParticleRenderSettings();
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // Emitter particles have no mesh form.
    m_Settings.MakeConsistent(kRenderVerticalBillboard);
}

ParticleEmitter* ParticleRenderer::FindEmitter()
{
    Corvid::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<ParticleEmitter*>(FindComponentOfClass(*gameObject, kClassIDParticleEmitter)) : nullptr;
}

void ParticleRenderer::UpdateRenderer()
{
    // Particles move without the transform changing, so the bounds are marked dirty at each
    // update, before the base update passes the box to the scene. Without an emitter the renderer
    // leaves the pending list.
    if (FindEmitter() != nullptr)
    {
        SetVisible(true);
        SetBoundsDirty();
    }
    else
        SetPendingUpdate(false);
    Super::UpdateRenderer();
}

void ParticleRenderer::UpdateLocalAABB()
{
    ParticleEmitter* emitter = FindEmitter();
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    if (emitter == nullptr || transform == nullptr || emitter->GetParticles().empty())
    {
        m_TransformInfo.localAABB = AABB::zero;
        return;
    }
    const ParticleInfo& info = emitter->GetParticleInfo();
    // A copy, so growing it below leaves the emitter's own box as it was.
    MinMaxBox box = info.aabb;
    // Without an animator nobody rebuilds the emitter's box.
    if (!box.IsValid())
    {
        for (const Particle& particle : emitter->GetParticles())
            box.Expand(particle.position);
    }
    // Billboards reach past their centres: by half a turned square, a stretched one by its length too.
    float grow = info.maxEmitterParticleSize;
    // With a size of 0.5 and a length scale of 2, the box grows by 0.5 * (1 + 2) = 1.5.
    if (m_Settings.renderMode == kRenderStretched)
        grow *= 1.0F + m_Settings.lengthScale;
    AABB bounds = box.ToAABB();
    bounds.m_Extent += Vector3f(grow, grow, grow);
    // Uses the same matrix without scale as RenderParticles, so the box covers the particles where
    // they are drawn.
    if (!info.useWorldSpace)
        bounds = TransformBoundingBox(bounds, transform->GetLocalToWorldMatrixNoScale());
    // The base class applies the scaled world matrix to this box, so the scale is divided out
    // first: under a scale of 2, a reach of 3 in the world is stored as 1.5 and comes back as 3.
    m_TransformInfo.localAABB = TransformBoundingBox(bounds, transform->GetWorldToLocalMatrix());
}

void ParticleRenderer::Render(int, const ChannelAssigns& channels)
{
    ParticleRenderData view;
    if (GetCurrentCameraView(view))
        RenderParticles(view, channels);
}

void ParticleRenderer::RenderParticles(const ParticleRenderData& view, const ChannelAssigns& channels)
{
    ParticleEmitter* emitter = FindEmitter();
    if (emitter == nullptr || emitter->GetParticles().empty())
        return;
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    ParticleRenderData data = view;
    data.viewMatrix = GetGfxDevice().GetViewMatrix();
    // World-space particles are already placed and take the identity; the others follow the
    // transform, leaving its scale out.
    data.objectMatrix = emitter->GetParticleInfo().useWorldSpace || transform == nullptr ? Matrix4x4f::identity : transform->GetLocalToWorldMatrixNoScale();
    m_Settings.FillRenderData(data);
    data.tilesX = 1;
    data.tilesY = 1;
    const ParticleArray& particles = emitter->GetParticles();
    // The records are borrowed, not copied; DrawBillboards waits for its jobs, so the array is
    // needed only until it returns.
    DrawBillboards(data, MakeBillboardSource(particles.data()), particles.size(), channels);
}
