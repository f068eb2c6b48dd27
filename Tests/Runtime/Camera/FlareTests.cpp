/*
 * Drives the flare manager's visibility fades with a virtual clock and a fake raycast, and checks
 * the texture rectangles a flare cuts for its images. The fixture installs both fakes; a test then
 * adds cameras and flares, sets up blockers and calls Frame, which moves the clock on before the
 * manager updates that one camera's fades. The blocker and ray length lists are file globals and
 * the manager is reached through a global accessor, so set-up empties the lists and tear-down
 * takes the flares and cameras out again. The image layout test uses none of this.
 */
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "CameraTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/WorldPlaying.h"

namespace
{
// Colliders as the fake physics sees them: a blocker hides what lies beyond its distance
// along any ray whose layer mask includes its layer.
struct Blocker
{
    float distance;
    uint32_t layer;
};
// Globals because the raycast is installed as a plain function pointer, which carries no state of
// its own.
std::vector<Blocker> s_Blockers;
std::vector<float> s_RayLengths;

bool FakeRaycast(const Ray&, float distance, uint32_t layerMask)
{
    s_RayLengths.push_back(distance);
    // The comparison is strict: a blocker at exactly the ray's length does not hide the flare.
    for (const Blocker& blocker : s_Blockers)
        if (blocker.distance < distance && (layerMask & (1u << blocker.layer)) != 0)
            return true;
    return false;
}

// Flare cameras at the origin looking down +z, with a virtual clock stepping 0.1 s.
class FlareTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        time = std::make_unique<TimeManager>(kMemBaseObject, kCreationModeNormal);
        SetManagerByIndex(kManagerTimeManager, time.get());
        // The clock is set to its starting value here so that the first Frame steps by 0.1 s and
        // not from zero.
        time->SetTime(now);
        SetWorldPlaying(true);
        FlareManager::Get().SetRaycastFunction(&FakeRaycast);
        s_Blockers.clear();
        s_RayLengths.clear();
    }
    void TearDown() override
    {
        for (int handle : handles)
            FlareManager::Get().DeleteFlare(handle);
        for (Camera* camera : cameras)
            FlareManager::Get().RemoveCamera(*camera);
        FlareManager::Get().SetRaycastFunction(nullptr);
        // The manager slot is cleared before the object is freed, so it never points at a
        // destroyed TimeManager.
        SetManagerByIndex(kManagerTimeManager, nullptr);
        time.reset();
        CameraTest::TearDown();
    }

    Camera* MakeFlareCamera(const char* name)
    {
        Camera* camera = MakeCamera(name);
        FlareManager::Get().AddCamera(*camera);
        cameras.push_back(camera);
        return camera;
    }
    int AddFlare(const Vector3f& position, bool directional = false, uint32_t layer = 0)
    {
        const int handle = FlareManager::Get().AddFlare();
        // The final 6 is binary 110, so layers 1 and 2 are ignored by the visibility ray, while a
        // blocker on layer 0 still counts.
        FlareManager::Get().UpdateFlare(handle, nullptr, position, directional, 1.0F, ColorRGBAf(1, 1, 1, 1), 1u << layer, 6);
        handles.push_back(handle);
        return handle;
    }
    // One frame of the virtual clock, then the camera's fade step.
    void Frame(Camera& camera, float delta = 0.1F)
    {
        now += delta;
        time->SetTime(now);
        FlareManager::Get().UpdateFades(camera);
    }
    // Needs a camera registered through MakeFlareCamera, since the result of GetFades is
    // dereferenced unchecked; the handle is the index into that camera's fades.
    float Fade(Camera& camera, int handle) { return (*FlareManager::Get().GetFades(camera))[size_t(handle)]; }

    std::unique_ptr<TimeManager> time;
    double now = 1.0;
    std::vector<int> handles;
    std::vector<Camera*> cameras;
};
}

TEST_F(FlareTest, FadesInOverAThirdOfASecondAndOutOverTwoThirds)
{
    Camera* camera = MakeFlareCamera("camera");
    const int handle = AddFlare(Vector3f(0, 0, 10));
    Frame(*camera);
    // Fading in runs at 3 per second: 0.1 s gives 0.3, and the fourth frame would reach 1.2 but is
    // held at 1.
    EXPECT_NEAR(Fade(*camera, handle), 0.3F, 1e-4F);
    Frame(*camera);
    Frame(*camera);
    Frame(*camera);
    EXPECT_FLOAT_EQ(Fade(*camera, handle), 1.0F);

    s_Blockers.push_back({5.0F, 0});
    Frame(*camera);
    // Fading out runs at half that speed, 0.15 a frame, so six more frames take 0.85 past zero,
    // where it is held.
    EXPECT_NEAR(Fade(*camera, handle), 0.85F, 1e-4F);
    for (int i = 0; i < 6; ++i)
        Frame(*camera);
    EXPECT_FLOAT_EQ(Fade(*camera, handle), 0.0F);

    // Outside play the fades jump.
    s_Blockers.clear();
    // A playing frame would only bring the fade from 0 to 0.3, so reading 1 after a single frame
    // proves the jump.
    SetWorldPlaying(false);
    Frame(*camera);
    SetWorldPlaying(true);
    EXPECT_FLOAT_EQ(Fade(*camera, handle), 1.0F);
}

