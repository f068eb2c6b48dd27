#pragma once
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Filters/Mesh/BoneInfluence.h"
#include "Runtime/Filters/Mesh/CollisionMeshData.h"
#include "Runtime/Filters/Mesh/VertexData.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/dynamic_array.h"

class MessageIdentifier;
class VBO;
struct IndexBufferData;
struct VertexBufferData;

// One range of the index buffer, drawn as a list or as one strip.
struct SubMesh
{
    uint32_t firstByte;
    uint32_t indexCount;
    uint32_t isTriStrip;
    uint32_t triangleCount;
    uint32_t firstVertex;
    uint32_t vertexCount;
    AABB localAABB;

    DECLARE_SERIALIZED_PLAIN_RECORD(SubMesh)
};

template<class TransferFunction>
void SubMesh::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstByte, "firstByte");
    transfer.Transfer(indexCount, "indexCount");
    transfer.Transfer(isTriStrip, "isTriStrip");
    transfer.Transfer(triangleCount, "triangleCount");
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(localAABB, "localAABB");
}

// A renderer that draws a mesh for one frame through a direct reference; it
// must let go of the mesh when the mesh is destroyed.
class MeshIntermediateUser
{
public:
    MeshIntermediateUser() : m_MeshUserNode(this) {}
    virtual ~MeshIntermediateUser() = default;
    virtual void OnMeshDeleted() = 0;

    ListNode<MeshIntermediateUser> m_MeshUserNode;
};

// The triangle-mesh asset: vertex data, a 16-bit index buffer cut into
// submeshes, skinning, bounds and the device buffer it refreshes lazily for
// the channels a draw needs. Users (renderers, colliders) in its user list
// hear about every change.
class Mesh : public NamedObject
{
    CORVID_DECLARE_OBJECT_CLASS(Mesh, NamedObject, kClassIDMesh)
    CORVID_DECLARE_TRANSFER()

    typedef dynamic_array<uint8_t> IndexContainer;
    typedef dynamic_array<SubMesh> SubMeshContainer;
    typedef dynamic_array<Matrix4x4f> BindPoseContainer;
    typedef dynamic_array<BoneInfluence> BoneInfluenceContainer;

    enum SubMeshIndexFlags
    {
        k16BitIndices = 1,
        kTriangleStrip = 2,
        kRebuildCollisionTriangles = 4
    };

    Mesh(MemoryLabel label, CreationMode mode);
    ~Mesh() override;

    void WakeUp(int mode) override;
    void WakeUpOnLoadingThread() override;
    bool SkipsCollectorTraversal() const override { return true; }

