/*
 * Drives mesh renderers in a small world and checks how they enter and leave the scene, follow
 * their transform, keep materials and subset indices in step, and serialize. A global environment
 * registers the classes and one default material before the tests run, and each test builds its
 * objects through the fixture's RendererWorld. Renderers join the scene when
 * UpdateAllPendingRenderers runs, so many tests change something, run that pass and then look at
 * the scene's nodes and boxes. VisibilityProbe records messages and can run a callback in the
 * middle of a pass, which is how renderers get changed while the pending ones are being walked.
 */
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/SerializeTestSupport.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RendererWorld.h"

namespace
{
// Records the visibility messages its game object receives.
class VisibilityProbe : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(VisibilityProbe, Corvid::Component, 212)
    VisibilityProbe(MemoryLabel label, CreationMode mode) : Corvid::Component(label, mode) {}
    static void InitializeClass();

    // Names in order of arrival. Tests compare the whole list, so an extra or repeated message
    // fails as surely as a missing one.
    std::vector<std::string> heard;
    // Run from inside the message, after the name is recorded. May stay empty.
    std::function<void()> onInvisible;
};

// Which is an index into kNames, so 0 and 1 are the only valid values. Each message is registered
// with its own instantiation, which fixes the name at compile time.
template<int Which>
void RecordMessage(Object* receiver, int, MessageData&)
{
    static const char* const kNames[] = {"OnBecameVisible", "OnBecameInvisible"};
    // The cast is unchecked: it relies on InitializeClass registering this function under the
    // probe's own class ID.
    VisibilityProbe& probe = *static_cast<VisibilityProbe*>(receiver);
    probe.heard.push_back(kNames[Which]);
    // Calling an empty std::function throws, hence the second half of the test.
    if (Which == 1 && probe.onInvisible)
        probe.onInvisible();
}

// The one local file ID that DefaultMaterialID answers for; 10303, for example, gives
// kInstanceIDNone.
const int32_t kDefaultMaterialFileID = 10302;
// Filled in by RendererEnvironment::SetUp; until then lookups give kInstanceIDNone.
InstanceID s_DefaultMaterial = kInstanceIDNone;

InstanceID DefaultMaterialID(const std::string&, int32_t localFileID)
{
    return localFileID == kDefaultMaterialFileID ? s_DefaultMaterial : kInstanceIDNone;
}

class RendererEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterRendererClasses();
        // The probe joins the engine's own classes before the registry is initialized, so that
        // tests can add it to game objects like any other component.
        RegisterClassCallbacks(VisibilityProbe::kClassID, &VisibilityProbe::RegisterClass, &VisibilityProbe::InitializeClass, nullptr);
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        // Comes after the message identifiers and the classes are set up, since the tables depend
        // on both.
        BuildMessageHandlerTables();
        // The built-in default material, alive for the whole program.
        Corvid::Material* material = static_cast<Corvid::Material*>(CreateObjectOfClass(kClassIDMaterial, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        material->ResetToDefaults();
        material->SetName("Default-Diffuse");
        s_DefaultMaterial = material->GetInstanceID();
        // s_DefaultMaterial is already set here, so a lookup made from this point on finds the
        // material.
        GetBuiltinResourceManager().InitializeBuiltinResources(&DefaultMaterialID);
    }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new RendererEnvironment);
}

CORVID_IMPLEMENT_CLASS(VisibilityProbe)

void VisibilityProbe::InitializeClass()
{
    // The template argument must match the message's place in kNames. Swapping the two would
    // record the wrong names and run onInvisible when the renderer is first seen.
    AddMessageCallback(kClassID, kOnBecameVisible, &RecordMessage<0>, kNoMessageArgument);
    AddMessageCallback(kClassID, kOnBecameInvisible, &RecordMessage<1>, kNoMessageArgument);
}