TEST_F(FlareTest, HiddenOutsideTheViewPastFarOrBehindAColliderOfALayerNotIgnored)
{
    Camera* camera = MakeFlareCamera("camera");
    camera->SetFar(100.0F);
    struct Case
    {
        const char* what;
        Vector3f position;
        std::vector<Blocker> blockers;
        float fade;
    };
    const Case cases[] = {
        {"in view", Vector3f(0, 0, 10), {}, 1.0F},
        {"off to the side", Vector3f(50, 0, 10), {}, 0.0F},
        {"past the far plane", Vector3f(0, 0, 150), {}, 0.0F},
        {"behind a collider", Vector3f(0, 0, 10), {{5.0F, 0}}, 0.0F},
        {"collider beyond it", Vector3f(0, 0, 10), {{20.0F, 0}}, 1.0F},
        {"collider on an ignored layer", Vector3f(0, 0, 10), {{5.0F, 2}}, 1.0F},
    };
    for (const Case& c : cases)
    {
        s_Blockers = c.blockers;
        const int handle = AddFlare(c.position);
        // A full fade-in takes four frames, so after twelve the fade has settled; a hidden flare
        // starts at 0 and stays there.
        for (int i = 0; i < 12; ++i)
            Frame(*camera);
        EXPECT_FLOAT_EQ(Fade(*camera, handle), c.fade) << c.what;
        FlareManager::Get().DeleteFlare(handle);
    }
}

TEST_F(FlareTest, DirectionalFlaresIgnoreFarAndCastTheirRayOverTenThousandUnits)
{
    Camera* camera = MakeFlareCamera("camera");
    camera->SetFar(100.0F);
    // The viewport test looks from the camera along the source's direction.
    const int handle = AddFlare(Vector3f(0, 0, 1), true);
    Frame(*camera);
    // Stops the test here if no ray was cast, because back() on an empty vector is undefined.
    ASSERT_FALSE(s_RayLengths.empty());
    EXPECT_FLOAT_EQ(s_RayLengths.back(), 10000.0F);
    EXPECT_GT(Fade(*camera, handle), 0.0F);
    // At 5000 the blocker lies far beyond the far plane of 100 but within the 10000 unit ray, so
    // it must still hide the flare.
    s_Blockers.push_back({5000.0F, 0});
    for (int i = 0; i < 12; ++i)
        Frame(*camera);
    EXPECT_FLOAT_EQ(Fade(*camera, handle), 0.0F);
}

TEST_F(FlareTest, EachCameraKeepsItsOwnFadesAndAFreedHandleStartsAtZero)
{
    Camera* first = MakeFlareCamera("first");
    Camera* second = MakeFlareCamera("second");
    const int handle = AddFlare(Vector3f(0, 0, 10));
    Frame(*first);
    Frame(*first);
    EXPECT_NEAR(Fade(*first, handle), 0.6F, 1e-4F);
    EXPECT_FLOAT_EQ(Fade(*second, handle), 0.0F);
    Frame(*second);
    // The clock has moved 0.3 s since the start, yet the second camera gains only 0.3 and not 0.9:
    // a fade step uses the latest frame's delta, not the time since that camera was last updated.
    EXPECT_NEAR(Fade(*second, handle), 0.3F, 1e-4F);

    FlareManager::Get().DeleteFlare(handle);
    const int reused = AddFlare(Vector3f(0, 0, 10));
    EXPECT_EQ(reused, handle);
    // The old fades were 0.6 and 0.3, so the slot must have been reset for both cameras, not just
    // the one updated last.
    EXPECT_FLOAT_EQ(Fade(*first, reused), 0.0F);
    EXPECT_FLOAT_EQ(Fade(*second, reused), 0.0F);
}

TEST(FlareImages, LayoutsCutTheTextureIntoImages)
{
    // Without a texture there is no half texel to inset by.
    Flare flare(kMemBaseObject, kCreationModeNormal);
    flare.ResetToDefaults();
    struct Case
    {
        int layout;
        uint32_t image;
        FlareImageRect rect;
    };
    // Grid layouts count images row by row: image 5 of layout 5 is column 1, row 1 of a 4 x 4
    // grid, hence 0.25 to 0.5 both ways.
    const Case cases[] = {
        {0, 0, {0, 1, 0, 0.5F}},
        {0, 3, {0.0F, 0.5F, 0.75F, 1.0F}},
        {1, 2, {0, 0.5F, 0.75F, 1.0F}},
        {1, 4, {0.75F, 1.0F, 0.5F, 0.625F}},
        {3, 3, {0.5F, 1.0F, 0.5F, 1.0F}},
        {5, 5, {0.25F, 0.5F, 0.25F, 0.5F}},
    };
    for (const Case& c : cases)
    {
        flare.SetTextureLayout(c.layout);
        const FlareImageRect rect = flare.GetImageRect(c.image);
        EXPECT_FLOAT_EQ(rect.u0, c.rect.u0) << c.layout << " " << c.image;
        EXPECT_FLOAT_EQ(rect.u1, c.rect.u1) << c.layout << " " << c.image;
        EXPECT_FLOAT_EQ(rect.v0, c.rect.v0) << c.layout << " " << c.image;
        EXPECT_FLOAT_EQ(rect.v1, c.rect.v1) << c.layout << " " << c.image;
    }
}
