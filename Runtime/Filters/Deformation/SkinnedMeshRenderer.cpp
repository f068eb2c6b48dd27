/*
 * Skins meshes to their bones in batches and draws the result. UpdateRenderer puts active
 * renderers in a shared list; SkinAllForFrame walks it, fills one job per renderer and hands the
 * batch to the graphics device. Renderers without a cloth are skinned into their vertex buffer. In
 * play mode those with one are skinned into a memory buffer, which the cloth is given and
 * UploadClothVertices later copies to the vertex buffer. A pass also records the space its
 * vertices are in, which UpdateTransformInfo turns into the drawing matrix. Render draws nothing
 * until a pass has filled the buffer.
 */
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Filters/Deformation/Cloth.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MatrixKernels.h"
#include "Runtime/Filters/Mesh/MeshSkinning.h"
#include "Runtime/Filters/Mesh/SubMeshDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/VBO.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Filters/Deformation/SkinnedMeshRenderer.cpp";
// Temporaries of the pass stay on the stack below this size.
const size_t kStackLimit = 2000;
const int kStreamedVertices = 1;
const int kChannelCount = 6;

List<SkinnedMeshRenderer>& SkinnedRenderers()
{
    static List<SkinnedMeshRenderer> renderers;
    return renderers;
}

// The renderers of the last pass, in job order; the cloth upload reads them.
dynamic_array<SkinnedMeshRenderer*>& PreparedRenderers()
{
    static dynamic_array<SkinnedMeshRenderer*> prepared(kMemRenderer);
    return prepared;
}

// An array of count T on the stack when it fits below the limit with its alignment
// slack, else on the heap until the scope ends.
template<class T, size_t Align>
class ScopedArray
{
public:
    // Only raw memory is set up: no constructor or destructor of T runs, so callers must build or
    // assign each element before reading it, and T must not need destruction.
    explicit ScopedArray(size_t count)
    {
        const size_t bytes = count * sizeof(T);
        void* memory = nullptr;
        // With 64-byte matrices aligned to 32, 30 of them need 1920 + 31 = 1951 bytes and stay on
        // the stack; 31 need 2015 and go to the heap.
        if (bytes + Align - 1 < kStackLimit)
            memory = m_Stack;
        else
            memory = m_Heap = CORVID_MALLOC_ALIGNED(kMemRenderer, bytes, int(Align));
        m_Data = static_cast<T*>(memory);
    }
    ~ScopedArray()
    {
        if (m_Heap != nullptr)
            CORVID_FREE(kMemRenderer, m_Heap);
    }
    // A copy would point into the other object's stack storage or free its heap block a second
    // time.
    ScopedArray(const ScopedArray&) = delete;
    ScopedArray& operator=(const ScopedArray&) = delete;
    T* data() const { return m_Data; }

private:
    alignas(Align) unsigned char m_Stack[kStackLimit];
    void* m_Heap = nullptr;
    T* m_Data = nullptr;
};

int CurrentBlendWeights()
{
    // Without a quality manager each vertex follows a single bone.
    const Object* manager = GetManagerByIndex(kManagerQualitySettings);
    return manager != nullptr ? static_cast<const QualitySettings*>(manager)->GetCurrent().blendWeights : 1;
}

// Each vertex is position, optional normal, the carried bytes (colours and texture
// coordinates), optional tangent.
void SetJobOffsets(SkinMeshJob& job, uint32_t channelMask)
{
    // A running sum: entry n is where channel n starts in a vertex, and the last entry is the size
    // of the whole vertex. A channel missing from the mask adds nothing.
    int32_t offsets[kChannelCount + 1] = {};
    for (int channel = 0; channel < kChannelCount; ++channel)
        offsets[channel + 1] = offsets[channel] + ((channelMask & (1u << channel)) != 0 ? GetChannelByteSize(channel) : 0);
    job.normalOffset = offsets[kShaderChannelNormal];
    job.tangentOffset = offsets[kShaderChannelTangent];
    job.copyOffset = job.normalOffset;
    // Starts as everything after the position; the normal and tangent are then taken off. If
    // position, normal, colour, one texture coordinate and tangent take 12, 12, 4, 8 and 16 bytes,
    // the vertex is 52 bytes and copySize goes 40, 28, 12, with copyOffset at 24.
    job.copySize = offsets[kChannelCount] - job.normalOffset;
    job.hasNormals = (channelMask & (1u << kShaderChannelNormal)) != 0;
    if (job.hasNormals)
    {
        job.copyOffset += GetChannelByteSize(kShaderChannelNormal);
        job.copySize -= GetChannelByteSize(kShaderChannelNormal);
    }
    job.hasTangents = (channelMask & (1u << kShaderChannelTangent)) != 0;
    // The tangent lies at the end of the vertex, so only the size shrinks and copyOffset stays.
    if (job.hasTangents)
        job.copySize -= GetChannelByteSize(kShaderChannelTangent);
}

