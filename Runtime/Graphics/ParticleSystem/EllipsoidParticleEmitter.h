#pragma once
#include "Runtime/Graphics/ParticleSystem/ParticleEmitter.h"

// Emits inside an ellipsoid, outside the share of it given by the minimum range.
class EllipsoidParticleEmitter : public ParticleEmitter
{
    CORVID_DECLARE_OBJECT_CLASS(EllipsoidParticleEmitter, ParticleEmitter, kClassIDEllipsoidParticleEmitter)
    CORVID_DECLARE_TRANSFER()

    EllipsoidParticleEmitter(MemoryLabel label, CreationMode mode);
    void ResetToDefaults() override;

    void SetEllipsoid(const Vector3f& extents, float minimumRange)
    {
        m_Ellipsoid = extents;
        m_MinEmitterRange = minimumRange;
    }

protected:
    void SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, size_t first) override;

private:
    Vector3f m_Ellipsoid;
    float m_MinEmitterRange;
};
