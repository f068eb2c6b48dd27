/*
 * Checks the skinning pass of SkinnedMeshRenderer on the CPU, with a device that writes its calls
 * to a trace and buffers that map to plain memory. A test builds a quad and a renderer with its
 * bones, moves the bones, runs SkinAllForFrame, and then reads the trace, the buffer bytes and the
 * count of skinning allocations. The pass for the player loop and the one for cloth are chosen by
 * its argument. Renderers stay in the world until the fixture ends, so loops over cases disable
 * each one before the next.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Filters/Deformation/Cloth.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/BoneInfluence.h"
#include "Runtime/Filters/Mesh/MeshSkinning.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/MeshTestDevice.h"
#include "Tests/Support/RendererWorld.h"

namespace
{
// Prepares the class registry and message tables once, before any test creates a mesh or a
// renderer. Registration has to come before the registry is initialised, and the message tables
// are built last.
class RendererClassesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterRendererClasses();
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
    }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new RendererClassesEnvironment);

// A buffer whose vertex stream maps to plain memory sized by the last upload.
class MappableVBO : public RecordingVBO
{
public:
    void UpdateVertexData(const VertexBufferData& data) override
    {
        RecordingVBO::UpdateVertexData(data);
        // Four vertices with positions only need 4 * 12 = 48 bytes. Filling with zeros wipes the
        // uploaded contents, so a non-zero position read back later must have been written by
        // skinning.
        bytes.assign(size_t(data.vertexCount) * size_t(data.stride), 0);
    }
    bool MapVertexStream(VertexBufferData& out) override
    {
        // Lets a test make one chosen buffer fail while the others still map.
        if (refuseMapping)
            return false;
        memset(&out, 0, sizeof(out));
        // The pointer goes straight into the vector, so it holds only until the next upload
        // resizes it. The other channels stay null.
        out.channels[kShaderChannelVertex] = bytes.data();
        return true;
    }
    void DropReusableMark() { m_Reusable = false; }
    // The caller supplies the stride, because the buffer does not keep it: 12 for a position-only
    // mesh. The copy avoids reading a Vector3f through a byte pointer.
    Vector3f Position(int vertex, int stride) const
    {
        Vector3f position;
        memcpy(&position, bytes.data() + size_t(vertex) * size_t(stride), sizeof(position));
        return position;
    }

    std::vector<uint8_t> bytes;
    bool refuseMapping = false;
};

// The mesh device with mappable buffers; the skinning calls also go to the trace.
class SkinningTestDevice : public MeshTestDevice
{
public:
    // The trace is held by reference and has to outlive the device.
    explicit SkinningTestDevice(std::vector<std::string>& trace) : MeshTestDevice(trace), m_Trace(trace) {}
    VBO* CreateVBO() override
    {
        m_Trace.push_back("create");
        // The buffer is recorded before it is handed out. Each one is a MappableVBO, which
        // BufferOf relies on for its cast.
        buffers.push_back(new MappableVBO());
        return buffers.back();
    }
    void BeginSkinning(int jobCount) override
    {
        m_Trace.push_back("begin " + std::to_string(jobCount));
        // Calls the GfxDevice version by name, so the real skinning code runs and the trace only
        // records that it did.
        GfxDevice::BeginSkinning(jobCount);
    }
    bool SkinMesh(const SkinMeshJob& job, VBO* target) override
    {
        // A null target marks the cloth pass, whose result goes to memory rather than to a vertex
        // buffer.
        m_Trace.push_back(target != nullptr ? "skin" : "skin cpu");
        return GfxDevice::SkinMesh(job, target);
    }
    void EndSkinning() override
    {
        m_Trace.push_back("end");
        GfxDevice::EndSkinning();
    }

private:
    std::vector<std::string>& m_Trace;
};

// Stands in for a cloth and notes which vertex streams it was handed. The pointers are only tested
// for null and not kept, so the buffer behind them may change after the call.
class RecordingCloth : public Cloth
{
public:
    void SetSkinnedVertices(const void* positions, const void* normals, const void* tangents, int32_t stride) override
    {
        ++calls;
        gotPositions = positions != nullptr;
        gotNormals = normals != nullptr;
        gotTangents = tangents != nullptr;
        this->stride = stride;
    }
    int calls = 0;
    bool gotPositions = false;
    bool gotNormals = false;
    bool gotTangents = false;
    int32_t stride = 0;
};

// Allocations under the skinning label. Comparing the number before and after a pass shows whether
// a block of bone matrices was left behind or freed twice.
size_t SkinningAllocations()
{
    return GetMemoryManagerInstance().AllocatorForLabel(kMemSkinning)->GetNumberOfAllocations();
}
}

class SkinnedMeshRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device.reset(new SkinningTestDevice(trace));
        // The device has to be current before the world is made, so that anything created from
        // then on uses it.
        SetGfxDevice(device.get());
        world.reset(new RendererWorld());
    }
    void TearDown() override
    {
        // The world goes first, while the device is still current, because its renderers hold
        // buffers the device created.
        world.reset();
        SetGfxDevice(nullptr);
        device.reset();
    }

    // A quad on the x axis (vertices 0 and 1 on bone 0, 2 and 3 on the last bone) with
    // the given channels, identity bind poses and one submesh.
    Mesh& NewQuad(int boneCount, uint32_t channels = 1u << kShaderChannelVertex, int lastBoneIndex = -1)
    {
        // The world keeps the mesh until the fixture ends, so the returned reference stays good
        // for the whole test.
        Mesh& mesh = world->Keep(static_cast<Mesh*>(CreateObjectOfClass(kClassIDMesh, kInstanceIDNone, kMemBaseObject, kCreationModeNormal)));
        mesh.WakeUp(kWakeUpCreatedByCode);
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
        mesh.SetVertices(positions, 4);
        if ((channels & (1u << kShaderChannelNormal)) != 0)
        {
            const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
            mesh.SetNormals(normals, 4);
        }
        if ((channels & (1u << kShaderChannelColor)) != 0)
        {
            // Zeroed values are enough here and for the texture coordinates: the channel has to
            // exist to take up room in the vertex, but its contents are not checked.
            const ColorRGBAf colors[4] = {};
            mesh.SetColors(colors, 4);
        }
        if ((channels & (1u << kShaderChannelTexCoord0)) != 0)
        {
            const Vector2f uvs[4] = {};
            mesh.SetUv(0, uvs, 4);
        }
        if ((channels & (1u << kShaderChannelTangent)) != 0)
        {
            const Vector4f tangents[4] = {Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, 1)};
            mesh.SetTangents(tangents, 4);
        }
        const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
        mesh.SetSubMeshCount(1);
        mesh.SetSubMeshIndices32(indices, 6, 0, false);
        // By default the last valid bone, so with one bone all four vertices use bone 0. An
        // explicit index may lie past the bind poses, which the refusal test needs.
        const int32_t last = lastBoneIndex >= 0 ? lastBoneIndex : boneCount - 1;
        BoneInfluence influences[4] = {};
        for (int v = 0; v < 4; ++v)
        {
            influences[v].weight[0] = 1.0F;
            influences[v].boneIndex[0] = v < 2 ? 0 : last;
        }
        mesh.SetBoneWeights(influences, 4);
        // With identity bind poses a bone's world matrix applies directly to the mesh positions,
        // so expected results can be worked out by hand.
        std::vector<Matrix4x4f> poses(size_t(boneCount), Matrix4x4f::identity);
        mesh.SetBindposes(poses.data(), uint32_t(boneCount));
        mesh.RecalculateBounds();
        return mesh;
    }

    // On its own active game object, with one bone transform per bone, at the origin.
    SkinnedMeshRenderer& NewRenderer(Mesh& mesh, int boneCount)
    {
        // The object starts inactive and is activated only when mesh, materials and bones are set,
        // so the renderer never joins the scene half built.
        Corvid::GameObject& gameObject = world->MakeGameObject("skinned", false);
        SkinnedMeshRenderer* renderer = CORVID_NEW(SkinnedMeshRenderer, kMemBaseObject)(kMemBaseObject, kCreationModeNormal);
        AssignNewInstanceID(renderer);
        renderer->ResetToDefaults();
        gameObject.AttachComponent(*renderer);
        renderer->SetMaterialCount(1);
        renderer->SetSharedMesh(&mesh);
        renderer->SetQuality(1);
        std::vector<PPtr<Transform>> bones;
        for (int i = 0; i < boneCount; ++i)
        {
            Corvid::GameObject& bone = world->MakeGameObject("bone");
            bones.push_back(bone.QueryComponent<Transform>());
        }
        renderer->SetBones(bones.data(), boneCount);
        gameObject.MakeActive();
        // Handles the pending update now and then empties the trace, so that a test sees only the
        // calls of its own passes.
        UpdateAllPendingRenderers();
        trace.clear();
        return *renderer;
    }
    Transform& Bone(SkinnedMeshRenderer& renderer, int index) { return *renderer.GetBones()[size_t(index)].Resolve(); }
    // Points the bone at an instance that no longer exists.
    void LoseBone(SkinnedMeshRenderer& renderer, int index)
    {
        // The list is copied, changed in one place and set again as a whole, so the change goes
        // through SetBones like any other.
        std::vector<PPtr<Transform>> bones(renderer.GetBones().begin(), renderer.GetBones().end());
        bones[size_t(index)].SetInstanceID(kGoneInstanceID);
        renderer.SetBones(bones.data(), int(bones.size()));
    }
    static constexpr InstanceID kGoneInstanceID = 0x7FFFFF00;
    MappableVBO& BufferOf(SkinnedMeshRenderer& renderer) { return *static_cast<MappableVBO*>(renderer.GetVertexBuffer()); }

    // Declared before the device, which refers to it; members are destroyed in reverse order, so
    // the trace goes last.
    std::vector<std::string> trace;
    std::unique_ptr<SkinningTestDevice> device;
    std::unique_ptr<RendererWorld> world;
};

TEST_F(SkinnedMeshRendererTest, PassWithoutSkinnableRenderersMakesNoDeviceCall)
{
    SkinnedMeshRenderer::SkinAllForFrame(true);
    EXPECT_TRUE(trace.empty());

    // Listed but refused (no skin), or disabled since it joined.
    Mesh& unskinned = NewQuad(1);
    // Clearing the skin leaves a mesh that can be drawn but gives the pass nothing to skin, so the
    // renderer is turned down without a device call.
    unskinned.GetSkinForWriting().clear();
    NewRenderer(unskinned, 1);
    SkinnedMeshRenderer& disabled = NewRenderer(NewQuad(1), 1);
    // No update of the pending renderers follows, so the pass itself has to notice that the
    // renderer is disabled.
    disabled.SetEnabled(false);
    SkinnedMeshRenderer::SkinAllForFrame(true);
    EXPECT_TRUE(trace.empty());
}

TEST_F(SkinnedMeshRendererTest, SkinsThroughTheBonesIntoItsOwnBufferWithGoneBonesAsIdentity)
{
    SkinnedMeshRenderer& renderer = NewRenderer(NewQuad(2), 2);
    // A new renderer starts with its refill mark set; the first pass has to fill a fresh buffer
    // and then clear the mark.
    EXPECT_TRUE(renderer.GetRefillBuffer());
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    // Nothing to draw before the first pass.
    renderer.Render(0, channels);
    Bone(renderer, 0).SetPosition(Vector3f(0, 5, 0));
    Bone(renderer, 1).SetPosition(Vector3f(3, 0, 0));
    SkinnedMeshRenderer::SkinAllForFrame(true);
    // The buffer is created before the batch begins, and the job count is known by then. Skinning
    // happens between the begin and end calls.
    EXPECT_EQ(trace, (std::vector<std::string>{"create", "begin 1", "skin", "end"}));
    ASSERT_NE(renderer.GetVertexBuffer(), nullptr);
    EXPECT_EQ(renderer.GetVertexBuffer()->GetVertexStreamMode(), 1);
    EXPECT_FALSE(renderer.GetRefillBuffer());
    // Vertex 1 is (1, 0, 0) moved by (0, 5, 0) of bone 0, and vertex 3 is (1, 1, 0) moved by (3,
    // 0, 0) of the second bone. The stride is 12 because the mesh has only positions.
    EXPECT_EQ(BufferOf(renderer).Position(1, 12), Vector3f(1, 5, 0));
    EXPECT_EQ(BufferOf(renderer).Position(3, 12), Vector3f(4, 1, 0));
    renderer.Render(0, channels);
    ASSERT_EQ(BufferOf(renderer).draws.size(), 1u);
    EXPECT_EQ(BufferOf(renderer).draws[0].indexCount, 6u);
    EXPECT_EQ(BufferOf(renderer).badIndices, 0);

    // The second bone's transform is gone: its vertices stay where the bind pose puts them.
    LoseBone(renderer, 1);
    trace.clear();
    SkinnedMeshRenderer::SkinAllForFrame(true);
    // There is no create this time: losing a bone does not cost the renderer its buffer.
    EXPECT_EQ(trace, (std::vector<std::string>{"begin 1", "skin", "end"}));
    EXPECT_EQ(BufferOf(renderer).Position(1, 12), Vector3f(1, 5, 0));
    EXPECT_EQ(BufferOf(renderer).Position(3, 12), Vector3f(1, 1, 0));

    // Every bone gone: skipped, and the bone block is not kept.
    const size_t allocations = SkinningAllocations();
    LoseBone(renderer, 0);
    trace.clear();
    SkinnedMeshRenderer::SkinAllForFrame(true);
    EXPECT_TRUE(trace.empty());
    // An equal count means that a block allocated for the skipped renderer, if there was one, was
    // released again.
    EXPECT_EQ(SkinningAllocations(), allocations);
}

TEST_F(SkinnedMeshRendererTest, BoneIndicesPastTheBindPosesAreRefusedWithTheMessage)
{
    struct Case
    {
        const char* name;
        int meshBones;
        int rendererBones;
        int lastBoneIndex;
    };
    // Three bones allow the indices 0 to 2, so index 3 is one too far. In the other two cases the
    // indices fit, but the numbers of bones and bind poses differ, in either direction.
    const Case cases[] = {
        {"bone index 3 of 3 bones", 3, 3, 3},
        {"fewer bones than bind poses", 3, 2, 1},
        {"more bones than bind poses", 2, 3, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SkinnedMeshRenderer& renderer = NewRenderer(NewQuad(c.meshBones, 1u << kShaderChannelVertex, c.lastBoneIndex), c.rendererBones);
        LogCapture log;
        SkinnedMeshRenderer::SkinAllForFrame(true);
        // Exactly one entry, asserted because the lines below read the last one.
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Last().message, "Number of bind poses doesn't match number of bones in skinned mesh.");
        EXPECT_EQ(log.Last().instanceID, renderer.GetInstanceID());
        // The refusal comes before a buffer is created or a batch begins.
        EXPECT_TRUE(trace.empty());
        // Takes this renderer out of the next case, where it would log a second message and break
        // the count of one.
        renderer.SetEnabled(false);
        UpdateAllPendingRenderers();
    }
}

TEST_F(SkinnedMeshRendererTest, JobOffsetsFollowTheMeshChannels)
{
    const uint32_t position = 1u << kShaderChannelVertex;
    const uint32_t normal = 1u << kShaderChannelNormal;
    const uint32_t colour = 1u << kShaderChannelColor;
    const uint32_t uv0 = 1u << kShaderChannelTexCoord0;
    const uint32_t tangent = 1u << kShaderChannelTangent;
    struct Case
    {
        const char* name;
        uint32_t channels;
        int32_t normalOffset, tangentOffset, copyOffset, copySize;
        bool hasNormals, hasTangents;
    };
    // Channels are laid out in order: position 12 bytes, normal 12, colour 4, texture coordinates
    // 8, tangent 16. Colour and texture coordinates are copied unskinned, so the first case copies
    // 4 + 8 = 12 bytes from offset 24. A missing normal gets offset 12, right after the position,
    // and a missing tangent the offset where the copied bytes end, here 24 + 12 = 36.
    const Case cases[] = {
        {"position, normal, colour, uv0", position | normal | colour | uv0, 12, 36, 24, 12, true, false},
        {"position only", position, 12, 12, 12, 0, false, false},
        {"position, uv0, tangent", position | uv0 | tangent, 12, 20, 12, 8, false, true},
        {"position, normal, tangent", position | normal | tangent, 12, 24, 24, 0, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SkinnedMeshRenderer& renderer = NewRenderer(NewQuad(1, c.channels), 1);
        SkinMeshJob job{};
        // The job is filled directly, outside a pass, so the layout can be checked without a
        // device call.
        ASSERT_TRUE(SkinnedMeshRenderer::FillSkinMeshJob(renderer, job, 0, SkinnedMeshRenderer::kPlayerLoopPass));
        EXPECT_EQ(job.normalOffset, c.normalOffset);
        EXPECT_EQ(job.tangentOffset, c.tangentOffset);
        EXPECT_EQ(job.copyOffset, c.copyOffset);
        EXPECT_EQ(job.copySize, c.copySize);
        EXPECT_EQ(job.hasNormals, c.hasNormals);
        EXPECT_EQ(job.hasTangents, c.hasTangents);
        EXPECT_EQ(renderer.GetChannelMask(), c.channels);
        // Skinned and source vertices share one layout, which is why a single set of offsets
        // serves both.
        EXPECT_EQ(job.sourceStride, job.destinationStride);
        EXPECT_EQ(job.vertexCount, 4);
        // Filling the job allocated its bone matrices. No pass takes this job over, so the test
        // has to free them.
        FreeSkinJobBoneMatrices(job);
    }
}

TEST_F(SkinnedMeshRendererTest, BufferWithoutTheReuseMarkIsReplacedAndRefilled)
{
    SkinnedMeshRenderer& renderer = NewRenderer(NewQuad(1), 1);
    SkinnedMeshRenderer::SkinAllForFrame(true);
    MappableVBO* first = &BufferOf(renderer);
    EXPECT_TRUE(first->IsReusable());
    // The upload count tells refilling apart from skinning: a pass rewrites the vertices through
    // the mapping, while an upload sends the whole mesh again.
    EXPECT_EQ(first->vertexUploads.size(), 1u);

    // Kept while marked, and not refilled.
    SkinnedMeshRenderer::SkinAllForFrame(true);
    EXPECT_EQ(&BufferOf(renderer), first);
    EXPECT_EQ(first->vertexUploads.size(), 1u);

    // Without the mark the buffer may not be used again, so the next pass has to delete it and
    // create another.
    first->DropReusableMark();
    trace.clear();
    SkinnedMeshRenderer::SkinAllForFrame(true);
    EXPECT_EQ(device->deletedBuffers, 1);
    // The replacement happens before the batch begins, so the job already points at the new
    // buffer.
    EXPECT_EQ(trace, (std::vector<std::string>{"create", "begin 1", "skin", "end"}));
    MappableVBO& second = BufferOf(renderer);
    EXPECT_TRUE(second.IsReusable());
    EXPECT_EQ(second.GetVertexStreamMode(), 1);
    // The new buffer starts empty and needs an upload of its own, together with the stream mode
    // and the reuse mark the old one had.
    EXPECT_EQ(second.vertexUploads.size(), 1u);
    EXPECT_EQ(second.Position(3, 12), Vector3f(1, 1, 0));

    // A buffer that lost its contents is refilled in place.
    second.lost = true;
    SkinnedMeshRenderer::SkinAllForFrame(true);
    EXPECT_EQ(&BufferOf(renderer), &second);
    // One upload from its creation and one after the loss, with the buffer object itself kept.
    EXPECT_EQ(second.vertexUploads.size(), 2u);
}

TEST_F(SkinnedMeshRendererTest, RefusedMappingFreesTheBoneBlockOnce)
{
    SkinnedMeshRenderer& refused = NewRenderer(NewQuad(2), 2);
    SkinnedMeshRenderer& mapped = NewRenderer(NewQuad(1), 1);
    // A first pass gives both renderers a buffer, so that refusal can be switched on for one of
    // them.
    SkinnedMeshRenderer::SkinAllForFrame(true);
    BufferOf(refused).refuseMapping = true;
    Bone(mapped, 0).SetPosition(Vector3f(0, 2, 0));
    const size_t allocations = SkinningAllocations();
    trace.clear();
    SkinnedMeshRenderer::SkinAllForFrame(true);
    // Both jobs are counted and handed to the device; the refusal shows up only inside the first
    // skin call, when it tries to map.
    EXPECT_EQ(trace, (std::vector<std::string>{"begin 2", "skin", "skin", "end"}));
    // The failing path has to free its matrices just as the successful one does. A missed free
    // would raise the count, a second one could lower it.
    EXPECT_EQ(SkinningAllocations(), allocations);
    // The renderer after the refused one is still skinned.
    EXPECT_EQ(BufferOf(mapped).Position(0, 12), Vector3f(0, 2, 0));
}

TEST_F(SkinnedMeshRendererTest, ClothPassSkinsOnTheCPUAndHandsTheClothItsVertices)
{
    struct Case
    {
        const char* name;
        uint32_t channels;
        bool normals;
        bool tangents;
    };
    const uint32_t position = 1u << kShaderChannelVertex;
    const Case cases[] = {
        {"positions only", position, false, false},
        {"with normals", position | (1u << kShaderChannelNormal), true, false},
        {"with normals and tangents", position | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent), true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A renderer without a cloth beside the one with a cloth, to show that each pass picks its
        // own kind and leaves the other alone.
        SkinnedMeshRenderer& plain = NewRenderer(NewQuad(1), 1);
        SkinnedMeshRenderer& renderer = NewRenderer(NewQuad(1, c.channels), 1);
        RecordingCloth cloth;
        renderer.SetCloth(&cloth);
        Bone(renderer, 0).SetPosition(Vector3f(0, 0, 7));

        // The player loop leaves a cloth's renderer to the physics step.
        SkinnedMeshRenderer::SkinAllForFrame(true);
        // One job only, that of the plain renderer; the cloth has received nothing yet.
        EXPECT_EQ(trace, (std::vector<std::string>{"create", "begin 1", "skin", "end"}));
        EXPECT_EQ(cloth.calls, 0);

        trace.clear();
        SkinnedMeshRenderer::SkinAllForFrame(false);
        // The argument false selects the cloth pass. The plain renderer is left out, so the count
        // is again 1, and the null target sends the result to memory. The renderer still gets a
        // vertex buffer here, which the later upload fills.
        EXPECT_EQ(trace, (std::vector<std::string>{"create", "begin 1", "skin cpu", "end"}));
        EXPECT_EQ(cloth.calls, 1);
        EXPECT_TRUE(cloth.gotPositions);
        EXPECT_EQ(cloth.gotNormals, c.normals);
        EXPECT_EQ(cloth.gotTangents, c.tangents);
        // The stride covers the mesh's whole vertex: 12 bytes for positions, 24 with normals and
        // 40 with tangents.
        EXPECT_EQ(cloth.stride, GetChannelMaskStride(c.channels));
        // Relative to the root (the renderer at the origin), moved by the bone.
        Vector3f first;
        memcpy(&first, renderer.GetClothBuffer().data(), sizeof(first));
        EXPECT_EQ(first, Vector3f(0, 0, 7));

        // Copies the cloth's vertices from memory into the vertex buffer, a separate step because
        // the cloth pass does not write there itself.
        SkinnedMeshRenderer::UploadClothVertices();
        EXPECT_EQ(BufferOf(renderer).Position(0, cloth.stride), Vector3f(0, 0, 7));
        // The cloth is a local of this loop body, so the renderer has to let go of it before it is
        // destroyed.
        renderer.SetCloth(nullptr);
        plain.SetEnabled(false);
        renderer.SetEnabled(false);
        UpdateAllPendingRenderers();
        trace.clear();
    }
}

// The buffer holds the vertices relative to the root without its scale; the drawing
// matrix must carry them back to where the bones put them in the world.
TEST_F(SkinnedMeshRendererTest, DrawsInTheSpaceTheVerticesWereSkinnedInto)
{
    struct Case
    {
        const char* name;
        bool ownRoot;
        bool cloth;
    };
    // The root is in turn the renderer's own transform with an even scale, a separate one with an
    // uneven scale, and the one a cloth uses. In each case the vertices differ in the buffer but
    // must end at the same world positions.
    const Case cases[] = {
        {"its own transform, turned and scaled", true, false},
        {"another root, turned and scaled unevenly", false, false},
        {"the cloth pass, by the root's position only", true, true},
    };
    const Vector3f mesh[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SkinnedMeshRenderer& renderer = NewRenderer(NewQuad(2), 2);
        Transform& own = TransformOf(renderer);
        // A quarter turn about z, with the angle in radians.
        own.SetPositionAndRotation(Vector3f(1, 2, 3), AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964F));
        own.SetLocalScale(Vector3f(2, 2, 2));
        Transform* root = &own;
        if (!c.ownRoot)
        {
            root = world->MakeGameObject("root").QueryComponent<Transform>();
            root->SetPositionAndRotation(Vector3f(-4, 0, 1), AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.7853982F));
            root->SetLocalScale(Vector3f(3, 1, 2));
            renderer.SetRootBone(root);
        }
        RecordingCloth cloth;
        if (c.cloth)
            renderer.SetCloth(&cloth);
        Bone(renderer, 0).SetPosition(Vector3f(0, 5, 0));
        Bone(renderer, 1).SetPositionAndRotation(Vector3f(3, 0, 0), AxisAngleToQuaternion(Vector3f(1, 0, 0), 0.5F));

        // A second pass after the root moved must move the drawing matrix with it.
        for (const Vector3f& rootPosition : {root->GetPosition(), root->GetPosition() + Vector3f(0, 0, 6)})
        {
            // Both positions were worked out before the loop began, so the first pass leaves the
            // root in place and the second moves it by 6 in z, for example from 3 to 9 for the
            // renderer's own transform.
            root->SetPosition(rootPosition);
            // The cloth case has to use the cloth pass, since the player loop pass skips it; the
            // upload after it then brings the cloth's vertices into the buffer.
            SkinnedMeshRenderer::SkinAllForFrame(!c.cloth);
            SkinnedMeshRenderer::UploadClothVertices();
            const Matrix4x4f& drawn = renderer.UpdatedTransformInfo().worldMatrix;
            // The root's scale is already worked into the vertices, so the drawing matrix must not
            // apply it again.
            EXPECT_EQ(renderer.GetTransformInfo().transformType, uint32_t(kUnitScale));
            for (int v = 0; v < 4; ++v)
            {
                // The bind poses are identity, so the bone's matrix alone gives the world
                // position, and the root takes no part in it.
                const Vector3f expected = Bone(renderer, v < 2 ? 0 : 1).GetLocalToWorldMatrix().MultiplyPoint3(mesh[v]);
                // The buffer position goes through the drawing matrix as it would when drawn.
                // Dividing the root out and multiplying it back in rounds twice, hence the
                // tolerance of 1e-4.
                const Vector3f actual = drawn.MultiplyPoint3(BufferOf(renderer).Position(v, 12));
                EXPECT_NEAR(actual.x, expected.x, 1e-4F) << "vertex " << v;
                EXPECT_NEAR(actual.y, expected.y, 1e-4F) << "vertex " << v;
                EXPECT_NEAR(actual.z, expected.z, 1e-4F) << "vertex " << v;
            }
        }
        // The cloth is detached before it goes out of scope, and the disabled renderer takes no
        // part in the next case.
        renderer.SetCloth(nullptr);
        renderer.SetEnabled(false);
        UpdateAllPendingRenderers();
    }
}
