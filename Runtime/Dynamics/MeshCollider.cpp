/*
 * Gives a collider a triangle or convex shape built from a mesh asset. Create either borrows the
 * cooked mesh the asset shares or cooks a private one, and m_UsesSharedMesh records which, so that
 * Cleanup knows whether to release it. While a shape exists, m_MeshUserNode sits in the mesh's
 * user list. ReCreate moves the same cooked mesh to a new shape, whereas a change of mesh, scale
 * or flags goes through Create.
 */
#include "Runtime/Dynamics/MeshCollider.h"
#include "Kits/Physics/CookingKit.h"
#include "Kits/Physics/PhysicsShape.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(MeshCollider)
CORVID_IMPLEMENT_TRANSFER(MeshCollider)

namespace
{
const int kTypeTreeVersion = 2;
const uint32_t kScaleChangedBit = 8;

void HandleMeshDeleted(Object* receiver, int, MessageData&)
{
    // The shape has to go with the mesh, because it may be using a cooked mesh that the asset
    // owns.
    static_cast<MeshCollider*>(receiver)->Cleanup();
}

uint32_t TriangleCount(const Mesh& mesh)
{
    // Counts over all submeshes, so a mesh with vertices but no triangles gives 0 and gets no
    // shape.
    uint32_t triangles = 0;
    for (uint32_t i = 0; i < mesh.GetSubMeshCount(); ++i)
        triangles += mesh.GetSubMesh(i).triangleCount;
    return triangles;
}
}

template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kTypeTreeVersion);
    Super::Transfer(transfer);
    transfer.Transfer(m_SmoothSphereCollisions, "m_SmoothSphereCollisions");
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
}

MeshCollider::MeshCollider(MemoryLabel label, CreationMode mode)
    : Collider(label, mode), m_SmoothSphereCollisions(false), m_Convex(false), m_UsesSharedMesh(false), m_BuiltFromMesh(kInstanceIDNone),
      m_MeshUserNode(this)
{
}

MeshCollider::~MeshCollider()
{
    // A private cooked mesh goes with the shape, even for a collider never deactivated.
    Cleanup();
}

void MeshCollider::InitializeClass()
{
    AddMessageCallback(kClassID, kOnDidModifyMeshDelete, &HandleMeshDeleted, kNoMessageArgument);
}

// Brings a live shape in line with fields that may have changed underneath it, as by loading. The
// shape itself is asked for its type and flags, since the fields already hold the new values.
void MeshCollider::WakeUp(int mode)
{
    if (m_Shape != nullptr)
    {
        if (m_Convex != (m_Shape->GetType() == Physics::kShapeTypeConvex))
            SetConvex(m_Convex);
        // Tested again because SetConvex rebuilds the shape and may end without one.
        if (m_Shape != nullptr)
        {
            Physics::ShapeDesc saved;
            m_Shape->SaveToDesc(saved);
            if (((saved.meshFlags & Physics::kMeshSmoothSphereCollisions) != 0) != m_SmoothSphereCollisions)
                SetSmoothSphereCollisions(m_SmoothSphereCollisions);
        }
        // Passing m_Mesh is no empty step: SetSharedMesh compares it with the mesh last built
        // from, so it rebuilds only if the reference has changed since.
        SetSharedMesh(m_Mesh);
    }
    Collider::WakeUp(mode);
}

void MeshCollider::ResetToDefaults()
{
    MeshFilter* filter = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<MeshFilter>() : nullptr;
    // Takes the mesh from the object's MeshFilter only when the collider has none; a mesh already
    // assigned is kept.
    if (filter != nullptr && m_Mesh.GetInstanceID() == kInstanceIDNone && filter->GetSharedMesh() != m_Mesh)
    {
        m_Mesh = filter->GetSharedMesh();
        if (IsGameObjectActive())
            Create(nullptr);
    }
    m_SmoothSphereCollisions = false;
    m_Convex = false;
}

void MeshCollider::Create(Rigidbody* ignoredBody)
{
    // Must come before m_UsesSharedMesh is set below: Cleanup reads the old value to decide
    // whether the old cooked mesh is its own to release.
    if (m_Shape != nullptr)
        Cleanup();
    Mesh* mesh = m_Mesh;
    // Recorded even if no shape results, so setting the same mesh again does not repeat the
    // attempt.
    m_BuiltFromMesh = mesh != nullptr ? mesh->GetInstanceID() : kInstanceIDNone;
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || TriangleCount(*mesh) == 0)
        return;
    Matrix4x4f scale;
    const int scaleKind = GetTransform().GetWorldScaleMatrix(scale);
    Physics::CookedMesh* kitMesh = nullptr;
    // A scaled transform or a mesh changed since its cooking needs a mesh of its own.
    m_UsesSharedMesh = (scaleKind & (kUniformScale | kNonUniformScale)) == 0 && !mesh->GetCollisionMeshData().IsDirty();
    // The private mesh is cooked with the scale matrix applied, so it fits this transform only and
    // cannot be shared.
    if (!m_UsesSharedMesh)
        kitMesh = CollisionMeshData::CreateCookedMesh(*mesh, m_Convex, scale, scaleKind);
    else if (m_Convex)
        kitMesh = mesh->GetSharedConvexMesh();
    else
        kitMesh = mesh->GetSharedTriangleMesh();
    if (kitMesh == nullptr)
        return;
    // Linked before the shape is made; CreateMeshShape unlinks it again if no shape comes of it.
    mesh->GetUserList().PushBack(m_MeshUserNode);
    CreateMeshShape(kitMesh, ignoredBody);
}