// The space a pass skins into, as the matrices from the world into it and back: the
// root's without its scale, or only its position.
void RootSpace(const Transform& root, bool positionOnly, Matrix4x4f& worldToSkinned, Matrix4x4f& skinnedToWorld)
{
    Vector3f position;
    Quaternionf rotation;
    root.GetPositionAndRotation(position, rotation);
    if (positionOnly)
    {
        // With the root at (3, 0, 0), the world point (5, 0, 0) becomes (2, 0, 0) here, and the
        // second matrix adds the 3 back.
        Matrix4x4SetTranslate(worldToSkinned, -position);
        Matrix4x4SetTranslate(skinnedToWorld, position);
        return;
    }
    Matrix4x4SetTRInverse(worldToSkinned, position, rotation);
    Matrix4x4SetTR(skinnedToWorld, position, rotation);
}

// A renderer disabled since it joined the list waits there for its next update.
bool TakesPart(const SkinnedMeshRenderer& renderer, bool forPlayerLoop)
{
    if (!renderer.IsActive())
        return false;
    // Outside play mode a cloth does not count, so its renderer is skinned with the ordinary ones.
    const bool feedsCloth = renderer.GetCloth() != nullptr && IsPlayModeActive();
    // Puts each active renderer in exactly one of the two passes: those feeding a cloth in the
    // cloth pass, the others in the player loop pass. Outside play mode the cloth pass therefore
    // finds none.
    return forPlayerLoop != feedsCloth;
}
} // namespace

// A new renderer has no vertex buffer and no skinned space, and is marked for refilling, so it
// stays undrawn until its first successful pass. It joins the shared list later, in
// UpdateRenderer. A quality of 0 means that the bones per vertex follow the quality settings.
SkinnedMeshRenderer::SkinnedMeshRenderer(MemoryLabel label, CreationMode mode)
    : Renderer(kRendererUnknown, label, mode)
    , m_CachedMesh(nullptr)
    , m_Bones(kMemRenderer)
    , m_Quality(0)
    , m_VertexBuffer(nullptr)
    , m_ClothBuffer(kMemRenderer)
    , m_ChannelMask(0)
    , m_MissingChannels(0)
    , m_RefillBuffer(true)
    , m_Cloth(nullptr)
    , m_WorldToSkinned(Matrix4x4f::identity)
    , m_SkinnedToWorld(Matrix4x4f::identity)
    , m_HasSkinnedSpace(false)
    , m_SkinnedListNode(this)
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    UnlinkListNode(m_SkinnedListNode);
    // A pass's renderer list must not keep a destroyed renderer for the cloth upload.
    dynamic_array<SkinnedMeshRenderer*>& prepared = PreparedRenderers();
    // The index moves on only when nothing was erased, because erasing shifts the next entry into
    // the current place.
    for (size_t i = 0; i < prepared.size();)
    {
        if (prepared[i] == this)
            prepared.erase(prepared.begin() + i);
        else
            ++i;
    }
    if (m_VertexBuffer != nullptr)
        GetGfxDevice().DeleteVBO(m_VertexBuffer);
}

void SkinnedMeshRenderer::OnDeactivate(int mode)
{
    Renderer::OnDeactivate(mode);
    UnlinkListNode(m_SkinnedListNode);
}

void SkinnedMeshRenderer::UpdateRenderer()
{
    Renderer::UpdateRenderer();
    // Keeps list membership in step with activity; the IsInList test stops a renderer from being
    // linked twice.
    if (!IsActive())
        UnlinkListNode(m_SkinnedListNode);
    else if (!m_SkinnedListNode.IsInList())
        SkinnedRenderers().PushBack(m_SkinnedListNode);
}

void SkinnedMeshRenderer::UpdateLocalAABB()
{
    m_CachedMesh = m_MeshReference.Resolve();
    // Without a mesh the bounds collapse to zero, so no bounds of a former mesh linger.
    m_TransformInfo.localAABB = m_CachedMesh != nullptr ? m_CachedMesh->GetBounds() : AABB::zero;
}

