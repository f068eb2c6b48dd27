/*
 * Drives Camera through its public setters and checks what comes out: the serialized record, the
 * values corrected by CheckConsistency and WakeUp, pixel rectangles, point conversions,
 * projections and log messages. Cameras come from the fixture's MakeCamera, and their pixel
 * results follow the render manager's output rectangle, 200 x 100 until a test changes it. Most
 * tests walk a table of cases, and where the rows share one camera each row sets the fields its
 * result depends on. The skybox check, the graphics caps and the quality settings slot are shared
 * by the whole process, so the tests that replace them put them back before they end.
 */
#include <cmath>
#include <cstring>
#include "CameraTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Copies the bytes out because a field at an arbitrary offset in the record need not be aligned
// for T. There is no bounds check, so the caller has to assert the record's size first.
template<class T>
T ValueAt(const Bytes& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-3F)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Dereferences the query result unchecked, so the camera's game object must have a Transform; the
// fixture gives it one.
Transform& TransformOf(Camera& camera)
{
    return *camera.GetGameObject().QueryComponent<Transform>();
}
}

TEST_F(CameraTest, WritesItsThirteenFieldsAlignedOnlyAfterOrthographic)
{
    // Far plane and field of view are not set here, so the 1000 and 60 expected below are a new
    // camera's defaults.
    Camera* camera = MakeCamera("Writer");
    camera->SetClearFlags(kClearSolidColor);
    camera->SetNormalizedViewportRect(Rectf(0.25F, 0, 0.5F, 1));
    camera->SetNear(0.5F);
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(7);
    camera->SetDepth(-1);
    camera->SetCullingMask(0x00FF00FF);
    camera->SetRenderingPath(kRenderingPathVertexLit);
    camera->SetHDR(true);

    const Bytes bytes = WriteRecord(*camera);
    // Game object link and enabled byte (aligned), then the camera's fields.
    const size_t base = 12;
    // An ASSERT, since the reads below index into the bytes. The sum is 36 bytes for flags, colour
    // and rectangle, eight 4-byte slots, 8 for the target texture link and 1 for m_HDR: 77 after
    // the base, 89 in all. Orthographic is a single byte but fills a 4-byte slot, because the
    // writer aligns after it.
    ASSERT_EQ(base + 4 + 16 + 16 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 8 + 1, bytes.size()) << "no alignment after m_HDR";
    EXPECT_EQ(uint32_t(kClearSolidColor), ValueAt<uint32_t>(bytes, base));
    // The viewport rectangle follows 4 bytes of flags and 16 of colour, so its x is at 20 and its
    // width at 28. The near plane comes next, at 36.
    EXPECT_EQ(0.25F, ValueAt<float>(bytes, base + 20));
    EXPECT_EQ(0.5F, ValueAt<float>(bytes, base + 36));
    EXPECT_EQ(1000.0F, ValueAt<float>(bytes, base + 40));
    EXPECT_EQ(60.0F, ValueAt<float>(bytes, base + 44));
    EXPECT_EQ(1, bytes[base + 48]);
    EXPECT_EQ(0, bytes[base + 49]) << "padding after orthographic";
    EXPECT_EQ(7.0F, ValueAt<float>(bytes, base + 52));
    EXPECT_EQ(-1.0F, ValueAt<float>(bytes, base + 56));
    EXPECT_EQ(0x00FF00FFu, ValueAt<uint32_t>(bytes, base + 60));
    EXPECT_EQ(0, ValueAt<int32_t>(bytes, base + 64));
    // The target texture link fills 68 to 75, which puts m_HDR at 76 as the last byte of the
    // record.
    EXPECT_EQ(1, bytes[base + 76]);

    Camera* copy = MakeCamera("Copy");
    // The result has to equal the written size, so reader and writer must agree on the padding
    // after orthographic and on its absence after m_HDR.
    EXPECT_EQ(bytes.size(), ReadRecord(bytes, *copy));
    EXPECT_EQ(0x00FF00FFu, copy->GetCullingMask());
    EXPECT_TRUE(copy->GetOrthographic());
    EXPECT_EQ(7.0F, copy->GetOrthographicSize());
    EXPECT_TRUE(copy->GetHDR());

    TypeTree tree;
    TypeTreeGenerateTransfer generate(tree, 0, camera, sizeof(Camera));
    camera->TransferTypeTree(generate);
    EXPECT_EQ(2, tree.m_Version);
    struct Field
    {
        const char* path;
        const char* type;
        int32_t metaFlags;
    };
    // There are fourteen rows for thirteen fields, because m_CullingMask is a struct node whose
    // m_Bits child is checked on its own path.
    const Field fields[] = {
        {"m_ClearFlags", "unsigned int", 0x800},
        {"m_BackGroundColor", "ColorRGBA", 0x800},
        {"m_NormalizedViewPortRect", "Rectf", 0},
        {"near clip plane", "float", 0},
        {"far clip plane", "float", 0},
        {"field of view", "float", 0x800},
        {"orthographic", "bool", 0},
        {"orthographic size", "float", 0},
        {"m_Depth", "float", 0},
        {"m_CullingMask", "BitField", 0},
        {"m_CullingMask.m_Bits", "UInt32", 0x400001},
        {"m_RenderingPath", "int", 0},
        {"m_TargetTexture", "PPtr<RenderTexture>", 0},
        {"m_HDR", "bool", 0},
    };
    for (const Field& field : fields)
    {
        const TypeTree* node = FindInTypeTree(tree, field.path);
        ASSERT_NE(nullptr, node) << field.path;
        EXPECT_EQ(field.type, node->m_Type) << field.path;
        // The mask keeps just the three bits that the table uses, 0x400000, 0x800 and 0x1. Other
        // meta flags may be set on a node without failing the test.
        EXPECT_EQ(field.metaFlags, node->m_MetaFlag & 0x400801) << field.path;
    }
}

