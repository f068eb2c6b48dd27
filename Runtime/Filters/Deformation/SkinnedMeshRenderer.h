#pragma once
#include <cstdint>
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Utilities/dynamic_array.h"

class Cloth;
class Mesh;
class VBO;
struct SkinMeshJob;

// A renderer whose mesh is deformed every frame by its bones' transforms on the CPU,
// into a vertex buffer of its own. It has no class of its own in the class table, so
// data never makes one; code makes it and attaches it to a game object. While active
// it is in the list the skinning pass walks.
class SkinnedMeshRenderer : public Renderer
{
public:
    // Bits of a skinning pass.
    enum PassFlags
    {
        kSkinIntoClothBuffer = 2,
        kBaseIsRootTranslation = 4,
        kPlayerLoopPass = 8
    };

    SkinnedMeshRenderer(MemoryLabel label, CreationMode mode);
    ~SkinnedMeshRenderer() override;

    void OnDeactivate(int mode) override;
    void UpdateRenderer() override;
    void UpdateLocalAABB() override;
    // Draws in the space the last pass skinned into: the root's world matrix without
    // its scale (or only its position, for a cloth during play).
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    // The pass: once per frame from the player loop (true), and from the physics step
    // (false) for the renderers that feed a cloth.
    static void SkinAllForFrame(bool forPlayerLoop);
    // False when the renderer is not skinned this frame.
    static bool FillSkinMeshJob(SkinnedMeshRenderer& renderer, SkinMeshJob& job, uint32_t channels, uint32_t flags);
    // out[i] = base x bone i's world matrix x bind pose i; a gone bone counts as the
    // identity. False when no bone resolves.
    static bool ComputeBoneMatrices(SkinnedMeshRenderer& renderer, const Matrix4x4f& base, Matrix4x4f* out, int count);
    // The root bone when it is a transform, else the renderer's transform.
    static Transform& GetRootBoneTransform(SkinnedMeshRenderer& renderer);
    static Mesh* GetMesh(SkinnedMeshRenderer& renderer);
    // Copies the cloth pass's vertices into the vertex buffers of the last pass's renderers.
    static void UploadClothVertices();
    static const List<SkinnedMeshRenderer>& GetSkinnedRenderers();

    PPtr<Mesh> GetSharedMesh() const { return m_MeshReference; }
    void SetSharedMesh(PPtr<Mesh> mesh);
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetBones(const PPtr<Transform>* bones, int count);
    PPtr<Transform> GetRootBone() const { return m_RootBone; }
    void SetRootBone(PPtr<Transform> root) { m_RootBone = root; }
    // Bones per vertex (1, 2 or 4); 0 takes the current quality level's.
    int GetQuality() const { return m_Quality; }
    void SetQuality(int quality) { m_Quality = quality; }
    Cloth* GetCloth() const { return m_Cloth; }
    void SetCloth(Cloth* cloth) { m_Cloth = cloth; }

    VBO* GetVertexBuffer() const { return m_VertexBuffer; }
    const dynamic_array<uint8_t>& GetClothBuffer() const { return m_ClothBuffer; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    uint32_t GetMissingChannels() const { return m_MissingChannels; }
    bool GetRefillBuffer() const { return m_RefillBuffer; }

private:
    void PrepareVertexBuffer();
    void SetSkinnedSpace(const Matrix4x4f& worldToSkinned, const Matrix4x4f& skinnedToWorld);

    PPtr<Mesh> m_MeshReference;
    Mesh* m_CachedMesh;
    dynamic_array<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    int32_t m_Quality;
    VBO* m_VertexBuffer;
    dynamic_array<uint8_t> m_ClothBuffer;
    uint32_t m_ChannelMask;
    uint32_t m_MissingChannels;
    bool m_RefillBuffer;
    Cloth* m_Cloth;
    // The space of the vertices in the buffer, both ways; valid once a pass skinned.
    Matrix4x4f m_WorldToSkinned;
    Matrix4x4f m_SkinnedToWorld;
    bool m_HasSkinnedSpace;
    ListNode<SkinnedMeshRenderer> m_SkinnedListNode;
};