// GoogleTest constructs a new fixture for each test, so scene node counts start afresh and one
// test's renderers don't show up in another's.
class RendererTest : public ::testing::Test
{
protected:
    // A mesh whose bounds are the unit box around the origin.
    Mesh& NewBoxMesh(const AABB& bounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)))
    {
        Mesh& mesh = world.Keep(static_cast<Mesh*>(CreateObjectOfClass(kClassIDMesh, kInstanceIDNone, kMemBaseObject, kCreationModeNormal)));
        mesh.WakeUp(kWakeUpCreatedByCode);
        // The box is given as centre and extent. Later tests build on these numbers: an extent of
        // (1, 1, 1) scaled by (2, 3, 4) must come out as (2, 3, 4).
        mesh.SetBounds(bounds);
        return mesh;
    }
    // Each renderer gets a mesh of its own, so changing the bounds of one mesh leaves the other
    // renderers alone.
    MeshRenderer& NewRenderer(const char* name = "renderer") { return world.MakeMeshRenderer(name, &NewBoxMesh()); }
    std::vector<uint32_t> Subsets(const Renderer& renderer)
    {
        // Copied into a plain vector so that a whole list can be compared at once. Both calls must
        // give iterators into the same storage.
        return std::vector<uint32_t>(renderer.GetSubsetIndices().begin(), renderer.GetSubsetIndices().end());
    }

    RendererWorld world;
};

// Joining the scene waits for the pass, while leaving it happens at once. A new renderer is
// pending from the start but has no node yet.
TEST_F(RendererTest, PendingPassAddsActiveRenderersOnceAndDisablingRemovesAtOnce)
{
    MeshRenderer& renderer = NewRenderer();
    EXPECT_TRUE(renderer.IsPendingUpdate());
    EXPECT_FALSE(renderer.IsInScene());
    // It is already pending, so this second request must not queue it twice; that would show as
    // two nodes below.
    renderer.SetPendingUpdate(true);
    UpdateAllPendingRenderers();
    // An ASSERT, because the scene index checked next means nothing unless the node exists.
    ASSERT_EQ(1, world.scene->GetRendererNodeCount());
    EXPECT_EQ(0, renderer.GetSceneIndex());
    EXPECT_FALSE(renderer.IsPendingUpdate());

    renderer.SetEnabled(false);
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_EQ(0, world.scene->GetRendererNodeCount());

    // Enabled and disabled again before the next pass: never added.
    renderer.SetEnabled(true);
    // Disabling must also cancel the request that enabling made, or the next pass would add a
    // disabled renderer.
    renderer.SetEnabled(false);
    UpdateAllPendingRenderers();
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_EQ(0, world.scene->GetRendererNodeCount());

    renderer.SetEnabled(true);
    UpdateAllPendingRenderers();
    EXPECT_TRUE(renderer.IsInScene());
    // Making the game object inactive acts like disabling: the renderer leaves without a pass and
    // isn't left pending.
    renderer.GetGameObject().MakeInactive(0);
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_FALSE(renderer.IsPendingUpdate());
}

// The callback runs while the pass is removing "leaving". It makes one renderer pending and takes
// another off the pending list, so both changes hit the list during the walk.
TEST_F(RendererTest, CallbacksInsideThePassLinkForTheNextOneAndUnlinkSafely)
{
    MeshRenderer& leaving = NewRenderer("leaving");
    MeshRenderer& joining = NewRenderer("joining");
    // Disabled before the first pass, so it is neither in the scene nor pending when the callback
    // enables it.
    joining.SetEnabled(false);
    UpdateAllPendingRenderers();
    // Only a renderer that has been seen sends OnBecameInvisible on removal. Without this call the
    // probe's callback would never run.
    leaving.RendererBecameVisible();
    // Made after the first pass so that it is still pending when the second one starts.
    MeshRenderer& dropped = NewRenderer("dropped");
    VisibilityProbe& probe = world.AddComponent<VisibilityProbe>(leaving.GetGameObject());
    probe.onInvisible = [&] {
        joining.SetEnabled(true);
        dropped.SetPendingUpdate(false);
    };
    // Deactivated without telling the renderer: the pass finds it inactive.
    leaving.GetGameObject().SetStoredActiveFlag(false);
    // Made pending last and so visited first: "dropped" is still ahead of the walk when the
    // callback unlinks it.
    leaving.SetPendingUpdate(true);
    UpdateAllPendingRenderers();
    EXPECT_FALSE(leaving.IsInScene());
    EXPECT_EQ((std::vector<std::string>{"OnBecameInvisible"}), probe.heard);
    EXPECT_FALSE(joining.IsInScene());
    EXPECT_FALSE(dropped.IsInScene());
    // Enabled during the pass, it waits for the next one and isn't taken up by the pass already
    // running.
    EXPECT_TRUE(joining.IsPendingUpdate());
    UpdateAllPendingRenderers();
    EXPECT_TRUE(joining.IsInScene());
    leaving.GetGameObject().SetStoredActiveFlag(true);
}

