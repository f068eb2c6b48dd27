/*
 * Draws a game object's mesh, alone or batched with those of other renderers. Scale changes and
 * mesh modifications set flags, and the next request for the mesh to draw acts on them by
 * refilling, keeping or dropping the private scaled copy. A list of batch entries is cut from the
 * front into runs: entries with a static batch key take the static path, the others the dynamic
 * one. Each path extends its run until an entry does not fit, draws what it has gathered and
 * returns the index where the next run starts. Where batching is not possible, the entries are
 * drawn one at a time.
 */
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include <algorithm>
#include <bit>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/SubMeshDrawing.h"
#include "Runtime/GfxDevice/DrawBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/VBO.h"
#include "Runtime/Shaders/VertexBufferData.h"

CORVID_IMPLEMENT_CLASS(MeshRenderer)

namespace
{
// The scaled copy is a run-time mesh: hidden and never saved.
const int kHiddenDontSaveFlags = 13;
// A scale matrix closer than this in every element reuses the scaled copy.
const float kScaleMatrixEpsilon = 1e-5F;
// Dynamic batching takes meshes of at most this many vertex channel values each.
const uint32_t kDynamicBatchChannelValues = 900;
// Compared with the running index total of a dynamic run, which counts a few indices more per
// entry than the submeshes hold.
const uint32_t kDynamicBatchIndexLimit = 32000;

void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<MeshRenderer*>(receiver)->OnTransformChanged(data.GetInt());
}

void HandleDidModifyMesh(Object* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnDidModifyMesh();
}

void HandleDidModifyMeshBounds(Object* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnDidModifyMeshBounds();
}

void HandleDidModifyMeshDelete(Object* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnDidModifyMeshDelete();
}

bool ScaleMatricesMatch(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
    {
        // Written as a negated "less than" so that a NaN element counts as a mismatch and the
        // scaled copy is refilled instead of reused.
        if (!(std::abs(a.m_Data[i] - b.m_Data[i]) < kScaleMatrixEpsilon))
            return false;
    }
    return true;
}

// A subset past the last submesh draws the last one; null for a mesh without submeshes.
const SubMesh* ClampedSubMesh(const Mesh& mesh, int subsetIndex, uint32_t* index = nullptr)
{
    const uint32_t count = mesh.GetSubMeshCount();
    if (count == 0)
        return nullptr;
    // With three submeshes, subset 5 gives 2 and subset -1 gives 0. The count must not be zero
    // here, or the upper bound would fall below the lower one.
    const uint32_t clamped = uint32_t(std::clamp(subsetIndex, 0, int(count) - 1));
    if (index != nullptr)
        *index = clamped;
    return &mesh.GetSubMesh(clamped);
}

// The submesh an entry draws, or null when there is nothing it can draw from.
const SubMesh* DrawableSubMesh(const Mesh* mesh, int subsetIndex)
{
    if (mesh == nullptr)
        return nullptr;
    uint32_t index = 0;
    const SubMesh* subMesh = ClampedSubMesh(*mesh, subsetIndex, &index);
    // Asks about the clamped index, since the subset itself may lie past the last submesh.
    return subMesh != nullptr && mesh->IsSubMeshDrawable(index) ? subMesh : nullptr;
}

MeshRenderer& RendererOf(const DrawCallBatcher::Entry& entry)
{
    return static_cast<MeshRenderer&>(*entry.renderer);
}

// Mesh renderers add no batch key of their own: asked without the virtual call.
intptr_t StaticBatchKeyOf(const MeshRenderer& renderer)
{
    return renderer.MeshRenderer::GetStaticBatchKey();
}

// The drawable submesh asked last: the entries of a run mostly draw one submesh of one
// mesh, and nothing changes a mesh while a run is drawn.
struct LastSubMesh
{
    const Mesh* mesh = nullptr;
    int subsetIndex = 0;
    const SubMesh* subMesh = nullptr;