TEST_F(CameraTest, ConsistencyClampsPlanesAndRenderingPath)
{
    struct Case
    {
        bool orthographic;
        float nearPlane, farPlane;
        int path;
        float expectedNear, expectedFar;
        int expectedPath;
    };
    // Row one: a perspective near of 0.001 is raised to 0.01, and only then is far pushed to near
    // + 0.01 = 0.02, so the order of the two clamps matters. Orthographic cameras keep a negative
    // near plane, but far still has to lie beyond it: -5 becomes -4.99. Rendering paths are
    // clamped to -1 through 2, so 3 gives 2 and -4 gives -1. The last row is already consistent
    // and must stay as it is.
    const Case cases[] = {
        {false, 0.001F, 0.005F, 1, 0.01F, 0.02F, 1},
        {true, -5.0F, 10.0F, 3, -5.0F, 10.0F, 2},
        {true, -5.0F, -5.0F, -4, -5.0F, -4.99F, -1},
        {false, 0.3F, 1000.0F, 0, 0.3F, 1000.0F, 0},
    };
    Camera* camera = MakeCamera("Consistent");
    for (const Case& c : cases)
    {
        camera->SetOrthographic(c.orthographic);
        camera->SetNear(c.nearPlane);
        camera->SetFar(c.farPlane);
        camera->SetRenderingPath(c.path);
        camera->CheckConsistency();
        EXPECT_FLOAT_EQ(c.expectedNear, camera->GetNear()) << c.nearPlane;
        EXPECT_FLOAT_EQ(c.expectedFar, camera->GetFar()) << c.farPlane;
        EXPECT_EQ(c.expectedPath, camera->GetRenderingPathField()) << c.path;
    }
}