// The pass reads ahead of the renderer it updates: a renderer further on that a
// callback destroys must drop out of the walk, and the walk must go on past it.
TEST_F(RendererTest, ARendererDestroyedByACallbackOfThePassIsSkipped)
{
    MeshRenderer& leaving = NewRenderer("leaving");
    UpdateAllPendingRenderers();
    leaving.RendererBecameVisible();
    MeshRenderer& kept = NewRenderer("kept");
    // Made after "kept", so it sits between "leaving" and "kept" in the walk. A pass that stopped
    // or went astray at the destroyed renderer would not add "kept".
    MeshRenderer* doomed = &NewRenderer("doomed");
    VisibilityProbe& probe = world.AddComponent<VisibilityProbe>(leaving.GetGameObject());
    probe.onInvisible = [&] {
        Corvid::GameObject& owner = doomed->GetGameObject();
        // Detached from its game object first, so that the owner doesn't keep a pointer to a
        // destroyed component.
        owner.RemoveComponentAtIndex(owner.IndexOfComponent(doomed));
        DestroyObjectNow(doomed);
    };
    // Visited newest first: leaving, then doomed, then kept.
    leaving.GetGameObject().SetStoredActiveFlag(false);
    leaving.SetPendingUpdate(true);
    UpdateAllPendingRenderers();
    EXPECT_FALSE(leaving.IsInScene());
    EXPECT_TRUE(kept.IsInScene());
    // Only "kept" has a node: "leaving" was removed and "doomed" was destroyed before its turn.
    EXPECT_EQ(1, world.scene->GetRendererNodeCount());
    leaving.GetGameObject().SetStoredActiveFlag(true);
}

// Renderers draw with their game object's transform as it is now, whatever
// happened to the game object since the last pass.
TEST_F(RendererTest, ThePassUsesTheGameObjectsCurrentTransform)
{
    struct Case
    {
        const char* change;
        // Components that a change detaches go into removed, and the loop destroys them once the
        // checks are done.
        std::function<void(Corvid::GameObject& go, std::vector<Object*>& removed)> apply;
    };
    const Case cases[] = {
        {"moved", [](Corvid::GameObject& go, std::vector<Object*>&) { go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 4, 0)); }},
        {"transform replaced",
            [this](Corvid::GameObject& go, std::vector<Object*>& removed) {
                // Stored before the removal, because the game object can no longer be asked for it
                // afterwards.
                removed.push_back(go.QueryComponent<Transform>());
                go.RemoveComponentAtIndex(go.IndexOfComponent(go.QueryComponent<Transform>()));
                world.AddComponent<Transform>(go).SetLocalPosition(Vector3f(0, 4, 0));
            }},
        {"moved while inactive, then made active",
            [](Corvid::GameObject& go, std::vector<Object*>&) {
                // This takes the renderer out of the scene, so the move happens while it has no
                // node that could be told of it.
                go.MakeInactive(0);
                go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 4, 0));
                go.MakeActive();
            }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.change);
        MeshRenderer& renderer = NewRenderer();
        // The start (3, 0, 0) and the end (0, 4, 0) differ in two coordinates, so a stale position
        // can't pass for the new one.
        TransformOf(renderer).SetLocalPosition(Vector3f(3, 0, 0));
        UpdateAllPendingRenderers();
        // Confirms that the old position really reached the scene; otherwise the later check could
        // pass without any update having happened.
        ASSERT_EQ(Vector3f(3, 0, 0), world.scene->GetBoundingBoxes()[renderer.GetSceneIndex()].m_Center);
        // Kept alive until checked, so that no new transform takes a removed one's address.
        std::vector<Object*> removed;
        c.apply(renderer.GetGameObject(), removed);
        renderer.SetPendingUpdate(true);
        UpdateAllPendingRenderers();
        ASSERT_TRUE(renderer.IsInScene());
        EXPECT_EQ(Vector3f(0, 4, 0), world.scene->GetBoundingBoxes()[renderer.GetSceneIndex()].m_Center);
        EXPECT_EQ(Vector3f(0, 4, 0), renderer.GetTransformInfo().worldMatrix.GetPosition());
        for (Object* object : removed)
            DestroyObjectNow(object);
        // Takes this case's renderer out of the scene before the next case makes its own.
        renderer.SetEnabled(false);
    }
}

