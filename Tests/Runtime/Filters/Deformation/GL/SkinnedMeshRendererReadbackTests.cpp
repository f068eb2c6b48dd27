// A skinned quad drawn through a camera on Mesa after the player's skinning pass,
// read back against the same quad with its vertices moved on the CPU beforehand.
#include <vector>
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/BoneInfluence.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"
#include "Runtime/Misc/PlayerNeighbours.h"
#include "Tests/Support/CameraFrameSupport.h"
#include "Tests/Support/RendererWorld.h"

namespace
{
// Registers the engine classes these tests create, once for the whole test program and before the
// first test. The order matters: classes are registered first, then the registry is built from
// them, and the message tables come last.
class SkinnedFrameEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterRendererClasses();
        RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterClassCallbacks(kClassIDCamera, &Camera::RegisterClass, &Camera::InitializeClass, nullptr);
        RegisterTestClass<RenderManager>();
        RegisterTestClass<Shader>();
        RegisterTestClass<ScriptMapper>();
        RegisterClassCallbacks(kClassIDRenderSettings, &RenderSettings::RegisterClass, &RenderSettings::InitializeClass, nullptr);
        RegisterTestClass<Texture>();
        RegisterTestClass<RenderTexture>();
        RegisterTestClass<TimeManager>();
        RegisterTestClass<QualitySettings>();
        // Everything above has to be registered by now, since the registry is set up from those
        // registrations.
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
    }
};

// The static initialiser runs before main, early enough for googletest to call SetUp. Googletest
// takes ownership of the object, so nothing here deletes it.
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new SkinnedFrameEnvironment);

typedef std::vector<uint8_t> Pixels;

