/*
 * Records a trigger event by mapping both shapes to their colliders and queuing the result with
 * the physics manager; without a manager the event is dropped.
 */
#include "Runtime/Dynamics/TriggerMessage.h"
#include "Kits/Physics/PhysicsShape.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"

void TriggerMessage::OnTrigger(Physics::Shape& triggerShape, Physics::Shape& otherShape, Physics::TriggerStatus status)
{
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr)
        return;
    TriggerEventRecord record;
    record.status = status;
    record.triggerCollider = Collider::OfShape(&triggerShape);
    record.otherCollider = Collider::OfShape(&otherShape);
    manager->AddTriggerRecord(record);
}