TEST_F(RendererTest, MaterialCountChangesKeepSubsetIndicesInStep)
{
    MeshRenderer& renderer = NewRenderer();
    // Bringing the info up to date clears the dirty state, so the check below sees only what
    // SetMaterialCount does.
    renderer.UpdatedTransformInfo();
    // The renderer already has one material, so nothing changes and nothing may be marked dirty.
    renderer.SetMaterialCount(1);
    EXPECT_FALSE(renderer.IsTransformOrBoundsDirty());

    renderer.SetMaterialCount(3);
    const uint32_t subsets[] = {7, 8, 9};
    renderer.SetSubsetIndices(subsets, 3);
    renderer.UpdatedTransformInfo();
    // Growing from 3 to 5 keeps the stored indices and gives each new slot its own number: 7, 8,
    // 9, then 3 and 4.
    renderer.SetMaterialCount(5);
    EXPECT_TRUE(renderer.IsTransformOrBoundsDirty());
    EXPECT_EQ((std::vector<uint32_t>{7, 8, 9, 3, 4}), Subsets(renderer));
    EXPECT_EQ(3, renderer.GetSubsetIndex(3));
    // Shrinking cuts from the end, leaving 7 and 8.
    renderer.SetMaterialCount(2);
    EXPECT_EQ((std::vector<uint32_t>{7, 8}), Subsets(renderer));

    // With no stored list, a slot's subset index is the slot number itself, so slot 1 answers 1.
    renderer.SetSubsetIndices(nullptr, 0);
    EXPECT_EQ(1, renderer.GetSubsetIndex(1));
}

TEST_F(RendererTest, MaterialInstanceGrowsTheSlotsAndKeepsTheOthers)
{
    Corvid::Material& shared = world.Keep(static_cast<Corvid::Material*>(CreateObjectOfClass(kClassIDMaterial, kInstanceIDNone, kMemBaseObject, kCreationModeNormal)));
    shared.ResetToDefaults();
    MeshRenderer& renderer = NewRenderer();
    renderer.SetMaterial(0, &shared);

    // Slot 2 of a renderer with one material: the count grows to 3, slot 0 keeps the shared
    // material, slot 1 stays null and slot 2 gets the new instance.
    Corvid::Material* instance = renderer.GetMaterialInstance(2);
    ASSERT_NE(nullptr, instance);
    world.Keep(instance);
    // The slot was empty, so the copy is made from the built-in default material, and its name
    // shows that.
    EXPECT_EQ(std::string("Default-Diffuse (Instance)"), instance->GetName());
    ASSERT_EQ(3, renderer.GetMaterialCount());
    EXPECT_EQ(shared.GetInstanceID(), renderer.GetMaterial(0).GetInstanceID());
    EXPECT_TRUE(renderer.GetMaterial(1).IsNull());
    EXPECT_EQ(instance->GetInstanceID(), renderer.GetMaterial(2).GetInstanceID());
    // Asked again, the renderer's own copy is the answer.
    EXPECT_EQ(instance, renderer.GetMaterialInstance(2));
}