// Vertices 0 and 1 form the bottom edge, 2 and 3 the top edge; the two triangles share the
// diagonal from 1 to 2.
const Vector3f kQuad[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
const uint32_t kTriangles[6] = {0, 1, 2, 2, 1, 3};

// An orthographic camera at the origin looking down +z over [-1, 1] in x and y, and a
// flat-colour material.
class SkinnedMeshRendererReadback : public CameraFrameFixture<GLES20DeviceFixture>
{
protected:
    void SetUp() override
    {
        GLES20DeviceFixture::SetUp();
        // The fixture's framebuffer stands in for the screen, so it has to exist before the frame
        // and the camera are set up.
        SetOnscreenFramebuffer(s_Framebuffer);
        SetUpFrame(Device(), kSize, kSize, false);
        camera = MakeCamera();
        camera->SetClearFlags(kClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(1.0F);
        // Culling is off, so the quad shows whichever way its triangles face, and the colour needs
        // no light or texture.
        material = MakeMaterial(MakeShader("Shader \"Flat\" { SubShader { Pass { Cull Off Color (1, 0.5, 0, 1) } } }"));
    }
    void TearDown() override
    {
        // Renderers leave the scene when deactivated, before the frame destroys both.
        for (Corvid::GameObject* gameObject : drawn)
            gameObject->MakeInactive(0);
        TearDownFrame();
        // The cached programs are cleared while the device they were made on still exists.
        ClearFixedFunctionProgramCaches();
        SetOnscreenFramebuffer(0);
        GLES20DeviceFixture::TearDown();
    }

    Mesh& NewQuad(const Vector3f* positions)
    {
        Mesh& mesh = *Make<Mesh>();
        mesh.SetVertices(positions, 4);
        mesh.SetSubMeshIndices32(kTriangles, 6, 0, false);
        // Culling works from the bounds, so they have to match the positions just set.
        mesh.RecalculateBounds();
        return mesh;
    }
    Transform& NewTransform(const char* name, const Vector3f& position, const Quaternionf& rotation)
    {
        Corvid::GameObject* gameObject = MakeGameObject(name);
        gameObject->MakeActive();
        Transform& transform = *gameObject->QueryComponent<Transform>();
        transform.SetPositionAndRotation(position, rotation);
        return transform;
    }
    Pixels RenderFrame()
    {
        // The player loop's steps before rendering.
        RendererNeighbour& renderers = *GetPlayerNeighbours().renderers;
        // Pending renderers are brought up to date first, so that the skinning pass sees a newly
        // activated or disabled one in its present state. Skinning then comes before culling and
        // drawing, which use its result.
        renderers.UpdateAllPendingRenderers();
        renderers.SkinAllForFrame();
        camera->Cull();
        RenderCamera(*camera, kRenderFlagSetRenderTarget, nullptr, "");
        return ReadTarget();
    }

    Camera* camera = nullptr;
    Corvid::Material* material = nullptr;
    // Objects with a renderer. A test has to add its own here so that TearDown can deactivate
    // them.
    std::vector<Corvid::GameObject*> drawn;
};
}

// The bottom edge follows one bone, the top edge the other, whose bind pose puts it at
// the top of the quad; the renderer, the root, is moved and scaled.
TEST_F(SkinnedMeshRendererReadback, SkinnedQuadDrawsAsTheQuadMovedBeforehand)
{
    Mesh& mesh = NewQuad(kQuad);
    BoneInfluence influences[4] = {};
    for (int v = 0; v < 4; ++v)
    {
        // Full weight on a single bone, so the expected position of a vertex needs one matrix and
        // no blending.
        influences[v].weight[0] = 1.0F;
        influences[v].boneIndex[0] = v < 2 ? 0 : 1;
    }
    ASSERT_TRUE(mesh.SetBoneWeights(influences, 4));
    Matrix4x4f bindPoses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    // Moves the top edge down by 1 into the second bone's own space: vertex 2 at (0, 1, 0) lands
    // on the bone's origin.
    Matrix4x4SetTranslate(bindPoses[1], Vector3f(0, -1, 0));
    mesh.SetBindposes(bindPoses, 2);

    Transform& bottom = NewTransform("bottom", Vector3f(-0.8F, -0.7F, 5), Quaternionf::identity);
    Transform& top = NewTransform("top", Vector3f(-0.3F, 0.6F, 5), AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.4F));
    Corvid::GameObject* owner = MakeGameObject("skinned");
    drawn.push_back(owner);
    SkinnedMeshRenderer* renderer = CORVID_NEW(SkinnedMeshRenderer, kMemBaseObject)(kMemBaseObject, kCreationModeNormal);
    AssignNewInstanceID(renderer);
    renderer->ResetToDefaults();
    owner->AttachComponent(*renderer);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, material);
    renderer->SetSharedMesh(&mesh);
    renderer->SetQuality(1);
    const PPtr<Transform> bones[2] = {&bottom, &top};
    renderer->SetBones(bones, 2);
    Transform& root = *owner->QueryComponent<Transform>();
    // The root differs from both bones in position, rotation and scale. None of it may show in the
    // picture, because the bones alone decide where the vertices end up in the world.
    root.SetPositionAndRotation(Vector3f(0.2F, -0.1F, 4), AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.3F));
    root.SetLocalScale(Vector3f(1.5F, 1.5F, 1.5F));
    owner->MakeActive();
    const Pixels skinned = RenderFrame();

    Vector3f moved[4];
    for (int v = 0; v < 4; ++v)
    {
        Transform& bone = v < 2 ? bottom : top;
        // The same sum as skinning with one bone: bind pose first, then the bone's world matrix.
        // Vertex 0 ends at (-0.8, -0.7, 5), and vertex 2 goes through the origin of the top bone
        // to (-0.3, 0.6, 5).
        moved[v] = bone.GetLocalToWorldMatrix().MultiplyPoint3(bindPoses[v < 2 ? 0 : 1].MultiplyPoint3(kQuad[v]));
    }
    // Disabled so that the second frame holds only the reference quad; the skinned one would
    // otherwise cover up a wrong result.
    renderer->SetEnabled(false);
    Corvid::GameObject& unskinned = *MakeGameObject("reference");
    drawn.push_back(&unskinned);
    // The mesh already holds world positions, so the reference object stays at its default
    // transform.
    AddComponent<MeshFilter>(unskinned)->SetSharedMeshObject(&NewQuad(moved));
    MeshRenderer& reference = *AddComponent<MeshRenderer>(unskinned);
    reference.SetMaterialCount(1);
    reference.SetMaterial(0, material);
    unskinned.MakeActive();
    const Pixels expected = RenderFrame();

    // Two blank frames would also be equal. The quad covers about a third of the view, so an
    // eighth is a lower bound with room to spare.
    EXPECT_GT(CountLitPixels(expected), kSize * kSize / 8);
    // The match is exact, byte for byte, with no tolerance for edge pixels.
    EXPECT_EQ(expected, skinned);
}
