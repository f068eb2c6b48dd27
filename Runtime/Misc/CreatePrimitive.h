#pragma once
#include "Runtime/BaseClasses/InstanceID.h"

namespace Corvid { class GameObject; class Component; }

enum PrimitiveType
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4
};

// What primitives need of the mesh filter and renderer classes: their mesh and
// material setters. Empty until those classes exist; a missing setter is skipped.
struct PrimitiveRenderingHooks
{
    void (*setSharedMesh)(Corvid::Component& meshFilter, InstanceID mesh) = nullptr;
    void (*setMaterial)(Corvid::Component& renderer, int index, InstanceID material) = nullptr;
};

void SetPrimitiveRenderingHooks(const PrimitiveRenderingHooks& hooks);

// A new active game object of one of the five simple shapes with a mesh filter
// holding the built-in mesh, a fitting collider and a renderer with the default
// material; null for a type outside 0 to 4.
Corvid::GameObject* CreatePrimitive(int type);