    const SubMesh* Get(const Mesh* asked, int asksSubset)
    {
        // A null answer is not remembered but asked for again, which also makes the first call
        // look the submesh up while the fields still hold their defaults.
        if (asked != mesh || asksSubset != subsetIndex || subMesh == nullptr)
        {
            mesh = asked;
            subsetIndex = asksSubset;
            subMesh = DrawableSubMesh(asked, asksSubset);
        }
        return subMesh;
    }
};

bool IsDynamicBatchingEnabled()
{
    const BuildSettings* settings = static_cast<const BuildSettings*>(GetManagerByIndex(kManagerBuildSettings));
    // Without build settings, batching counts as enabled.
    return settings == nullptr || settings->GetEnableDynamicBatching();
}

void DrawSingly(const DrawCallBatcher::Entry* entries, int first, int end, const ChannelAssigns& channels)
{
    for (int i = first; i < end; ++i)
        DrawSingleBatchEntry(entries[i], channels);
}

// What the first entry of a run decides for the whole run.
struct RunStart
{
    Mesh* mesh = nullptr;
    VBO* vbo = nullptr;
    int strip = -1;
    uint32_t missing = ~0u;
    uint32_t indexTotal = 0;
    uint32_t vertexTotal = 0;
};

RunStart StartRun(const DrawCallBatcher::Entry& entry, uint32_t channelMask)
{
    RunStart run;
    Mesh* mesh = RendererOf(entry).GetMeshUsedForRendering();
    const SubMesh* subMesh = DrawableSubMesh(mesh, entry.subsetIndex);
    // An entry with nothing to draw leaves the buffer null, which sends it down the single-draw
    // branch of either path.
    if (subMesh == nullptr)
        return run;
    run.mesh = mesh;
    run.strip = int(subMesh->isTriStrip);
    run.indexTotal = subMesh->indexCount + 1;
    run.vertexTotal = subMesh->vertexCount;
    run.vbo = mesh->GetSharedVBO(channelMask, run.missing);
    return run;
}

// The shared buffer of the mesh asked last: the entries of a run mostly draw one mesh,
// whose buffer answers the same until the run is drawn.
struct LastSharedVBO
{
    const Mesh* mesh;
    VBO* vbo;
    uint32_t missing;

    VBO* Get(Mesh& asked, uint32_t channelMask, uint32_t& outMissing)
    {
        // The missing channels are kept along with the buffer, because one call answers both and
        // callers compare both with the head of the run.
        if (&asked != mesh)
        {
            mesh = &asked;
            vbo = asked.GetSharedVBO(channelMask, missing);
        }
        outMissing = missing;
        return vbo;
    }
};