TEST_F(RendererTest, NonUniformScaleMovesTheScaleIntoTheLocalBounds)
{
    MeshRenderer& renderer = NewRenderer();
    Transform& transform = TransformOf(renderer);
    transform.SetLocalPosition(Vector3f(10, 0, 0));
    transform.SetLocalScale(Vector3f(2, 3, 4));
    const TransformInfo& info = renderer.UpdatedTransformInfo();
    // A scale of (2, 3, 4) is taken out of the matrix, whose diagonal stays 1, and put into the
    // local box, whose extent grows from (1, 1, 1) to (2, 3, 4). With no scale left in the matrix,
    // invScale is 1.
    EXPECT_EQ(1.0F, info.invScale);
    EXPECT_NE(0u, info.transformType & kNonUniformScale);
    EXPECT_EQ(1.0F, info.worldMatrix.Get(0, 0));
    EXPECT_EQ(1.0F, info.worldMatrix.Get(1, 1));
    // Row 0, column 3 holds the x translation, which must survive taking out the scale.
    EXPECT_EQ(10.0F, info.worldMatrix.Get(0, 3));
    EXPECT_EQ(Vector3f(2, 3, 4), info.localAABB.m_Extent);
    EXPECT_EQ(Vector3f(2, 3, 4), info.worldAABB.m_Extent);
    EXPECT_EQ(Vector3f(10, 0, 0), info.worldAABB.m_Center);

    // Bounds alone marked dirty: the world box must keep the scale.
    renderer.SetMaterialCount(2);
    // Rebuilding the box from the mesh bounds without the scale would give (1, 1, 1) here.
    EXPECT_EQ(Vector3f(2, 3, 4), renderer.CachedWorldBounds().m_Extent);

    // A uniform scale stays in the matrix: the diagonal is 2, invScale is 1 / 2 = 0.5, the local
    // extent stays (1, 1, 1) and only the world box grows to 2.
    transform.SetLocalScale(Vector3f(2, 2, 2));
    const TransformInfo& uniform = renderer.UpdatedTransformInfo();
    EXPECT_EQ(0.5F, uniform.invScale);
    EXPECT_EQ(2.0F, uniform.worldMatrix.Get(0, 0));
    EXPECT_EQ(Vector3f(1, 1, 1), uniform.localAABB.m_Extent);
    EXPECT_EQ(Vector3f(2, 2, 2), uniform.worldAABB.m_Extent);
}

TEST_F(RendererTest, RemovingASeenRendererTellsItsScripts)
{
    MeshRenderer& renderer = NewRenderer();
    VisibilityProbe& probe = world.AddComponent<VisibilityProbe>(renderer.GetGameObject());
    UpdateAllPendingRenderers();
    renderer.RendererBecameVisible();
    EXPECT_TRUE(renderer.IsVisibleInScene());
    renderer.SetEnabled(false);
    // The qualified name calls BaseRenderer's version directly and bypasses any override.
    EXPECT_FALSE(renderer.BaseRenderer::IsVisibleInScene());
    EXPECT_EQ((std::vector<std::string>{"OnBecameVisible", "OnBecameInvisible"}), probe.heard);

    // Not seen: no message.
    renderer.SetEnabled(true);
    UpdateAllPendingRenderers();
    renderer.SetEnabled(false);
    // Still the two messages from before: the renderer was added again, but RendererBecameVisible
    // wasn't called, so its removal is silent.
    EXPECT_EQ(2u, probe.heard.size());
}

TEST_F(RendererTest, StaticBatchRootChoosesTheTransform)
{
    MeshRenderer& renderer = NewRenderer();
    TransformOf(renderer).SetLocalPosition(Vector3f(5, 0, 0));
    Corvid::GameObject& root = world.MakeGameObject("root");
    root.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 7, 0));
    const uint32_t subsets[] = {0};
    // Once subset indices are set, the renderer's own position (5, 0, 0) no longer counts. The box
    // follows the batch root, or sits at the origin if there is no usable root.
    renderer.SetSubsetIndices(subsets, 1);

    struct Case
    {
        // An instance ID and not a pointer, so that a case can also name no object or one of the
        // wrong type.
        InstanceID root;
        Vector3f expected;
    };
    const Case cases[] = {
        {root.QueryComponent<Transform>()->GetInstanceID(), Vector3f(0, 7, 0)},
        {kInstanceIDNone, Vector3f(0, 0, 0)},
        {root.GetInstanceID(), Vector3f(0, 0, 0)},  // not a transform
    };
    for (const Case& c : cases)
    {
        renderer.SetStaticBatchRoot(PPtr<Transform>::FromInstanceID(c.root));
        // Marks the cached box as out of date, so that the read below works it out from the new
        // root.
        renderer.SetTransformDirty();
        EXPECT_EQ(c.expected, renderer.CachedWorldBounds().m_Center) << c.root;
    }
}