void SkinnedMeshRenderer::UpdateTransformInfo()
{
    Matrix4x4f worldToSkinned = m_WorldToSkinned;
    Matrix4x4f skinnedToWorld = m_SkinnedToWorld;
    // Before the first pass there is no recorded space, so one is worked out from the root bone
    // for this call only and not stored.
    if (!m_HasSkinnedSpace)
        RootSpace(GetRootBoneTransform(*this), false, worldToSkinned, skinnedToWorld);
    // The bounds are the mesh's at rest under the renderer's own transform; the local
    // ones are carried into the skinned space, which the lights test them in.
    Matrix4x4f rendererToWorld;
    GetTransform().CalculateLocalToWorldMatrix(rendererToWorld);
    Matrix4x4f meshToSkinned;
    MultiplyMatrices4x4(worldToSkinned.m_Data, rendererToWorld.m_Data, meshToSkinned.m_Data);
    // Must run before the two bounds below, as it resets localAABB to the mesh's own bounds.
    UpdateLocalAABB();
    TransformInfo& info = m_TransformInfo;
    // Computed first because the next line overwrites the mesh-space bounds that this one reads.
    info.worldAABB = TransformBoundingBox(info.localAABB, rendererToWorld);
    info.localAABB = TransformBoundingBox(info.localAABB, meshToSkinned);
    // The bones' scales are in the vertices already.
    info.worldMatrix = skinnedToWorld;
    // Holds because RootSpace leaves out the scale, so the matrix only turns and moves.
    info.transformType = kUnitScale;
    info.invScale = 1.0F;
}

void SkinnedMeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    // Nothing to draw until a pass has filled the buffer.
    Mesh* mesh = m_MeshReference.Resolve();
    if (mesh == nullptr || m_VertexBuffer == nullptr || m_RefillBuffer)
        return;
    if (const RendererPropertyBlock* properties = GetCustomProperties())
        GetGfxDevice().SetMaterialProperties(*properties);
    DrawSubMeshVBO(*m_VertexBuffer, *mesh, channels, subsetIndex, m_MissingChannels, int64_t(m_ChannelMask));
}

void SkinnedMeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_MeshReference = mesh;
    m_CachedMesh = mesh.Resolve();
    // The buffer still holds the old mesh, so Render skips this renderer until a pass has copied
    // the new one.
    m_RefillBuffer = true;
    SetBoundsDirty();
}

void SkinnedMeshRenderer::SetBones(const PPtr<Transform>* bones, int count)
{
    // The count is not checked here but against the mesh in each pass, so bones and mesh may be
    // set in either order.
    m_Bones.assign(bones, bones + count);
}

const List<SkinnedMeshRenderer>& SkinnedMeshRenderer::GetSkinnedRenderers()
{
    return SkinnedRenderers();
}

Mesh* SkinnedMeshRenderer::GetMesh(SkinnedMeshRenderer& renderer)
{
    return renderer.m_MeshReference.Resolve();
}

Transform& SkinnedMeshRenderer::GetRootBoneTransform(SkinnedMeshRenderer& renderer)
{
    // Without a root bone, the renderer's own transform takes its place.
    if (Transform* root = renderer.m_RootBone.Resolve())
        return *root;
    return renderer.GetTransform();
}

