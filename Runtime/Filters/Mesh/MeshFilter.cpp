/*
 * Keeps a reference to one mesh and passes it to the mesh renderer on the same game object. The
 * hand-over happens when the mesh is set, when the filter wakes up and when it is told of an added
 * component, so filter and renderer can arrive in either order. Class set-up also registers two
 * hooks that set a filter's mesh and a renderer's material by instance ID.
 */
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include <algorithm>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Misc/CreatePrimitive.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(MeshFilter)
CORVID_IMPLEMENT_TRANSFER(MeshFilter)

namespace
{
const int32_t kMetaStrongReference = 0x800;

void HandleDidAddComponent(Object* receiver, int, MessageData&)
{
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}

void SetPrimitiveMesh(Corvid::Component& meshFilter, InstanceID mesh)
{
    static_cast<MeshFilter&>(meshFilter).SetSharedMesh(PPtr<Mesh>::FromInstanceID(mesh));
}

void SetPrimitiveMaterial(Corvid::Component& renderer, int index, InstanceID material)
{
    Renderer& target = static_cast<Renderer&>(renderer);
    // The slot count grows when needed but never shrinks: with two slots, index 3 makes four and
    // index 0 leaves two.
    target.SetMaterialCount(std::max(target.GetMaterialCount(), index + 1));
    target.SetMaterial(index, PPtr<Corvid::Material>::FromInstanceID(material));
}

// Null for a filter without a game object as well as for one without a mesh renderer; callers then
// have nothing to update.
MeshRenderer* FindMeshRenderer(const MeshFilter& filter)
{
    Corvid::GameObject* gameObject = filter.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<MeshRenderer>() : nullptr;
}
}

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh", kMetaStrongReference);
}

void MeshFilter::InitializeClass()
{
    AddMessageCallback(kClassID, kOnDidAddComponent, &HandleDidAddComponent, kClassIDComponent);
    PrimitiveRenderingHooks hooks;
    hooks.setSharedMesh = &SetPrimitiveMesh;
    hooks.setMaterial = &SetPrimitiveMaterial;
    SetPrimitiveRenderingHooks(hooks);
}

void MeshFilter::WakeUp(int mode)
{
    Super::WakeUp(mode);
    AssignMeshToRenderer();
}

void MeshFilter::SetSharedMesh(PPtr<Mesh> mesh)
{
    // Stored even when there is no renderer yet: one added later gets it through
    // AssignMeshToRenderer.
    m_Mesh = mesh;
    if (MeshRenderer* renderer = FindMeshRenderer(*this))
        renderer->SetSharedMesh(mesh);
}

void MeshFilter::SetSharedMeshObject(Mesh* mesh)
{
    SetSharedMesh(PPtr<Mesh>(mesh));
}

void MeshFilter::AssignMeshToRenderer()
{
    MeshRenderer* renderer = FindMeshRenderer(*this);
    if (renderer != nullptr && renderer->GetSharedMesh() != m_Mesh)
        renderer->SetSharedMesh(m_Mesh);
}