// Submeshes of one combined mesh drawn with one gathered index list.
int DrawStaticRun(const DrawCallBatcher::Entry* entries, int first, int count, const ChannelAssigns& channels, RunStart& run, intptr_t key)
{
    const uint32_t channelMask = channels.GetSourceMap();
    const DrawCallBatcher::Entry& head = entries[first];
    // Seeded with the head's answer, so further entries of the same mesh do not ask for the buffer
    // again.
    LastSharedVBO buffers{run.mesh, run.vbo, run.missing};
    int end = first + 1;
    for (; end < count; ++end)
    {
        const DrawCallBatcher::Entry& entry = entries[end];
        MeshRenderer& renderer = RendererOf(entry);
        Mesh* mesh = renderer.GetMeshUsedForRendering();
        const SubMesh* subMesh = DrawableSubMesh(mesh, entry.subsetIndex);
        if (subMesh == nullptr)
            break;
        uint32_t missing = 0;
        VBO* vbo = buffers.Get(*mesh, channelMask, missing);
        // The limit is tested before the entry is added, with the same 3 extra indices that are
        // then counted for it.
        if (vbo == nullptr || run.indexTotal + subMesh->indexCount + 3 > uint32_t(GetStaticBatchIndexLimit()))
            break;
        run.indexTotal += subMesh->indexCount + 3;
        // One draw call with one buffer, one matrix and one topology serves the whole run, so an
        // entry that differs in any of these traits ends it. That entry is not part of the run:
        // end still points at it, and the next run starts there.
        if (StaticBatchKeyOf(renderer) != key || int(subMesh->isTriStrip) != run.strip || vbo != run.vbo
            || entry.transformType != head.transformType || missing != run.missing)
            break;
    }
    // Gathering needs a shared buffer, at least two entries and index data that can be read here.
    // When one is lacking, the entries found so far are still drawn, one by one, so the returned
    // index skips nothing.
    if (run.vbo == nullptr || end - first < 2 || run.mesh->GetIndexBuffer().empty())
    {
        DrawSingly(entries, first, end, channels);
        return end;
    }
    GfxDevice& device = GetGfxDevice();
    device.BeginStaticBatching(channels, run.strip != 0);
    int triangles = 0;
    for (int i = first; i < end; ++i)
    {
        // Looking in the head's mesh is enough, as every entry shares its key and vertex buffer.
        // The result cannot be null: each entry was found drawable before it joined the run.
        const SubMesh& subMesh = *ClampedSubMesh(*run.mesh, entries[i].subsetIndex);
        device.StaticBatchMesh(subMesh.firstVertex, subMesh.vertexCount, run.mesh->GetIndexBuffer().data(), subMesh.firstByte, subMesh.indexCount);
        triangles += int(subMesh.triangleCount);
    }
    // The head's matrix places the whole batch; the matrices of the other entries are not used.
    device.EndStaticBatching(*run.vbo, head.matrix, head.transformType, triangles, int(run.missing), int(run.mesh->GetChannelsInVBO()));
    return end;
}

// Small meshes moved to world space into one chunk and drawn at once.
int DrawDynamicRun(const DrawCallBatcher::Entry* entries, int first, int count, const ChannelAssigns& channels, RunStart& run)
{
    const uint32_t channelMask = channels.GetSourceMap();
    const uint32_t channelCount = uint32_t(std::popcount(channelMask));
    const DrawCallBatcher::Entry& head = entries[first];
    // The size test multiplies the channels the shader reads by the head's vertices: with three
    // channels, 300 vertices give 900 and pass, while 301 give 903 and are drawn singly.
    if (run.vbo == nullptr || run.missing != 0 || !IsDynamicBatchingEnabled() || channelCount * run.vertexTotal > kDynamicBatchChannelValues
        || run.indexTotal > kDynamicBatchIndexLimit)
    {
        // Only the head is drawn here, so the entry after it can still start a run of its own.
        DrawSingly(entries, first, first + 1, channels);
        return first + 1;
    }
    // All channels of the mesh count here, not just those the shader reads: the chunk is opened
    // with this one mask, and each entry's vertex data is fetched with it.
    const uint32_t meshChannels = run.mesh->GetAvailableChannels();
    LastSharedVBO buffers{run.mesh, run.vbo, run.missing};
    LastSubMesh subMeshes;
    int end = first + 1;
    for (; end < count; ++end)
    {
        const DrawCallBatcher::Entry& entry = entries[end];
        MeshRenderer& renderer = RendererOf(entry);
        Mesh* mesh = renderer.GetMeshUsedForRendering();
        const SubMesh* subMesh = subMeshes.Get(mesh, entry.subsetIndex);
        if (subMesh == nullptr || mesh->GetAvailableChannels() != meshChannels)
            break;
        uint32_t missing = 0;
        if (buffers.Get(*mesh, channelMask, missing) == nullptr)
            break;
        // The device is asked for room for the entry that ends the run as well.
        run.vertexTotal += subMesh->vertexCount;
        // Three submeshes of 36 indices add up to 37 + 39 + 39 = 115, since the head counts one
        // extra index and each later entry three.
        run.indexTotal += subMesh->indexCount + 3;
        // A renderer with a static key ends the run, so that RenderMultiple can start a static run
        // with it. The vertex limit applies to each entry by itself, whereas the index limit
        // applies to the whole run.
        if (StaticBatchKeyOf(renderer) != 0 || channelCount * subMesh->vertexCount > kDynamicBatchChannelValues
            || run.indexTotal > kDynamicBatchIndexLimit || int(subMesh->isTriStrip) != run.strip || entry.transformType != head.transformType
            || missing != run.missing)
            break;
    }
    GfxDevice& device = GetGfxDevice();
    // Without a chunk the device would draw nothing: the run is drawn singly instead.
    if (end - first < 2 || !device.BeginDynamicBatching(channels, meshChannels, run.vertexTotal, run.indexTotal, run.strip != 0))
    {
        // A run of one entry also ends here, and for it the device has not been asked for a chunk.
        DrawSingly(entries, first, end, channels);
        return end;
    }
    int triangles = 0;
    int transformType = head.transformType;
    // Entries of one mesh share its vertex data description.
    const Mesh* described = nullptr;
    VertexBufferData vertices;
    const void* indices = nullptr;
    for (int i = first; i < end; ++i)
    {
        Mesh* mesh = RendererOf(entries[i]).GetMeshUsedForRendering();
        // Every entry here was found drawable above.
        const SubMesh& subMesh = *subMeshes.Get(mesh, entries[i].subsetIndex);
        // The vertex description and index pointer are fetched again only when the mesh changes,
        // so a run of one repeated mesh fetches them once.
        if (mesh != described)
        {
            uint32_t missing = 0;
            mesh->GetVertexBufferData(meshChannels, vertices, missing);
            indices = mesh->GetIndexBuffer().data();
            described = mesh;
        }
        // Each entry passes its own matrix, unlike in a static run, because the meshes are placed
        // separately as they are copied into the chunk.
        device.DynamicBatchMesh(entries[i].matrix, vertices, subMesh.firstVertex, subMesh.vertexCount, indices, subMesh.firstByte, subMesh.indexCount);
        triangles += int(subMesh.triangleCount);
        transformType = entries[i].transformType;
    }
    // The vertices arrive in world space: a uniform scale needs full renormalisation too.
    if ((transformType & kUniformScale) != 0)
        transformType = (transformType & ~kUniformScale) | kNonUniformScale;
    device.EndDynamicBatching(transformType, triangles);
    return end;
}
}