void SkinnedMeshRenderer::SkinAllForFrame(bool forPlayerLoop)
{
    uint32_t flags = kPlayerLoopPass;
    if (!forPlayerLoop)
        flags = IsPlayModeActive() ? kSkinIntoClothBuffer | kBaseIsRootTranslation : kSkinIntoClothBuffer;

    dynamic_array<SkinnedMeshRenderer*>& prepared = PreparedRenderers();
    // Emptied before any early return, so a pass without jobs leaves no renderers of an earlier
    // one for the upload.
    prepared.resize_uninitialized(0);
    prepared.reserve(8);

    List<SkinnedMeshRenderer>& renderers = SkinnedRenderers();
    // Sized for the whole list, an upper bound, since renderers may be skipped below.
    ScopedArray<SkinMeshJob, 16> jobs{size_t(renderers.Count())};
    size_t jobCount = 0;
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        if (!TakesPart(*renderer, forPlayerLoop))
            continue;
        SkinMeshJob& job = jobs.data()[jobCount];
        new (&job) SkinMeshJob{};
        // On failure jobCount stays put and the next renderer builds its job in the same slot.
        // prepared grows only together with jobCount, so index i means the same renderer in both
        // arrays further down.
        if (!FillSkinMeshJob(*renderer, job, renderer->m_ChannelMask, flags))
            continue;
        prepared.push_back(renderer);
        ++jobCount;
    }
    if (jobCount == 0)
        return;

    GfxDevice& device = GetGfxDevice();
    device.BeginSkinning(int(jobCount));
    const bool intoCloth = (flags & kSkinIntoClothBuffer) != 0;
    // In a cloth pass no vertex buffer is passed, and the output goes to job.destination instead.
    for (size_t i = 0; i < jobCount; ++i)
        device.SkinMesh(jobs.data()[i], intoCloth ? nullptr : prepared[i]->m_VertexBuffer);
    device.EndSkinning();
    if (forPlayerLoop)
        return;
    for (size_t i = 0; i < jobCount; ++i)
    {
        const SkinMeshJob& job = jobs.data()[i];
        Cloth* cloth = prepared[i]->m_Cloth;
        if (cloth == nullptr)
            continue;
        // This points into the renderer's own m_ClothBuffer, so what the cloth receives holds only
        // until that buffer is resized or the renderer is destroyed.
        uint8_t* vertices = static_cast<uint8_t*>(job.destination);
        cloth->SetSkinnedVertices(vertices, job.hasNormals ? vertices + job.normalOffset : nullptr,
            job.hasTangents ? vertices + job.tangentOffset : nullptr, job.destinationStride);
    }
}

bool SkinnedMeshRenderer::FillSkinMeshJob(SkinnedMeshRenderer& renderer, SkinMeshJob& job, uint32_t channels, uint32_t flags)
{
    // Resolved afresh: the mesh may have been destroyed since the last pass.
    Mesh* mesh = renderer.m_CachedMesh = GetMesh(renderer);
    if (mesh == nullptr || mesh->GetSkin().empty())
        return false;
    const int boneCount = int(renderer.m_Bones.size());
    // Bones and bind poses are paired by index, and each index in the skin weights must have a
    // matrix. With 20 bones the highest index allowed is 19; a mesh that uses 20 is turned away.
    if (size_t(boneCount) != mesh->GetBindposes().size() || mesh->GetMaxBoneIndex() >= boneCount)
    {
        CORVID_ERROR_OBJECT_AT(kSourceFile, __LINE__, "Number of bind poses doesn't match number of bones in skinned mesh.", renderer.GetInstanceID());
        return false;
    }

    Matrix4x4f base;
    Matrix4x4f skinnedToWorld;
    // base takes world positions into the skinned space and becomes part of every bone matrix.
    RootSpace(GetRootBoneTransform(renderer), (flags & kBaseIsRootTranslation) != 0, base, skinnedToWorld);

    AllocateSkinJobBoneMatrices(job, boneCount);
    job.boneCount = boneCount;
    job.bonesPerVertex = renderer.m_Quality != 0 ? renderer.m_Quality : CurrentBlendWeights();
    job.vertexCount = int32_t(mesh->GetVertexCount());
    // The weights are fetched for the bonesPerVertex just chosen, so the two always match.
    job.influences = mesh->GetBoneWeights(job.bonesPerVertex);
    job.vertexData = nullptr;
    if (!ComputeBoneMatrices(renderer, base, job.boneMatrices, boneCount))
    {
        // A rejected job never reaches the device, so its matrices are freed here.
        FreeSkinJobBoneMatrices(job);
        return false;
    }

    // Comes before the refill test, which reads m_VertexBuffer and depends on the m_RefillBuffer
    // that a newly created buffer sets.
    renderer.PrepareVertexBuffer();
    mesh->EnsureDefaultChannels(channels);
    // The data, mask and stride are read after EnsureDefaultChannels, so they describe the mesh as
    // that call leaves it.
    const VertexData& vertexData = mesh->GetVertexData();
    job.vertexData = &vertexData;
    renderer.m_ChannelMask = mesh->GetAvailableChannels();
    job.source = vertexData.GetDataPtr();
    // The output keeps the mesh's own layout, which lets the cloth buffer be copied into the
    // vertex buffer in one block.
    job.sourceStride = job.destinationStride = int32_t(vertexData.GetVertexSize());
    // A full copy is needed after a change of mesh, for a new buffer and when the buffer's
    // contents were lost.
    if (renderer.m_RefillBuffer || renderer.m_VertexBuffer->IsVertexBufferLost())
    {
        mesh->CopyToVBO(renderer.m_ChannelMask, *renderer.m_VertexBuffer, renderer.m_MissingChannels);
        renderer.m_RefillBuffer = false;
    }
    SetJobOffsets(job, renderer.m_ChannelMask);
    if ((flags & kSkinIntoClothBuffer) != 0)
    {
        // Takes the size of the mesh's whole vertex data, so each skinned vertex has room at the
        // shared stride.
        renderer.m_ClothBuffer.resize_uninitialized(vertexData.GetDataSize());
        job.destination = renderer.m_ClothBuffer.data();
    }
    // Reached only when the job is complete, so a rejected pass keeps the previous space.
    renderer.SetSkinnedSpace(base, skinnedToWorld);
    return true;
}

