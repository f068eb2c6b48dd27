#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Math/Vector3f.h"

class Collider;
class Rigidbody;

// What a step's reports leave for the delivery after it: plain values.
struct TriggerEventRecord
{
    // 1 entered, 2 left, anything else stays.
    uint32_t status;
    Collider* triggerCollider;
    Collider* otherCollider;
};

struct ContactPointRecord
{
    // Null where the shape was released in the step.
    Collider* collider0;
    Collider* collider1;
    Vector3f point;
    Vector3f normal;
};

// Receivers get it as the collision argument; flipped tells which side receives.
struct ContactPairRecord
{
    uint32_t events;
    uint8_t flipped;
    Rigidbody* rigidbodyA;
    Rigidbody* rigidbodyB;
    Collider* colliderA;
    Collider* colliderB;
    Vector3f sumNormalForce;
    Vector3f sumFrictionForce;
    // A's velocity minus B's.
    Vector3f relativeVelocity;
    // A range of the manager's one point array; points is set for the delivery.
    uint32_t firstPoint;
    uint32_t pointCount;
    const ContactPointRecord* points;
};

struct BrokenJointRecord
{
    float breakValue;
    InstanceID joint;
};
