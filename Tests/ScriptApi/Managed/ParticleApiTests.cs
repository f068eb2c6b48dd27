using System;
using CorvidEngine;
using Object = CorvidEngine.Object;

namespace CorvidApiTests
{
    public static class ParticleApiTests
    {
        public static void ParticleEmitterIsTheFirstComponentDerivedFromIt()
        {
            GameObject sparks = new GameObject("sparks");
            Expect.Equal(null, sparks.particleEmitter, "no emitter yet");
            Component added = sparks.AddComponent("EllipsoidParticleEmitter");
            Expect.True(added != null, "the ellipsoid emitter is added by name");
            Expect.True(sparks.particleEmitter == added, "found as the game object's emitter");
            Expect.True(sparks.particleEmitter is ParticleEmitter, "seen through its base class");
            Object.DestroyObject(sparks);
            EngineClock.Step(10);
        }
    }
}