// The scale starts out dirty, so the first request for the mesh to draw looks at the transform
// before it settles on the shared mesh.
MeshRenderer::MeshRenderer(MemoryLabel label, CreationMode mode)
    : Renderer(kRendererMesh, label, mode), m_CachedMesh(nullptr), m_MeshUserNode(this), m_ScaleDirty(true), m_MeshChanged(false)
{
}

// The scaled copy belongs to this renderer alone and goes with it. The node must leave the mesh's
// user list, or the list would keep pointing into a destroyed object.
MeshRenderer::~MeshRenderer()
{
    DestroyScaledMesh();
    UnlinkListNode(m_MeshUserNode);
}

void MeshRenderer::InitializeClass()
{
    AddMessageCallback(kClassID, kOnTransformChanged, &HandleTransformChanged, kIntMessageArgument);
    AddMessageCallback(kClassID, kOnDidModifyMeshBounds, &HandleDidModifyMeshBounds, kNoMessageArgument);
    AddMessageCallback(kClassID, kOnDidModifyMeshDelete, &HandleDidModifyMeshDelete, kNoMessageArgument);
    AddMessageCallback(kClassID, kOnDidModifyMesh, &HandleDidModifyMesh, kNoMessageArgument);
    SetBatchedMeshRendererDrawer(&MeshRenderer::RenderMultiple);
}

void MeshRenderer::WakeUp(int mode)
{
    Renderer::WakeUp(mode);
    UpdateCachedMesh();
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh.Resolve();
    // Setting the same mesh again stops here and leaves the scaled copy and the flags as they are.
    if (mesh == m_CachedMesh)
        return;
    m_CachedMesh = mesh;
    m_ScaleDirty = true;
    // Marks an existing scaled copy as out of date: it was made from the previous mesh, so an
    // equal scale matrix must not be enough to reuse it.
    m_MeshChanged = true;
    SetTransformDirty();
    // The node can be in one list at a time, so it leaves the old mesh's user list before joining
    // the new one. Without a mesh it stays unlinked.
    UnlinkListNode(m_MeshUserNode);
    if (mesh != nullptr)
        mesh->GetUserList().PushBack(m_MeshUserNode);
}