TEST_F(CameraTest, OldClearFlagsUpgradeAtWakeUp)
{
    struct Case
    {
        uint32_t stored;
        bool enabledSkybox;
        uint32_t expected;
    };
    // The stored values 0x100 and 0x4000 stand alone or combined: 0x4000 gives a solid colour with
    // or without 0x100, and 0x100 alone gives depth only. An enabled skybox component turns 0x100
    // into kClearSkybox but leaves 2 a solid colour.
    const Case cases[] = {
        {0x100, false, kClearDepthOnly}, {0x4000, false, kClearSolidColor}, {0x4100, false, kClearSolidColor},
        {0, false, kClearNothing}, {7, false, kClearSkybox}, {2, true, kClearSolidColor}, {0x100, true, kClearSkybox},
    };
    // The check is static and so applies to every camera; it is cleared after the loop. The loop
    // uses EXPECT, which does not leave the test on a failure, so the clearing is still reached.
    Camera::SetSkyboxMaterialCheck([] { return true; });
    for (const Case& c : cases)
    {
        // Each row needs a camera of its own, because a skybox component added for one row would
        // stay on the game object and change the next result.
        Camera* camera = MakeCamera("Upgraded");
        if (c.enabledSkybox)
            AddComponent<SkyboxStandIn>(camera->GetGameObject());
        camera->SetClearFlags(c.stored);
        camera->WakeUp(kWakeUpLoadedOnMainThread);
        EXPECT_EQ(c.expected, camera->GetClearFlags()) << std::hex << c.stored;
    }
    Camera::SetSkyboxMaterialCheck(nullptr);
}

TEST_F(CameraTest, ValidToRenderOnlyWithAViewportOnTheTargetAndSanePlanes)
{
    struct Case
    {
        const char* name;
        Rectf viewport;
        bool orthographic;
        float nearPlane, farPlane, size, fov;
        bool valid;
    };
    // A viewport that merely touches the target is not enough: x = 1 starts on the right edge, and
    // x = -0.5 with width 0.5 ends on the left one. The orthographic rows show that near may then
    // be negative and the field of view 0, while the size must not be 0.
    const Case cases[] = {
        {"default", Rectf(0, 0, 1, 1), false, 0.3F, 1000, 5, 60, true},
        {"off the right edge", Rectf(1, 0, 0.5F, 1), false, 0.3F, 1000, 5, 60, false},
        {"left of the target", Rectf(-0.5F, 0, 0.5F, 1), false, 0.3F, 1000, 5, 60, false},
        {"zero height", Rectf(0, 0, 1, 0), false, 0.3F, 1000, 5, 60, false},
        {"far not beyond near", Rectf(0, 0, 1, 1), false, 5, 5, 5, 60, false},
        {"perspective near 0", Rectf(0, 0, 1, 1), false, 0, 10, 5, 60, false},
        {"perspective no field of view", Rectf(0, 0, 1, 1), false, 0.3F, 10, 5, 0, false},
        {"orthographic near below 0", Rectf(0, 0, 1, 1), true, -1, 10, 5, 0, true},
        {"orthographic size 0", Rectf(0, 0, 1, 1), true, 0.3F, 10, 0, 60, false},
    };
    // One camera serves all rows, so a row must set all six inputs or it would inherit the
    // previous row's bad value.
    Camera* camera = MakeCamera("Valid");
    for (const Case& c : cases)
    {
        camera->SetNormalizedViewportRect(c.viewport);
        camera->SetOrthographic(c.orthographic);
        camera->SetNear(c.nearPlane);
        camera->SetFar(c.farPlane);
        camera->SetOrthographicSize(c.size);
        camera->SetFov(c.fov);
        EXPECT_EQ(c.valid, camera->IsValidToRender()) << c.name;
    }
}