TEST_F(RendererTest, LightProbePositionFallsBackToTheBoundsCentre)
{
    MeshRenderer& renderer = NewRenderer();
    TransformOf(renderer).SetLocalPosition(Vector3f(1, 2, 3));
    EXPECT_EQ(Vector3f(1, 2, 3), renderer.GetLightProbePosition(nullptr));
    // Info passed in wins over the renderer's own: the answer is (4, 5, 6) although the renderer
    // is at (1, 2, 3).
    TransformInfo info = renderer.GetTransformInfo();
    info.worldAABB.m_Center = Vector3f(4, 5, 6);
    EXPECT_EQ(Vector3f(4, 5, 6), renderer.GetLightProbePosition(&info));

    Corvid::GameObject& anchor = world.MakeGameObject("anchor");
    anchor.QueryComponent<Transform>()->SetLocalPosition(Vector3f(-1, 0, 0));
    // An anchor comes before the bounds, so its position is the answer from here on.
    renderer.SetLightProbeAnchor(anchor.QueryComponent<Transform>());
    EXPECT_EQ(Vector3f(-1, 0, 0), renderer.GetLightProbePosition(nullptr));

    // Cleared first, or the anchor would hide the effect of the broken bounds below.
    renderer.SetLightProbeAnchor(PPtr<Transform>());
    // One NaN coordinate makes the whole answer the origin, not just that coordinate. The renderer
    // is at (1, 2, 3), so zeros can only come from the fallback.
    renderer.GetCachedMesh()->SetBounds(AABB(Vector3f(NAN, 0, 0), Vector3f(1, 1, 1)));
    EXPECT_EQ(Vector3f(0, 0, 0), renderer.GetLightProbePosition(nullptr));
    // The centre is finite here; an infinite extent alone is enough to give the origin.
    renderer.GetCachedMesh()->SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(INFINITY, 1, 1)));
    EXPECT_EQ(Vector3f(0, 0, 0), renderer.GetLightProbePosition(nullptr));
}

TEST_F(RendererTest, LayerAndScriptMaskReachTheSceneNode)
{
    MeshRenderer& renderer = NewRenderer();
    renderer.GetGameObject().SetLayer(5);
    UpdateAllPendingRenderers();
    EXPECT_EQ(5u, world.scene->GetRendererNode(renderer.GetSceneIndex()).layer);
    // The renderer is in the scene now, so the new layer must reach its node without another pass.
    renderer.GetGameObject().SetLayer(9);
    EXPECT_EQ(9u, world.scene->GetRendererNode(renderer.GetSceneIndex()).layer);
    renderer.OnMessageMaskChanged(Corvid::kWillRenderObjectMessageMask);
    EXPECT_EQ(1, world.scene->GetRendererNode(renderer.GetSceneIndex()).needsWillRenderMessage);

    // A moved transform lists the node for the scene's bounds refresh.
    TransformOf(renderer).SetLocalPosition(Vector3f(0, 3, 0));
    world.scene->RecalculateDirtyBounds();
    EXPECT_EQ(Vector3f(0, 3, 0), world.scene->GetBoundingBoxes()[renderer.GetSceneIndex()].m_Center);
}

namespace
{
// Fixes the type at 32 bits, so that a plain number in the expected bytes takes four bytes.
Bytes Raw32(uint32_t value)
{
    return LittleEndian(value);
}

Bytes WriteRenderer(Renderer& renderer)
{
    BlockMemoryCacheWriter writer(kMemIOTemp);
    BinaryWriteTransfer transfer;
    transfer.GetCachedWriter().InitWrite(writer);
    renderer.TransferWrite(transfer);
    // Writing must be completed before StreamBytes collects the result from the cache writer.
    transfer.GetCachedWriter().CompleteWriting();
    return StreamBytes(writer);
}

// Returns where reading ended. Callers compare it with the size of the input to show that every
// byte was consumed.
size_t ReadRenderer(const Bytes& bytes, Renderer& renderer, ResourceImage* image)
{
    BlockedBytes source(bytes, 256);
    BinaryReadTransfer transfer;
    transfer.SetResourceImage(0, image);
    transfer.GetCachedReader().InitRead(source.Source(), 0, bytes.size());
    renderer.TransferRead(transfer);
    return transfer.GetCachedReader().EndRead();
}
}

