#pragma once
#include <cstddef>
#include <cstdint>
#include "Kits/Physics/PhysicsTypes.h"

// What a step reports, after it has run: touching actor pairs and shapes in triggers.
namespace Physics
{
enum ContactEvents : uint32_t
{
    kContactStartTouch = 2,
    kContactEndTouch = 4,
    kContactTouch = 8
};

enum TriggerStatus : uint32_t
{
    kTriggerEnter = 1,
    kTriggerLeave = 2,
    kTriggerStay = 4
};

// Shape pair flags: the shape was released in the step.
enum ContactShapeFlags : uint32_t
{
    kContactFirstShapeDeleted = 8,
    kContactSecondShapeDeleted = 16
};

// The stream of one actor pair: shape pairs, each with patches, each with points.
// Patch normals point from the second shape to the first.
struct ContactStreamPatch
{
    Vector3f normal;
    uint32_t firstPoint;
    uint32_t pointCount;
};

struct ContactStreamShapePair
{
    Shape* shapes[2];
    uint32_t flags;
    uint32_t firstPatch;
    uint32_t patchCount;
};

struct ContactPair
{
    Actor* actors[2];
    // Summed over the pair's points, as forces on the first actor over the step.
    Vector3f sumNormalForce;
    Vector3f sumFrictionForce;
    const ContactStreamShapePair* shapePairs;
    uint32_t shapePairCount;
    const ContactStreamPatch* patches;
    const Vector3f* points;
};

class ContactReport
{
public:
    virtual ~ContactReport() = default;
    virtual void OnContactNotify(const ContactPair& pair, uint32_t events) = 0;
};

class TriggerReport
{
public:
    virtual ~TriggerReport() = default;
    virtual void OnTrigger(Shape& triggerShape, Shape& otherShape, TriggerStatus status) = 0;
};
}