TEST_F(CameraTest, PixelRectanglesAreCutAtTheTarget)
{
    struct Case
    {
        Rectf viewport;
        Rectf expected;
    };
    // The window is 200 x 100.
    const Case cases[] = {
        {Rectf(0, 0, 1, 1), Rectf(0, 0, 200, 100)},
        {Rectf(0.5F, 0.5F, 1, 1), Rectf(100, 50, 100, 50)},
        {Rectf(-0.25F, 0, 1, 1), Rectf(0, 0, 150, 100)},
        {Rectf(1.5F, 0, 0.5F, 1), Rectf(300, 0, 0, 100)},
    };
    Camera* camera = MakeCamera("Rects");
    for (const Case& c : cases)
    {
        camera->SetNormalizedViewportRect(c.viewport);
        EXPECT_EQ(c.expected, camera->GetPixelViewportRect()) << c.viewport.x << " " << c.viewport.y;
    }
    // Half of 200 x 100 is 100 x 100, aspect 1. Once the window is 400 x 100 the same viewport is
    // 200 x 100, aspect 2, without any call on the camera.
    camera->SetNormalizedViewportRect(Rectf(0, 0, 0.5F, 1));
    EXPECT_FLOAT_EQ(1.0F, camera->GetAspect()) << "the implicit aspect follows the pixel rectangle";
    renderManager->SetOutputRects(Rectf(0, 0, 400, 100));
    EXPECT_FLOAT_EQ(2.0F, camera->GetAspect()) << "a new window size reaches on-screen cameras";
    EXPECT_EQ(Rectf(0, 0, 400, 100), Camera::GetScreenViewportRect(nullptr));
}

TEST_F(CameraTest, WorldScreenAndViewportPointsRoundTrip)
{
    for (bool orthographic : {false, true})
    {
        Camera* camera = MakeCamera("Looking");
        camera->SetOrthographic(orthographic);
        camera->SetOrthographicSize(5);
        // On the 200 x 100 window this viewport is the pixel rectangle x 100 to 200, y 0 to 50.
        // Its offset makes screen and viewport coordinates differ.
        camera->SetNormalizedViewportRect(Rectf(0.5F, 0, 0.5F, 0.5F));
        Transform& transform = TransformOf(*camera);
        transform.SetPosition(Vector3f(1, 2, 3));
        transform.SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5F));

        // The offset is given in camera space and only rotated, so its z of 10 must come back as
        // screen.z, whichever projection is used.
        const Vector3f world = camera->GetPosition() + transform.TransformDirection(Vector3f(0.3F, -0.2F, 10));
        bool ok = false;
        const Vector3f screen = camera->WorldToScreenPoint(world, &ok);
        ASSERT_TRUE(ok);
        EXPECT_NEAR(10.0F, screen.z, 1e-3F) << "z is the distance in front of the camera";
        EXPECT_GT(screen.x, 100.0F) << "inside the right half";
        EXPECT_LT(screen.y, 25.0F + 25.0F) << "inside the bottom half";
        ExpectNear(world, camera->ScreenToWorldPoint(screen, &ok));
        EXPECT_TRUE(ok);

        const Vector3f viewport = camera->WorldToViewportPoint(world);
        // Viewport coordinates are relative to the camera's own rectangle, not to the window:
        // subtract its origin (100, 0), then divide by its size, 100 x 50.
        EXPECT_NEAR((screen.x - 100.0F) / 100.0F, viewport.x, 1e-4F);
        EXPECT_NEAR(screen.y / 50.0F, viewport.y, 1e-4F);

        // A point straight ahead lands in the middle of the rectangle, (150, 25), at any distance.
        // The ray through that pixel must therefore run along the camera's forward axis.
        const Vector3f centre = camera->WorldToScreenPoint(camera->GetPosition() + transform.TransformDirection(Vector3f(0, 0, 4)));
        EXPECT_NEAR(150.0F, centre.x, 1e-3F);
        EXPECT_NEAR(25.0F, centre.y, 1e-3F);
        const Ray ray = camera->ScreenPointToRay(Vector3f(150, 25, 0));
        ExpectNear(transform.TransformDirection(Vector3f(0, 0, 1)), ray.GetDirection());
    }
}

TEST_F(CameraTest, ARayOfAnInvalidProjectionStartsAtTheCamera)
{
    Camera* camera = MakeCamera("Degenerate");
    TransformOf(*camera).SetPosition(Vector3f(4, 5, 6));
    // An all-zero matrix has no inverse, so no screen point can be unprojected. The ray then falls
    // back to the camera's position and forward axis, which is +z because no rotation was set.
    Matrix4x4f zero;
    std::memset(zero.m_Data, 0, sizeof(zero.m_Data));
    camera->StoreCustomProjection(zero);
    const Ray ray = camera->ScreenPointToRay(Vector3f(10, 10, 0));
    ExpectNear(Vector3f(4, 5, 6), ray.GetOrigin());
    ExpectNear(Vector3f(0, 0, 1), ray.GetDirection());
    // Starts as true so that the test fails unless the call itself writes false.
    bool ok = true;
    ExpectNear(Vector3f(0, 0, 0), camera->ScreenToWorldPoint(Vector3f(10, 10, 5), &ok));
    EXPECT_FALSE(ok);
}

