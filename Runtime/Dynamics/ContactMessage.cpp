/*
 * Copies a reported contact between two actors into the physics manager: first a pair record with
 * bodies, colliders, forces and velocity, then a record for each contact point. BeginContactRecord
 * has to come first and may refuse the pair, in which case no points follow. The loops walk nested
 * ranges: shape pairs, their patches, and the points of each patch.
 */
#include "Runtime/Dynamics/ContactMessage.h"
#include "Kits/Physics/PhysicsActor.h"
#include "Kits/Physics/PhysicsShape.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"

namespace
{
Collider* FirstCollider(const Physics::Actor& actor)
{
    // The first shape stands for the whole actor; an actor without shapes gives null.
    return actor.GetShapes().empty() ? nullptr : Collider::OfShape(actor.GetShapes().front());
}

Vector3f VelocityOf(const Physics::Actor& actor)
{
    return actor.IsDynamic() ? actor.GetLinearVelocity() : Vector3f::zero;
}
}

void ContactMessage::OnContactNotify(const Physics::ContactPair& pair, uint32_t events)
{
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr)
        return;
    const Physics::Actor& a = *pair.actors[0];
    const Physics::Actor& b = *pair.actors[1];
    ContactPairRecord record;
    record.events = events;
    record.flipped = 0;
    record.rigidbodyA = static_cast<Rigidbody*>(a.GetUserData());
    record.rigidbodyB = static_cast<Rigidbody*>(b.GetUserData());
    record.colliderA = FirstCollider(a);
    record.colliderB = FirstCollider(b);
    record.sumNormalForce = pair.sumNormalForce;
    record.sumFrictionForce = pair.sumFrictionForce;
    // With A moving at (3, 0, 0) and B not dynamic, this is (3, 0, 0), since B counts as zero.
    record.relativeVelocity = VelocityOf(a) - VelocityOf(b);
    record.points = nullptr;
    if (!manager->BeginContactRecord(record))
        return;
    for (uint32_t i = 0; i < pair.shapePairCount; ++i)
    {
        const Physics::ContactStreamShapePair& shapes = pair.shapePairs[i];
        ContactPointRecord point;
        // The deleted flag is tested first, so a shape already gone is not passed to OfShape; the
        // point then carries a null collider.
        point.collider0 = (shapes.flags & Physics::kContactFirstShapeDeleted) || shapes.shapes[0] == nullptr ? nullptr : Collider::OfShape(shapes.shapes[0]);
        point.collider1 = (shapes.flags & Physics::kContactSecondShapeDeleted) || shapes.shapes[1] == nullptr ? nullptr : Collider::OfShape(shapes.shapes[1]);
        // firstPatch 2 with patchCount 3 visits patches 2, 3 and 4 of the array the whole pair
        // shares.
        for (uint32_t p = shapes.firstPatch; p < shapes.firstPatch + shapes.patchCount; ++p)
        {
            const Physics::ContactStreamPatch& patch = pair.patches[p];
            point.normal = patch.normal;
            for (uint32_t q = patch.firstPoint; q < patch.firstPoint + patch.pointCount; ++q)
            {
                point.point = pair.points[q];
                manager->AddContactPoint(point);
            }
        }
    }
}
