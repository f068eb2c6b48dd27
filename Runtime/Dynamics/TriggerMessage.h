#pragma once
#include "Kits/Physics/PhysicsReports.h"

// Turns the kit's trigger events into the physics manager's trigger records.
class TriggerMessage : public Physics::TriggerReport
{
public:
    void OnTrigger(Physics::Shape& triggerShape, Physics::Shape& otherShape, Physics::TriggerStatus status) override;
};