TEST_F(CameraTest, ACustomProjectionStaysAndGivesItsPlanesBack)
{
    Camera* camera = MakeCamera("Custom");
    Matrix4x4f custom;
    Matrix4x4SetPerspective(custom, 40, 2, 0.5F, 200);
    camera->StoreCustomProjection(custom);
    // Field of view and aspect normally shape the projection. With a custom matrix stored, neither
    // setter may replace it.
    camera->SetFov(90);
    camera->SetAspect(0.5F);
    EXPECT_TRUE(CompareApproximately(custom, camera->CurrentProjection(), 1e-6F));
    EXPECT_NEAR(0.5F, camera->GetProjectionNear(), 1e-4F);
    EXPECT_NEAR(200.0F, camera->GetProjectionFar(), 0.05F);

    // An off-diagonal term: the planes cannot be read back, the fields answer.
    custom.Get(0, 1) = 0.25F;
    camera->StoreCustomProjection(custom);
    EXPECT_EQ(camera->GetNear(), camera->GetProjectionNear());
    EXPECT_EQ(camera->GetFar(), camera->GetProjectionFar());

    // Without a custom projection the near plane is simply the camera's own field.
    Camera* plain = MakeCamera("Plain");
    plain->SetNear(2);
    EXPECT_EQ(2.0F, plain->GetProjectionNear());
}

TEST_F(CameraTest, HDRWarnsWhenAntiAliasedForwardOrWithoutItsFormat)
{
    QualitySettings quality(kMemBaseObject, kCreationModeNormal);
    quality.ResetToDefaults();
    // The slot holds the address of a local object, so it has to be cleared before this test
    // returns.
    SetManagerByIndex(kManagerQualitySettings, &quality);
    GraphicsCaps& caps = GetGraphicsCaps();
    // GetGraphicsCaps gives a reference to the shared caps, hence the full copy that is written
    // back at the end.
    const GraphicsCaps saved = caps;
    caps.shaderCapsLevel = 30;
    caps.gles20.hasGLSL = true;

    Camera* camera = MakeCamera("HDR");
    camera->SetHDR(true);
    camera->SetRenderingPath(kRenderingPathForward);
    const char* const kAntiAliasing = "HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will render without HDR buffers. Disable Antialiasing in the Quality settings if you want to use HDR.";
    const char* const kFormat = "HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.";
    struct Case
    {
        int antiAliasing;
        int path;
        std::vector<std::string> expected;
    };
    // The anti-aliasing warning needs both multisampling and the forward path, so changing either
    // one removes it. The format warning depends on neither, and it comes second when both are
    // logged.
    const Case cases[] = {
        {2, kRenderingPathForward, {kAntiAliasing, kFormat}},
        {2, kRenderingPathVertexLit, {kFormat}},
        {0, kRenderingPathForward, {kFormat}},
    };
    for (const Case& c : cases)
    {
        const_cast<QualitySetting&>(quality.GetCurrent()).antiAliasing = c.antiAliasing;
        camera->SetRenderingPath(c.path);
        // A new capture for each row, opened after the setters, so it holds only what this WakeUp
        // logs.
        LogCapture log;
        camera->WakeUp(kWakeUpLoadedOnMainThread);
        EXPECT_EQ(c.expected, log.Messages()) << c.antiAliasing << " " << c.path;
        for (const LoggedEntry& entry : log.Entries())
        {
            EXPECT_EQ(kLogModeWarning, entry.mode);
            EXPECT_EQ(camera->GetInstanceID(), entry.instanceID);
        }
    }
    caps = saved;
    SetManagerByIndex(kManagerQualitySettings, nullptr);
}