void SkinnedMeshRenderer::SetSkinnedSpace(const Matrix4x4f& worldToSkinned, const Matrix4x4f& skinnedToWorld)
{
    // Comparing one matrix is enough because both come from the same root pose. A root that has
    // not moved thus causes no transform update. The bytewise test may see 0 and -0 as different,
    // which costs only an extra update.
    if (m_HasSkinnedSpace && memcmp(&m_SkinnedToWorld, &skinnedToWorld, sizeof(skinnedToWorld)) == 0)
        return;
    m_WorldToSkinned = worldToSkinned;
    m_SkinnedToWorld = skinnedToWorld;
    m_HasSkinnedSpace = true;
    // Culling takes the drawing matrix from the transform information.
    SetTransformDirty();
}

void SkinnedMeshRenderer::PrepareVertexBuffer()
{
    GfxDevice& device = GetGfxDevice();
    // A buffer that is no longer reusable is deleted and replaced below; otherwise the present one
    // is kept with its contents.
    if (m_VertexBuffer != nullptr && !m_VertexBuffer->IsReusable())
    {
        device.DeleteVBO(m_VertexBuffer);
        m_VertexBuffer = nullptr;
    }
    if (m_VertexBuffer != nullptr)
        return;
    m_VertexBuffer = device.CreateVBO();
    m_VertexBuffer->SetVertexStreamMode(kStreamedVertices);
    m_VertexBuffer->MarkReusable();
    // A new buffer holds no vertices yet, so FillSkinMeshJob must copy the mesh in before Render
    // may draw.
    m_RefillBuffer = true;
}

bool SkinnedMeshRenderer::ComputeBoneMatrices(SkinnedMeshRenderer& renderer, const Matrix4x4f& base, Matrix4x4f* out, int count)
{
    ScopedArray<Matrix4x4f, 32> worlds{size_t(count)};
    bool anyResolved = false;
    for (int i = 0; i < count; ++i)
    {
        Transform* bone = renderer.m_Bones[size_t(i)].Resolve();
        // A missing bone counts as the identity, so the remaining bones still deform the mesh.
        worlds.data()[i] = bone != nullptr ? bone->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        anyResolved |= bone != nullptr;
    }
    // With no bone left the renderer is dropped from the pass, and the caller frees the matrices.
    if (!anyResolved)
        return false;
    const Mesh::BindPoseContainer& bindPoses = renderer.m_CachedMesh->GetBindposes();
    // Each result chains the bind pose, the bone's world matrix and base, taking a vertex at rest
    // straight into the skinned space. Both input arrays need count entries; FillSkinMeshJob has
    // checked the bind poses.
    MultiplyMatrixArrayWithBase4x4_NEON(&base, worlds.data(), bindPoses.data(), out, count);
    return true;
}

void SkinnedMeshRenderer::UploadClothVertices()
{
    for (SkinnedMeshRenderer* renderer : PreparedRenderers())
    {
        // A renderer that was never skinned for a cloth has an empty buffer and is passed over.
        if (renderer->m_ClothBuffer.empty() || renderer->m_VertexBuffer == nullptr)
            continue;
        VertexBufferData mapped;
        // If mapping fails, the vertex buffer keeps its earlier contents, and unmapping is skipped
        // as well.
        if (!renderer->m_VertexBuffer->MapVertexStream(mapped))
            continue;
        // The position is the first part of each vertex, so its pointer is also the start of the
        // interleaved stream and one copy carries all channels.
        memcpy(mapped.channels[kShaderChannelVertex], renderer->m_ClothBuffer.data(), renderer->m_ClothBuffer.size());
        renderer->m_VertexBuffer->UnmapVertexStream();
    }
}