TEST_F(RendererTest, SerializedFormPacksTheByteFieldsAndPadsAfterTheProbeFlag)
{
    MeshRenderer& renderer = NewRenderer();
    renderer.SetCastShadows(false);
    renderer.SetLightmapIndexInt(3);
    renderer.SetLightmapTilingOffset(Vector4f(2, 2, 0.5F, 0.25F));
    renderer.SetMaterialCount(2);
    const uint32_t subsets[] = {4, 6};
    renderer.SetSubsetIndices(subsets, 2);
    renderer.SetUseLightProbes(true);

    const Bytes gameObject = Concat({LittleEndian(int32_t(renderer.GetGameObject().GetInstanceID())), LittleEndian(int32_t(0))});
    // In order: four single bytes (the 0 is cast shadows, the 3 the lightmap index), the tiling
    // and offset, two null materials of 8 bytes each after their count, the subset count with 4
    // and 6, an empty reference, the probe flag padded to four bytes, and another empty reference.
    // With the 8 bytes of the game object that makes 80.
    const Bytes expected = Concat({gameObject, Bytes{1, 0, 1, 3}, LittleEndian(2.0F), LittleEndian(2.0F), LittleEndian(0.5F), LittleEndian(0.25F),
        Raw32(2), Bytes(16, 0), Raw32(2), Raw32(4), Raw32(6), Bytes(8, 0), Bytes{1, 0, 0, 0}, Bytes(8, 0)});
    const Bytes written = WriteRenderer(renderer);
    EXPECT_EQ(expected, written);

    MeshRenderer& copy = NewRenderer("copy");
    EXPECT_EQ(written.size(), ReadRenderer(written, copy, nullptr));
    EXPECT_EQ(2, copy.GetMaterialCount());
    EXPECT_EQ((std::vector<uint32_t>{4, 6}), Subsets(copy));
    EXPECT_FALSE(copy.GetCastShadows());
    EXPECT_EQ(3, copy.GetLightmapIndexInt());
    EXPECT_TRUE(copy.GetUseLightProbes());
}

TEST_F(RendererTest, ArraysMetInAResourceImageAreConsumedAndDropped)
{
    // The file only has to exist and hold some bytes, so that a ResourceImage can be made from it.
    const std::string path = testing::TempDir() + "renderer.resG";
    FILE* file = fopen(path.c_str(), "wb");
    fwrite("imagebytes", 1, 10, file);
    fclose(file);
    ResourceImage image(path, false);

    MeshRenderer& renderer = NewRenderer();
    // Here each array is just two words, 2 and 0 for the materials and 1 and 4 for the subsets,
    // with no elements after them. Read in the ordinary form, the count of 2 would swallow 16 more
    // bytes and put everything after it out of step.
    const Bytes stored = Concat({LittleEndian(int32_t(0)), LittleEndian(int32_t(0)), Bytes{1, 1, 1, 255}, Bytes(16, 0), Raw32(2), Raw32(0), Raw32(1),
        Raw32(4), Bytes(8, 0), Bytes{1, 0, 0, 0}, Bytes(8, 0)});
    LogCapture log;
    EXPECT_EQ(stored.size(), ReadRenderer(stored, renderer, &image));
    EXPECT_EQ(0, renderer.GetMaterialCount());
    EXPECT_TRUE(renderer.GetSubsetIndices().empty());
    // The flag is stored after both arrays, so reading it correctly shows that the reader stayed
    // in step.
    EXPECT_TRUE(renderer.GetUseLightProbes());
    // One message for each of the two dropped arrays.
    EXPECT_EQ(2, log.Count("resource image"));
    std::remove(path.c_str());
}