void MeshRenderer::OnTransformChanged(int mask)
{
    // Moving or rotating leaves the scaled copy valid, as it depends on nothing but the scale and
    // the mesh.
    if ((mask & kScaleChanged) != 0)
        m_ScaleDirty = true;
    SetTransformDirty();
}

// Both flags are needed: the dirty scale gets UpdateMeshUsedForRendering past its early return,
// and the changed mesh keeps it from reusing the copy because the scale matrix still matches.
void MeshRenderer::OnDidModifyMesh()
{
    m_MeshChanged = true;
    m_ScaleDirty = true;
    SetTransformDirty();
}

void MeshRenderer::DestroyScaledMesh()
{
    if (m_ScaledMesh == nullptr)
        return;
    // The record holds a plain pointer, so the mesh object has to be destroyed before the record
    // is freed; resetting the record alone would leave the mesh behind.
    DestroyObjectNow(m_ScaledMesh->mesh);
    m_ScaledMesh.reset();
}

Mesh* MeshRenderer::UpdateMeshUsedForRendering()
{
    if (m_CachedMesh == nullptr)
        return nullptr;
    // A statically batched renderer does not look at its scale, and a dirty flag stays set until a
    // request made when it is no longer batched.
    if (!m_ScaleDirty || IsStaticBatched())
        return m_ScaledMesh != nullptr ? m_ScaledMesh->mesh : m_CachedMesh;
    m_ScaleDirty = false;
    Matrix4x4f world;
    Matrix4x4f scaleMatrix;
    float uniformScale = 1.0F;
    const int kind = GetTransform().GetWorldMatrixAndScale(world, scaleMatrix, uniformScale);
    // Uniform scale needs no copy either, so a copy left from an earlier non-uniform scale is
    // dropped and the shared mesh is drawn.
    if ((kind & kNonUniformScale) == 0)
    {
        DestroyScaledMesh();
        m_MeshChanged = false;
        return m_CachedMesh;
    }
    // The comparison is with the matrix the copy was made from, which stays as it is on reuse.
    // Small changes therefore cannot add up unnoticed: steps of 0.000004 are reused twice, and the
    // third, 0.000012 away, refills the copy.
    if (m_ScaledMesh != nullptr && !m_MeshChanged && ScaleMatricesMatch(m_ScaledMesh->scaleMatrix, scaleMatrix))
        return m_ScaledMesh->mesh;
    // The mesh object is created once and then refilled, so later scale changes keep the same
    // copy.
    if (m_ScaledMesh == nullptr)
    {
        Mesh* copy = static_cast<Mesh*>(CreateObjectOfClass(kClassIDMesh, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        copy->ResetToDefaults();
        copy->WakeUp(kWakeUpCreatedByCode);
        copy->SetObjectFlags(kHiddenDontSaveFlags);
        m_ScaledMesh.reset(new ScaledMesh{scaleMatrix, copy});
    }
    m_MeshChanged = false;
    m_ScaledMesh->scaleMatrix = scaleMatrix;
    // Starts from the shared mesh each time, not from the previous copy, so successive scales do
    // not multiply: going from 2 to 3 along an axis gives 3, not 6.
    m_ScaledMesh->mesh->CopyTransformed(*m_CachedMesh, scaleMatrix);
    return m_ScaledMesh->mesh;
}

void MeshRenderer::UpdateLocalAABBOfMissingOrBatchedMesh()
{
    AABB& bounds = m_TransformInfo.localAABB;
    if (m_CachedMesh == nullptr)
    {
        bounds = AABB::zero;
        return;
    }
    // A mesh without submeshes has to leave here, because ClampedSubMesh would return null for it
    // and the code below uses the result unchecked.
    if (!IsStaticBatched() || m_CachedMesh->GetSubMeshCount() == 0)
    {
        bounds = m_CachedMesh->GetBounds();
        return;
    }
    // The submeshes the slots draw from the combined mesh, clamped as drawing clamps them.
    const int slots = std::max(GetMaterialCount(), 1);
    Vector3f low = ClampedSubMesh(*m_CachedMesh, GetSubsetIndex(0))->localAABB.GetMin();
    Vector3f high = ClampedSubMesh(*m_CachedMesh, GetSubsetIndex(0))->localAABB.GetMax();
    // Slot 0 has already seeded both corners, so the loop starts at 1 and a renderer with one slot
    // or none skips it.
    for (int i = 1; i < slots; ++i)
    {
        const AABB& box = ClampedSubMesh(*m_CachedMesh, GetSubsetIndex(i))->localAABB;
        low = Min(low, box.GetMin());
        high = Max(high, box.GetMax());
    }
    // The box is built from centre and half size: corners (0, 0, 0) and (4, 2, 2) give centre (2,
    // 1, 1) and extent (2, 1, 1).
    bounds = AABB((low + high) * 0.5F, (high - low) * 0.5F);
}

void MeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    Mesh* mesh = GetMeshUsedForRendering();
    const SubMesh* subMesh = DrawableSubMesh(mesh, subsetIndex);
    if (subMesh == nullptr)
        return;
    // Handed to the device ahead of the draw call below, which carries no properties itself.
    if (const RendererPropertyBlock* properties = GetCustomProperties())
        GetGfxDevice().SetMaterialProperties(*properties);
    DrawMeshWithChannels(channels, *mesh, subsetIndex);
}

intptr_t MeshRenderer::GetStaticBatchKey() const
{
    // Zero means "not statically batched" and sends the entry to the dynamic path. A batched
    // renderer that has lost its mesh gives zero too.
    return IsStaticBatched() && m_CachedMesh != nullptr ? intptr_t(m_CachedMesh->GetInstanceID()) : 0;
}

void MeshRenderer::RenderMultiple(const DrawCallBatcher::Entry* entries, int count, const ChannelAssigns& channels)
{
    const uint32_t channelMask = channels.GetSourceMap();
    // There is no step in the loop header because the run functions return the next start. That is
    // at least first + 1, so the loop ends and no entry is drawn twice. Keys 7, 7, 0, 0 can become
    // a static run of two followed by a dynamic run of two.
    for (int first = 0; first < count;)
    {
        RunStart run = StartRun(entries[first], channelMask);
        const intptr_t key = StaticBatchKeyOf(RendererOf(entries[first]));
        first = key != 0 ? DrawStaticRun(entries, first, count, channels, run, key) : DrawDynamicRun(entries, first, count, channels, run);
    }
}

bool GetObjectLocalBounds(Corvid::GameObject& gameObject, AABB& bounds)
{
    Renderer* renderer = ToRenderer(Corvid::FindComponentOfClass(gameObject, kClassIDRenderer));
    Transform* transform = gameObject.QueryComponent<Transform>();
    if (renderer != nullptr && transform != nullptr && renderer->IsGameObjectActive() && renderer->GetVisible())
    {
        const TransformInfo& info = renderer->UpdatedTransformInfo();
        Matrix4x4f toLocal;
        // The product takes a point from the renderer's space to world space and from there into
        // the transform's local space, so the box is transformed once by the combined matrix.
        MultiplyMatrices4x4(transform->GetWorldToLocalMatrix().m_Data, info.worldMatrix.m_Data, toLocal.m_Data);
        bounds = TransformBoundingBox(info.localAABB, toLocal);
        return true;
    }
    // Also reached when a renderer exists but is inactive or hidden; the mesh's bounds are then
    // returned untransformed.
    if (MeshFilter* filter = gameObject.QueryComponent<MeshFilter>())
    {
        if (Mesh* mesh = filter->GetSharedMesh().Resolve())
        {
            bounds = mesh->GetBounds();
            return true;
        }
    }
    bounds = AABB::zero;
    return false;
}
