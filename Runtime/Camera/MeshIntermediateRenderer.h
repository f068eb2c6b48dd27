#pragma once
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Filters/Mesh/LodMesh.h"

// One submesh of a mesh drawn with one material for one frame. The mesh keeps
// the renderer in its intermediate users, so destroying the mesh first leaves the
// renderer drawing nothing.
class MeshIntermediateRenderer : public IntermediateRenderer, public MeshIntermediateUser
{
public:
    MeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh& mesh, PPtr<Corvid::Material> material, int subMeshIndex, int layer);

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void UpdateTransformInfo() override;
    int GetMaterialCount() const override { return 1; }
    PPtr<Corvid::Material> GetMaterial(int) const override { return m_Material; }
    int GetSubsetIndex(int) const override { return m_SubMeshIndex; }
    void OnMeshDeleted() override { m_Mesh = nullptr; }

    Mesh* GetMesh() const { return m_Mesh; }

private:
    Mesh* m_Mesh;
    PPtr<Corvid::Material> m_Material;
    int m_SubMeshIndex;
};