void MeshCollider::CreateMeshShape(Physics::CookedMesh* kitMesh, Rigidbody* ignoredBody)
{
    Physics::ShapeDesc desc;
    desc.type = m_Convex ? Physics::kShapeTypeConvex : Physics::kShapeTypeMesh;
    desc.mesh = kitMesh;
    desc.meshFlags = m_SmoothSphereCollisions ? Physics::kMeshSmoothSphereCollisions : 0;
    // The kit moves no body by triangles: only a static collider or a kinematic body takes them.
    Rigidbody* body = m_Convex || GetDynamicsScene() == nullptr ? nullptr : FindNewAttachedRigidbody(ignoredBody);
    if (body != nullptr && !body->GetIsKinematic())
        ReportIllegalParameters();
    else
        CreateColliderActor(desc, ignoredBody);
    // Without a shape the collider holds nothing of the mesh.
    if (m_Shape == nullptr)
    {
        UnlinkListNode(m_MeshUserNode);
        if (!m_UsesSharedMesh)
            ReleaseKitMesh(kitMesh, m_Convex);
    }
}

// The kit releases the two kinds through different calls, so convex must describe how this mesh
// was cooked, not what the collider wants now.
void MeshCollider::ReleaseKitMesh(Physics::CookedMesh* kitMesh, bool convex) const
{
    Physics::CookingKit* kit = Physics::GetCookingKit();
    if (kit == nullptr || kitMesh == nullptr)
        return;
    if (convex)
        kit->ReleaseConvexMesh(*static_cast<Physics::ConvexMesh*>(kitMesh));
    else
        kit->ReleaseTriangleMesh(*static_cast<Physics::TriangleMesh*>(kitMesh));
}

void MeshCollider::Cleanup()
{
    UnlinkListNode(m_MeshUserNode);
    if (m_Shape == nullptr)
        return;
    // Asked of the shape and not of m_Convex: SetConvex(true) changes the field first, while the
    // shape being dropped still holds a triangle mesh.
    const bool convex = m_Shape->GetType() == Physics::kShapeTypeConvex;
    // Fetched while the shape still exists, but released only after Collider::Cleanup, so that no
    // shape is left using it.
    Physics::CookedMesh* kitMesh = m_Shape->GetMesh();
    Collider::Cleanup();
    // A shared mesh is the mesh's, released with it.
    if (!m_UsesSharedMesh)
        ReleaseKitMesh(kitMesh, convex);
}

void MeshCollider::ReCreate()
{
    if (m_Shape == nullptr)
        return;
    // The same kit mesh on the new body: nothing is cooked again.
    Physics::CookedMesh* kitMesh = m_Shape->GetMesh();
    // The base version is called on purpose: this class's own Cleanup would release a private
    // cooked mesh and unlink the user node, and both are still needed on the next line.
    Collider::Cleanup();
    CreateMeshShape(kitMesh, nullptr);
}

void MeshCollider::TransformChanged(uint32_t mask)
{
    ShapeTransformChanged(mask, kScaleChangedBit);
}

void MeshCollider::ScaleChanged()
{
    // Scale is cooked into the mesh, so the shape cannot simply be resized. The rebuild also
    // chooses anew between shared and private: going back to unit scale can return to the shared
    // mesh.
    if (m_Shape != nullptr)
        Create(nullptr);
}

// Unlike the flag setters, this does not require an existing shape, so a collider that started
// without a mesh can get its first one here.
void MeshCollider::SetSharedMesh(PPtr<Mesh> mesh)
{
    if (mesh.GetInstanceID() == m_BuiltFromMesh)
        return;
    m_Mesh = mesh;
    CreateIgnoring(nullptr);
}

void MeshCollider::SetConvex(bool convex)
{
    m_Convex = convex;
    // Without a shape the value is just stored, and the next Create picks it up.
    if (m_Shape != nullptr)
        Create(nullptr);
}

void MeshCollider::SetSmoothSphereCollisions(bool smooth)
{
    m_SmoothSphereCollisions = smooth;
    // The flag is part of the shape description, so a live shape has to be built again to take it.
    if (m_Shape != nullptr)
        Create(nullptr);
}
