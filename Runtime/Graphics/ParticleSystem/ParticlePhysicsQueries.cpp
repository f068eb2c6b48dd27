#include "Runtime/Graphics/ParticleSystem/ParticlePhysicsQueries.h"

namespace
{
ParticlePhysicsQueries s_NoPhysics;
ParticlePhysicsQueries* s_Queries = &s_NoPhysics;
}

ParticlePhysicsQueries& GetParticlePhysicsQueries()
{
    return *s_Queries;
}

void SetParticlePhysicsQueries(ParticlePhysicsQueries* queries)
{
    s_Queries = queries != nullptr ? queries : &s_NoPhysics;
}
