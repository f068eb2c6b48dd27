#pragma once
#include "Runtime/Filters/Mesh/PackedBitVector.h"

class Mesh;

// A mesh quantised into packed bit vectors, as stored when the mesh's
// compression level is not 0.
class CompressedMesh
{
public:
    void PackFromMesh(Mesh& mesh, int level);
    // False, leaving the mesh as it was, when the vectors' lengths disagree.
    // largestIndex, when given, gets the largest index unpacked (0 for none).
    bool UnpackToMesh(Mesh& mesh, uint16_t* largestIndex = nullptr) const;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_BindPoses, "m_BindPoses");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
        transfer.Transfer(m_Colors, "m_Colors");
    }

    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_BindPoses;
    PackedFloatVector m_Normals;
    PackedFloatVector m_Tangents;
    PackedIntVector m_Weights;
    PackedIntVector m_NormalSigns;
    PackedIntVector m_TangentSigns;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    PackedIntVector m_Colors;

private:
    bool IsConsistent() const;
    // The bone indices the stored weights call for; false when the weights overrun the vertices.
    bool CountBoneIndicesForWeights(uint32_t vertexCount, uint64_t& boneIndices) const;
};
