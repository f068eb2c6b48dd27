#pragma once
#include <cstdint>
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Filters/Particles/ParticleDrawing.h"

class ParticleEmitter;

// Draws the particles of the emitter on its game object as billboards: facing the
// camera, stretched along their velocity, lying flat or standing upright.
class ParticleRenderer : public Renderer
{
    CORVID_DECLARE_OBJECT_CLASS(ParticleRenderer, Renderer, kClassIDParticleRenderer)
    CORVID_DECLARE_TRANSFER()

    ParticleRenderer(MemoryLabel label, CreationMode mode);
    ~ParticleRenderer() override;

    void CheckConsistency() override;
    void ResetToDefaults() override;
    void UpdateLocalAABB() override;
    void UpdateRenderer() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    float GetSortingBias() const override { return m_Settings.sortingFudge; }

    // Draws with the current camera's view width, far distance, projection and velocity
    // as given in view (its other fields are filled here).
    void RenderParticles(const ParticleRenderData& view, const ChannelAssigns& channels);

    ParticleRenderSettings& GetSettings() { return m_Settings; }
    int GetRenderMode() const { return m_Settings.renderMode; }
    void SetRenderMode(int mode) { m_Settings.renderMode = mode; }

private:
    ParticleEmitter* FindEmitter();

    ParticleRenderSettings m_Settings;
};
