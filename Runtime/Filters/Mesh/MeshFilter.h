#pragma once
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"

class Mesh;

// Says which mesh its game object shows; the game object's mesh renderer draws it.
class MeshFilter : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(MeshFilter, Corvid::Component, kClassIDMeshFilter)
    CORVID_DECLARE_TRANSFER()

    MeshFilter(MemoryLabel label, CreationMode mode) : Corvid::Component(label, mode) {}

    // "OnDidAddComponent".
    static void InitializeClass();

    void WakeUp(int mode) override;

    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    // Also hands the mesh to the game object's mesh renderer.
    void SetSharedMesh(PPtr<Mesh> mesh);
    void SetSharedMeshObject(Mesh* mesh);
    // Gives the game object's mesh renderer this filter's mesh when it has another.
    void AssignMeshToRenderer();

private:
    PPtr<Mesh> m_Mesh;
};
