#pragma once
#include <cstdint>
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Filters/Particles/ParticleDrawing.h"
#include "Runtime/Math/AABB.h"

class Mesh;
class ParticleSystem;

// Draws the particles of the particle system on its game object: billboards in one
// of four orientations, or a mesh per particle. With depth sorting, the sub-emitter
// systems without a renderer of their own are merged into one sorted draw.
class ParticleSystemRenderer : public Renderer
{
    CORVID_DECLARE_OBJECT_CLASS(ParticleSystemRenderer, Renderer, kClassIDParticleSystemRenderer)
    CORVID_DECLARE_TRANSFER()

    ParticleSystemRenderer(MemoryLabel label, CreationMode mode);
    ~ParticleSystemRenderer() override;

    void WakeUp(int mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void UpdateLocalAABB() override;
    void UpdateRenderer() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    float GetSortingBias() const override { return m_Settings.sortingFudge; }

    // Draws with the current camera's view width, far distance, projection and velocity
    // as given in view (its other fields are filled here).
    void RenderParticles(const ParticleRenderData& view, const ChannelAssigns& channels);

    // Handed over by the particle system every frame; lists the renderer for the pending pass.
    void SetParticleBounds(const AABB& bounds);
    const AABB& GetParticleBounds() const { return m_ParticleBounds; }
    // The particle bounds in the transform's space.
    AABB GetBoundsInLocalSpace();

    ParticleRenderSettings& GetSettings() { return m_Settings; }
    int GetRenderMode() const { return m_Settings.renderMode; }
    void SetRenderMode(int mode) { m_Settings.renderMode = mode; }
    int GetSortMode() const { return m_SortMode; }
    void SetSortMode(int mode) { m_SortMode = mode; }
    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    void SetMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    const dynamic_array<uint16_t>& GetCachedIndices() const { return m_CachedIndices; }

private:
    void CacheMesh();
    void DrawParticleSet(ParticleSystem& system, const ParticleArrays& particles, const ParticleRenderData& data, const ChannelAssigns& channels);
    void DrawMeshParticles(const ParticleDrawInput& input, const ParticleRenderData& data, const ChannelAssigns& channels);

    ParticleRenderSettings m_Settings;
    int32_t m_SortMode;
    PPtr<Mesh> m_Mesh;
    // m_Mesh at wake-up when it has one submesh, with that submesh as a triangle list
    // numbered from its first vertex.
    Mesh* m_CachedMesh;
    dynamic_array<uint16_t> m_CachedIndices;
    AABB m_ParticleBounds;
    // The one report for a mesh too large to draw per particle.
    bool m_ReportedMeshTooLarge;
};