    uint32_t GetVertexCount() const { return m_VertexData.GetVertexCount(); }
    uint32_t GetAvailableChannels() const { return m_VertexData.GetChannelMask(); }
    const VertexData& GetVertexData() const { return m_VertexData; }
    VertexData& GetVertexData() { return m_VertexData; }
    uint32_t GetSubMeshCount() const { return uint32_t(m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t index) const { return m_SubMeshes[index]; }
    const uint16_t* GetSubMeshIndices(uint32_t index) const { return reinterpret_cast<const uint16_t*>(m_IndexBuffer.data() + m_SubMeshes[index].firstByte); }
    // False for a submesh that names vertices past the vertex count (the
    // vertices shrank under it): renderers skip it until its triangles are set.
    bool IsSubMeshDrawable(uint32_t index) const;
    const IndexContainer& GetIndexBuffer() const { return m_IndexBuffer; }
    uint32_t GetTotalIndexCount() const { return uint32_t(m_IndexBuffer.size() / 2); }
    const AABB& GetBounds() const { return m_LocalAABB; }
    const BindPoseContainer& GetBindposes() const { return m_BindPose; }
    const BoneInfluenceContainer& GetSkin() const { return m_Skin; }
    int GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(int level) { m_MeshCompression = uint8_t(level); }
    int GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    CollisionMeshData& GetCollisionMeshData() { return m_CollisionMesh; }
    // The shared cooked meshes, cooked on first request; null while nothing can be cooked.
    Physics::ConvexMesh* GetSharedConvexMesh() { return m_CollisionMesh.GetSharedConvexMesh(*this); }
    Physics::TriangleMesh* GetSharedTriangleMesh() { return m_CollisionMesh.GetSharedTriangleMesh(*this); }

    // Users embed a node whose owner gets the change messages.
    List<Object>& GetUserList() { return m_Users; }
    List<MeshIntermediateUser>& GetIntermediateUsers() { return m_IntermediateUsers; }

    // Every change ends here: the device buffer and the collision data follow,
    // and "OnDidModifyMesh" goes to the users.
    void SetChannelsDirty(uint32_t channels, bool indicesChanged);
    // "OnDidModifyMeshBounds" to the users.
    void NotifyBoundsChanged();

    // Skinning for 1, 2 or 4 bones per vertex; null without a skin or for another count.
    const void* GetBoneWeights(int bonesPerVertex);
    int GetMaxBoneIndex();
    // Drops the skinning forms derived from the skin; they are rebuilt on demand.
    void ResetBoneCaches();

    // The mesh's buffer for drawing with the wanted channels, or null without
    // indices; missing gets the wanted channels the mesh lacks.
    VBO* GetSharedVBO(uint32_t wantedChannels, uint32_t& missingChannels);
    // The channels the shared buffer was last built with.
    uint32_t GetChannelsInVBO() const { return m_ChannelsInVBO; }
    bool CopyToVBO(uint32_t wantedChannels, VBO& buffer, uint32_t& missingChannels);
    void GetVertexBufferData(uint32_t wantedChannels, VertexBufferData& data, uint32_t& missingChannels);
    void GetIndexBufferData(IndexBufferData& data) const;
    // Colours and uv1 a draw asks for are added with their defaults when absent.
    void EnsureDefaultChannels(uint32_t wantedChannels);

    // Editing. Failures are logged and leave the mesh as it was.
    uint32_t AddChannels(uint32_t channels);
    uint32_t ResizeVertices(uint32_t vertexCount, uint32_t channels, const StreamInfo* layout = nullptr);
    void InitializeVertexRange(uint32_t firstVertex, uint32_t count, uint32_t channels);
    void SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    void SetUv(int uvIndex, const Vector2f* uvs, uint32_t count);
    void SetColors(const ColorRGBAf* colors, uint32_t count);
    // The caller sizes the array to the vertex count.
    void GetColors(ColorRGBAf* colors) const;

    bool SetSubMeshIndices(const void* indices, uint32_t count, uint32_t subMesh, uint32_t flags);
    bool SetSubMeshIndices16(const uint16_t* indices, uint32_t count, uint32_t subMesh, bool strip);
    bool SetSubMeshIndices32(const uint32_t* indices, uint32_t count, uint32_t subMesh, bool strip);
    void SetSubMeshCount(uint32_t count);
    void GetTriangles(std::vector<uint32_t>& triangles) const;
    void GetTriangles(std::vector<uint32_t>& triangles, uint32_t subMesh) const;
    void GetTriangleStrip(std::vector<uint32_t>& strip, uint32_t subMesh) const;
    uint32_t GetTotalTriangleCount() const;

    bool SetBoneWeights(const BoneInfluence* weights, uint32_t count);
    void SetBindposes(const Matrix4x4f* poses, uint32_t count);

    void SetBounds(const AABB& bounds);
    void RecalculateBounds(bool notify = true);
    void RecalculateSubMeshBounds(uint32_t subMesh);
    void RecalculateNormals();
    void Clear();
    void Optimize();
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);

    // The compressed form rebuilds these when a mesh is read.
    IndexContainer& GetIndexBufferForWriting();
    SubMeshContainer& GetSubMeshesForWriting() { return m_SubMeshes; }
    BoneInfluenceContainer& GetSkinForWriting() { return m_Skin; }
    BindPoseContainer& GetBindposesForWriting() { return m_BindPose; }

private:
    template<class TransferFunction>
    void TransferIndexArrays(TransferFunction& transfer, IndexContainer& indices, BoneInfluenceContainer& skin, VertexData& vertices);
    void ReadBindPoses(BinaryReadTransfer& transfer);
    // Read data that breaks the invariants is dropped with one error naming the mesh.
    // An index buffer whose largest index is known (-1: not known) is scanned only
    // when that index reaches past the vertices.
    void ValidateLoadedData(int32_t largestIndex);
    void SendToUsers(const MessageIdentifier& message);
    // SetChannelsDirty without the collision data, which the index setters dirty by their flag.
    void MarkBufferDirty(uint32_t channels, bool indicesChanged);
    void UpdateSubMeshVertexRange(uint32_t subMesh);
    void RecomputeFirstBytes(uint32_t from);
    void SetChannel(int channel, const void* values, uint32_t count, const char* name);
    // A buffer keeps the index address it was given to rebuild after a context
    // loss: that array lives on until the buffer takes its successor.
    void KeepIndicesGivenToBuffer();
    void ReleaseRetiredIndices();

    VertexData m_VertexData;
    uint8_t m_MeshCompression = 0;
    int32_t m_MeshUsageFlags = 0;
    IndexContainer m_IndexBuffer;
    SubMeshContainer m_SubMeshes;
    BindPoseContainer m_BindPose;
    BoneInfluenceContainer m_Skin;
    dynamic_array<BoneInfluence2> m_CachedBonesWeights2;
    dynamic_array<int32_t> m_CachedBonesWeights1;
    int32_t m_MaxBoneIndex = -1;
    AABB m_LocalAABB = AABB::zero;
    CollisionMeshData m_CollisionMesh;
    List<Object> m_Users;
    List<MeshIntermediateUser> m_IntermediateUsers;
    VBO* m_VBO = nullptr;
    uint32_t m_ChannelsInVBO = 0;
    uint32_t m_MissingChannels = 0;
    bool m_VerticesDirty = true;
    bool m_IndicesDirty = true;
    const void* m_IndicesInVBO = nullptr;
    IndexContainer m_RetiredIndexBuffer;
};
