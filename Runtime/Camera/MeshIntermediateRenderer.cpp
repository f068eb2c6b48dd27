/*
 * Draws one submesh at a matrix fixed on construction. The constructor hands the base the world
 * bounds, stores the matrix and then calls UpdateTransformInfo, which reads both and so must come
 * after them.
 */
#include "Runtime/Camera/MeshIntermediateRenderer.h"
#include <cmath>
#include "Runtime/Filters/Mesh/SubMeshDrawing.h"
#include "Runtime/Graphics/Transform.h"

namespace
{
Vector3f Column(const Matrix4x4f& m, int c)
{
    return Vector3f(m.m_Data[c * 4], m.m_Data[c * 4 + 1], m.m_Data[c * 4 + 2]);
}
}

MeshIntermediateRenderer::MeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh& mesh, PPtr<Corvid::Material> material, int subMeshIndex, int layer)
    : IntermediateRenderer(kRendererMesh, TransformBoundingBox(mesh.GetBounds(), matrix), layer)
    , m_Mesh(&mesh)
    , m_Material(material)
    , m_SubMeshIndex(subMeshIndex)
{
    m_TransformInfo.worldMatrix = matrix;
    m_TransformInfo.localAABB = mesh.GetBounds();
    mesh.GetIntermediateUsers().PushBack(m_MeshUserNode);
    UpdateTransformInfo();
    m_TransformDirty = false;
    m_BoundsDirty = false;
}

void MeshIntermediateRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    if (m_Mesh != nullptr)
        DrawMeshWithChannels(channels, *m_Mesh, subsetIndex);
}

void MeshIntermediateRenderer::UpdateTransformInfo()
{
    // The world matrix and bounds were fixed at submission; only the scale kind follows from them.
    const Matrix4x4f& m = m_TransformInfo.worldMatrix;
    const Vector3f x = Column(m, 0), y = Column(m, 1), z = Column(m, 2);
    Vector3f scale(Magnitude(x), Magnitude(y), Magnitude(z));
    // Magnitudes lose the sign of a mirroring matrix; a negative triple product restores it on x.
    // Columns (-1,0,0), (0,1,0), (0,0,1) give -1 and a scale of (-1, 1, 1).
    if (Dot(Cross(x, y), z) < 0.0F)
        scale.x = -scale.x;
    const int kind = ScaleKindOf(scale);
    m_TransformInfo.transformType = uint32_t(kind);
    // One factor can undo the scale only when it is uniform: 2 gives 0.5. Other kinds store 1.
    m_TransformInfo.invScale = kind == kUniformScale ? 1.0F / scale.x : 1.0F;
    m_TransformInfo.worldAABB = GetWorldBounds();
}
