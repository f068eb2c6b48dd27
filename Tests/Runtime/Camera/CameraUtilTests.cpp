/*
 * Checks the camera helper functions for rounding and flipping rectangles, setting viewports,
 * saving device matrices, building a full-screen projection, extracting planes and projecting
 * points. Helpers that work on the current device are tested through CameraUtilTest: a test
 * installs a recording device with Use, calls the helper and reads back the viewport or matrices
 * the device kept. The purely mathematical helpers need no device and run as plain tests.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Camera/CameraUtil.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// The recording device counts y from the top unless told it is a GL device.
class ViewportDevice : public RecordingGfxDevice
{
public:
    ViewportDevice(std::vector<std::string>& trace, bool glCoordinates, bool halfTexel) : RecordingGfxDevice(trace)
    {
        m_UsesOpenGLTextureCoords = glCoordinates;
        m_UsesHalfTexelOffset = halfTexel;
    }
    // Keeps the rectangle so that a test can read what a helper set, or preset the size a helper
    // will ask for through GetViewport.
    void SetViewport(int x, int y, int width, int height) override { viewport = RectInt{x, y, width, height}; }
    void GetViewport(int values[4]) const override
    {
        values[0] = viewport.x;
        values[1] = viewport.y;
        values[2] = viewport.width;
        values[3] = viewport.height;
    }
    RectInt viewport{0, 0, 0, 0};
};

// The devices hold on to the trace passed to them, so trace must stay declared before them:
// members are built in declaration order and destroyed in reverse.
class CameraUtilTest : public testing::Test
{
protected:
    void Use(ViewportDevice& device) { SetGfxDevice(&device); }
    // Runs before the fixture's devices are destroyed, so the current device never points at a
    // dead member.
    void TearDown() override { SetGfxDevice(nullptr); }

    std::vector<std::string> trace;
    ViewportDevice topDown{trace, false, false};
    ViewportDevice es{trace, true, false};
};

void ExpectRect(const RectInt& actual, int x, int y, int width, int height)
{
    EXPECT_EQ(actual.x, x);
    EXPECT_EQ(actual.y, y);
    EXPECT_EQ(actual.width, width);
    EXPECT_EQ(actual.height, height);
}

// Stricter than comparing floats: 0 and -0 count as different, and no rounding is tolerated.
bool SameBits(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}

// Takes the actual value first and has no default tolerance, unlike the helper of the same name in
// CameraTests.cpp.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, float epsilon)
{
    EXPECT_NEAR(actual.x, expected.x, epsilon);
    EXPECT_NEAR(actual.y, expected.y, epsilon);
    EXPECT_NEAR(actual.z, expected.z, epsilon);
}
}

TEST(CameraUtil, RoundRectRoundsHalvesUpAndNeverGivesNegativeSizes)
{
    struct Case
    {
        Rectf rect;
        RectInt expected;
    };
    // The results match floor(v + 0.5): 2.5 gives 3, -0.7 gives -1 and -1.5 gives -1. Sizes are
    // rounded on their own, not taken from rounded edges: in row one the edges -0.7 and 9.7 would
    // round to a width of 11, but the width 10.4 gives 10. Negative sizes become 0.
    const Case cases[] = {
        {Rectf(-0.7F, 2.5F, 10.4F, 3.5F), {-1, 3, 10, 4}},
        // Whole negative results must not drop one pixel too low.
        {Rectf(-1.5F, -3.5F, 1.0F, 1.0F), {-1, -3, 1, 1}},
        {Rectf(-2.6F, 0.49F, 0.49F, 0.5F), {-3, 0, 0, 1}},
        {Rectf(0.0F, 0.0F, -4.0F, -0.2F), {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rect.x << " " << c.rect.y << " " << c.rect.width << " " << c.rect.height);
        const RectInt rounded = RoundRect(c.rect);
        ExpectRect(rounded, c.expected.x, c.expected.y, c.expected.width, c.expected.height);
    }
}

TEST_F(CameraUtilTest, FlipMirrorsOnlyOnTopDownDevices)
{
    // Mirrored in a height of 480, the new y is 480 - (0 + 50) = 430.
    RectInt rect{0, 0, 100, 50};
    FlipRectForDevice(topDown, rect, 480);
    ExpectRect(rect, 0, 430, 100, 50);

    // This one would start at 480 - (450 + 50) = -20. The 20 rows outside the screen are cut off,
    // which leaves y = 0 and height 30.
    RectInt aboveScreen{0, 450, 100, 50};
    FlipRectForDevice(topDown, aboveScreen, 480);
    ExpectRect(aboveScreen, 0, 0, 100, 30);

    // GL viewports count y from the bottom, as the cameras' rectangles do.
    RectInt glRect{0, 0, 100, 50};
    FlipRectForDevice(es, glRect, 480);
    ExpectRect(glRect, 0, 0, 100, 50);
}

TEST_F(CameraUtilTest, ViewportFromRectIsTheRoundedRectOnGLDevices)
{
    Use(es);
    SetViewportFromRect(Rectf(10.4F, 0.5F, 100.0F, 49.6F));
    ExpectRect(es.viewport, 10, 1, 100, 50);
}

TEST_F(CameraUtilTest, SaveAndRestoreGiveBackTheExactMatrices)
{
    Use(es);
    Matrix4x4f world, view, projection;
    Matrix4x4SetTranslate(world, Vector3f(0.1F, -7.3F, 2.2F));
    Matrix4x4SetScale(view, Vector3f(1.0F, 1.0F, -1.0F));
    Matrix4x4SetPerspective(projection, 61.0F, 1.37F, 0.3F, 1000.0F);
    es.SetViewMatrix(view.m_Data);
    es.SetWorldMatrix(world.m_Data);
    es.SetProjectionMatrix(projection);

    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved);
    // Replaces the device's matrices between saving and restoring; without this and the world
    // matrix below, a restore that did nothing would pass.
    SetPixelSpaceProjection(Rectf(0.0F, 0.0F, 320.0F, 240.0F), es, true, false);
    es.SetWorldMatrix(Matrix4x4f::identity.m_Data);
    RestoreDeviceMatrices(saved);

    EXPECT_TRUE(SameBits(es.world, world));
    EXPECT_TRUE(SameBits(es.view, view));
    EXPECT_TRUE(SameBits(es.projection, projection));
}

TEST_F(CameraUtilTest, FullScreenOrthoShiftsByHalfATexelOnlyWhenTheDeviceAsks)
{
    ViewportDevice halfTexel(trace, false, true);
    halfTexel.viewport = RectInt{0, 0, 200, 100};
    struct Case
    {
        ViewportDevice* device;
        bool noTexelOffset;
        float left, bottom;
    };
    // Half a pixel of the 200 x 100 viewport, in a projection one unit wide and high, is 0.5 / 200
    // = 0.0025 across and 0.5 / 100 = 0.005 down. The es device does not ask for the offset, so
    // its 0 x 0 viewport does not matter.
    const Case cases[] = {
        {&halfTexel, false, 0.0025F, -0.005F},
        {&halfTexel, true, 0.0F, 0.0F},
        {&es, false, 0.0F, 0.0F},
    };
    for (const Case& c : cases)
    {
        Use(*c.device);
        LoadFullScreenOrthoMatrix(-1.0F, 100.0F, c.noTexelOffset);
        Matrix4x4f expected;
        // Left and right move together, as do bottom and top, so the shift never changes the size
        // of the box.
        Matrix4x4SetOrtho(expected, c.left, c.left + 1.0F, c.bottom, c.bottom + 1.0F, -1.0F, 100.0F);
        EXPECT_TRUE(CompareApproximately(c.device->projection, expected, 1e-6F));
        EXPECT_TRUE(SameBits(c.device->view, Matrix4x4f::identity));
    }
}

TEST(CameraUtil, PlanesOfAnOrthographicProjectionBoundItsBox)
{
    Matrix4x4f projection;
    Matrix4x4SetOrtho(projection, -2.0F, 2.0F, -1.0F, 1.0F, 0.5F, 10.0F);
    Plane planes[6];
    ExtractProjectionPlanes(projection, planes);
    // In order: left, right, bottom, top, near, far. Normals point inward, and a point is inside
    // when dot(normal, p) + distance >= 0. The camera looks down -z, so near 0.5 reads -z - 0.5 >=
    // 0 and far 10 reads z + 10 >= 0.
    const Plane expected[6] = {
        {Vector3f(1, 0, 0), 2.0F}, {Vector3f(-1, 0, 0), 2.0F}, {Vector3f(0, 1, 0), 1.0F},
        {Vector3f(0, -1, 0), 1.0F}, {Vector3f(0, 0, -1), -0.5F}, {Vector3f(0, 0, 1), 10.0F}};
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        ExpectNear(planes[i].normal, expected[i].normal, 1e-6F);
        EXPECT_NEAR(planes[i].distance, expected[i].distance, 1e-5F);
    }
}

TEST(CameraUtil, ProjectAndUnprojectAreInverse)
{
    const Vector3f eye(1.0F, 2.0F, 3.0F);
    Matrix4x4f cameraToWorld, worldToCamera;
    Matrix4x4SetTranslate(cameraToWorld, eye);
    InvertMatrix4x4Full(cameraToWorld, worldToCamera);
    const RectInt rect{10, 20, 640, 480};
    // Seen from the eye at z = 3 this point is 3 - (-7) = 10 in front, which is the screen.z
    // expected for both projections.
    const Vector3f world(1.5F, 1.0F, -7.0F);

    for (bool orthographic : {false, true})
    {
        SCOPED_TRACE(orthographic);
        Matrix4x4f projection, worldToClip, clipToWorld;
        if (orthographic)
            Matrix4x4SetOrtho(projection, -4.0F, 4.0F, -3.0F, 3.0F, 0.3F, 100.0F);
        else
            Matrix4x4SetPerspective(projection, 60.0F, 640.0F / 480.0F, 0.3F, 100.0F);
        MultiplyMatrices4x4(projection.m_Data, worldToCamera.m_Data, worldToClip.m_Data);
        InvertMatrix4x4Full(worldToClip, clipToWorld);

        Vector3f screen, back;
        ASSERT_TRUE(ProjectPoint(world, cameraToWorld, worldToClip, rect, screen));
        EXPECT_NEAR(screen.z, 10.0F, 1e-5F);
        ASSERT_TRUE(UnprojectPoint(screen, cameraToWorld, clipToWorld, rect, back));
        ExpectNear(back, world, 1e-3F);
    }
}

TEST(CameraUtil, PointsInTheEyePlaneDoNotProject)
{
    Matrix4x4f projection;
    Matrix4x4SetPerspective(projection, 60.0F, 1.0F, 0.3F, 100.0F);
    // Starts with nonzero values to show that a failed projection overwrites the result with
    // zeros. At z = 0 the perspective w is 0, so there is nothing to divide by.
    Vector3f screen(5.0F, 5.0F, 5.0F);
    EXPECT_FALSE(ProjectPoint(Vector3f(1.0F, 1.0F, 0.0F), Matrix4x4f::identity, projection, RectInt{0, 0, 100, 100}, screen));
    EXPECT_EQ(screen, Vector3f(0.0F, 0.0F, 0.0F));
}
