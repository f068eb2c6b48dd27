#pragma once
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Utilities/LinkedList.h"

class Mesh;

// A shape of a mesh's triangles, or of its convex hull. Colliders on unscaled
// transforms share the mesh's cooked meshes; a scaled transform, or a mesh changed
// since its cooking, cooks a private mesh with the scale in its vertices, released
// with the shape. Triangles only go on static colliders and kinematic bodies.
class MeshCollider : public Collider
{
    CORVID_DECLARE_OBJECT_CLASS(MeshCollider, Collider, kClassIDMeshCollider)
    CORVID_DECLARE_TRANSFER()

    MeshCollider(MemoryLabel label, CreationMode mode);
    ~MeshCollider() override;

    // "OnDidModifyMeshDelete" from the mesh releases the shape.
    static void InitializeClass();

    void WakeUp(int mode) override;
    void ResetToDefaults() override;
    void Create(Rigidbody* ignoredBody) override;
    void Cleanup() override;
    void ReCreate() override;
    void TransformChanged(uint32_t mask) override;
    // A scale change is a new cooking decision: the shape is built again.
    void ScaleChanged() override;

    // The mesh the last build resolved is kept as it is.
    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    // Each rebuilds an existing shape.
    void SetConvex(bool convex);
    bool GetConvex() const { return m_Convex; }
    void SetSmoothSphereCollisions(bool smooth);
    bool GetSmoothSphereCollisions() const { return m_SmoothSphereCollisions; }
    // The shape uses the mesh's shared cooked mesh.
    bool UsesSharedMesh() const { return m_UsesSharedMesh; }

private:
    void CreateMeshShape(Physics::CookedMesh* kitMesh, Rigidbody* ignoredBody);
    void ReleaseKitMesh(Physics::CookedMesh* kitMesh, bool convex) const;

    bool m_SmoothSphereCollisions;
    bool m_Convex;
    bool m_UsesSharedMesh;
    PPtr<Mesh> m_Mesh;
    InstanceID m_BuiltFromMesh;
    ListNode<Object> m_MeshUserNode;
};
