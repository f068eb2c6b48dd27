/*
 * Builds a ready-made shape by adding components by class name and then filling them from built-in
 * resources. Mesh and material go through installed hooks, so this code does not depend on the
 * rendering classes. The mesh has to be set before the collider is reset and woken.
 */
#include "Runtime/Misc/CreatePrimitive.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ResourceManager.h"

namespace
{
struct PrimitiveKind
{
    const char* name;
    const char* colliderClassName;
    const char* meshName;
};

// Indexed by PrimitiveType, so the order must match the enum: type 2 picks the cylinder, which
// shares the capsule's collider class.
const PrimitiveKind kPrimitiveKinds[] = {
    {"Sphere", "SphereCollider", "New-Sphere.fbx"},
    {"Capsule", "CapsuleCollider", "New-Capsule.fbx"},
    {"Cylinder", "CapsuleCollider", "New-Cylinder.fbx"},
    {"Cube", "BoxCollider", "Cube.fbx"},
    {"Plane", "MeshCollider", "New-Plane.fbx"},
};

const char* const kDefaultMaterialName = "Default-Diffuse.mat";

// Both pointers are null until hooks are set, and CreatePrimitive tests each before use.
PrimitiveRenderingHooks s_Hooks;

InstanceID BuiltinResourceID(ClassID classID, const char* name)
{
    Object* resource = GetBuiltinResourceManager().GetBuiltinResource(classID, name);
    // A resource that is not found becomes the none ID, which is then handed to the setter.
    return resource != nullptr ? resource->GetInstanceID() : kInstanceIDNone;
}
}

void SetPrimitiveRenderingHooks(const PrimitiveRenderingHooks& hooks)
{
    s_Hooks = hooks;
}

Corvid::GameObject* CreatePrimitive(int type)
{
    // Keeps the table index below within 0 to 4.
    if (type < kPrimitiveSphere || type > kPrimitivePlane)
        return nullptr;
    const PrimitiveKind& kind = kPrimitiveKinds[type];
    // The closing nullptr ends the variadic list of class names.
    Corvid::GameObject* gameObject = CreateGameObjectWithComponents(kind.name, "MeshFilter", kind.colliderClassName, "MeshRenderer", nullptr);
    if (gameObject == nullptr)
        return nullptr;

    Corvid::Component* meshFilter = FindComponentOfClass(*gameObject, kClassIDMeshFilter);
    if (meshFilter != nullptr && s_Hooks.setSharedMesh != nullptr)
        s_Hooks.setSharedMesh(*meshFilter, BuiltinResourceID(kClassIDMesh, kind.meshName));

    // The collider fits itself to the mesh it finds on wake-up.
    if (Corvid::Component* collider = FindComponentOfClass(*gameObject, kClassIDCollider))
        ResetAndWakeUp(*collider);

    Corvid::Component* renderer = FindComponentOfClass(*gameObject, kClassIDRenderer);
    if (renderer != nullptr && s_Hooks.setMaterial != nullptr)
        s_Hooks.setMaterial(*renderer, 0, BuiltinResourceID(kClassIDMaterial, kDefaultMaterialName));
    return gameObject;
}
