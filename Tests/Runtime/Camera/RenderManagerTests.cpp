/*
 * Checks which cameras the render manager lists, in what order it draws them and how it copes with
 * changes made while drawing, along with its queue callbacks. The fixture swaps the camera drawing
 * function for RecordRender(), which logs a name and flags to s_Rendered, so the tests compare
 * strings instead of images. Pre-cull and will-render callbacks serve to change cameras or
 * renderers in the middle of a list. The log is shared by the whole file and cleared in SetUp().
 */
#include "CameraTestSupport.h"
#include "Runtime/Camera/CurrentCamera.h"
#include "Tests/Support/TestRenderer.h"

using Strings = std::vector<std::string>;

namespace
{
// Lives outside the fixture because RecordRender() is a free function with no access to the test
// object.
Strings s_Rendered;

// A normal draw logs a string such as "A:2". If the published current camera is absent or differs
// in identity or pixel rectangle, a suffix is added, so a test comparing the log fails without a
// check of its own.
void RecordRender(Camera& camera, int flags)
{
    s_Rendered.push_back(std::string(camera.GetGameObject().GetName()) + ":" + std::to_string(flags));
    CurrentCameraInfo info;
    if (!GetCurrentCameraInfo(info) || info.identity != camera.GetInstanceID() || info.pixelRect != camera.GetPixelViewportRect())
        s_Rendered.back() += " (not the current camera)";
}

class RenderManagerTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        s_Rendered.clear();
        RenderManager::SetRenderCameraFunction(&RecordRender);
    }
    void TearDown() override
    {
        RenderManager::SetRenderCameraFunction(nullptr);
        CameraTest::TearDown();
    }
    // Adds a new probe on every call. The callbacks set on it capture locals by reference, so the
    // rendering must happen before those locals go out of scope.
    CameraMessageProbe& PreCullOf(Camera& camera) { return *AddComponent<CameraMessageProbe>(camera.GetGameObject()); }

    // The body is empty because the callback test compares addresses and never draws.
    struct Queued : Renderable
    {
        void RenderForCurrentCamera() override {}
    };
};
}

// Late at -1 comes before A and B, which share the default depth, and Top at 3 comes last. The
// camera with a texture is kept in a separate list, drawn by its own call.
TEST_F(RenderManagerTest, CamerasDrawByDepthWithTiesInTheOrderAdded)
{
    MakeCamera("A");
    MakeCamera("B");
    MakeCamera("Late", -1);
    MakeCamera("Top", 3);
    MakeTextureCamera("Texture");
    EXPECT_EQ((Strings{"Late", "A", "B", "Top"}), CameraNames(renderManager->GetOnscreenCameras()));
    EXPECT_EQ((Strings{"Texture"}), CameraNames(renderManager->GetRenderTextureCameras()));

    renderManager->RenderTextureCameraList();
    renderManager->RenderOnscreenCameraList();
    EXPECT_EQ((Strings{"Texture:2", "Late:2", "A:2", "B:2", "Top:2"}), s_Rendered);
    CurrentCameraInfo info;
    EXPECT_FALSE(GetCurrentCameraInfo(info)) << "no camera is drawn between the lists";
}

// The callback runs while First is being handled, so both edits hit a list that is in use. Added
// must not be drawn in this pass even though it joins the list afterwards, and Second is skipped
// although it is still listed at that moment.
TEST_F(RenderManagerTest, ListEditsDuringRenderingWaitForTheLoopsEnd)
{
    Camera* first = MakeCamera("First");
    Camera* second = MakeCamera("Second");
    // Made inactive, so it is in neither the list nor the loop until the callback activates it.
    Camera* added = MakeCamera("Added", 0, false);
    PreCullOf(*first).onPreCull = [&] {
        added->GetGameObject().MakeActive();
        second->SetEnabled(false);
        EXPECT_EQ((Strings{"First", "Second"}), CameraNames(renderManager->GetOnscreenCameras()));
    };
    renderManager->RenderOnscreenCameraList();
    EXPECT_EQ((Strings{"First:2"}), s_Rendered) << "a camera disabled during the loop is not drawn";
    EXPECT_EQ((Strings{"First", "Added"}), CameraNames(renderManager->GetOnscreenCameras()));
}

TEST_F(RenderManagerTest, ACameraDestroyedWhileTheListIsDrawnLeavesTheList)
{
    Camera* first = MakeCamera("First");
    // Depth 1 puts it after First, so the loop has not reached it when it is destroyed.
    Camera* doomed = MakeCamera("Doomed", 1);
    PreCullOf(*first).onPreCull = [&] {
        Corvid::GameObject& gameObject = doomed->GetGameObject();
        // Counting down keeps the indices still to be visited valid when a component is removed.
        // The camera is detached from its object before being destroyed, and the pointer must not
        // be used after that.
        for (int i = gameObject.CountComponents() - 1; i >= 0; --i)
            if (gameObject.GetComponentAtIndex(i) == doomed)
                gameObject.RemoveComponentAtIndex(i);
        DestroyObjectNow(doomed);
    };
    renderManager->RenderOnscreenCameraList();
    EXPECT_EQ((Strings{"First:2"}), s_Rendered);
    EXPECT_EQ((Strings{"First"}), CameraNames(renderManager->GetOnscreenCameras()));
}

// Here the camera switches itself off, so its enabled state has to count after the pre-cull
// callback as well as before it.
TEST_F(RenderManagerTest, ACameraSwitchedOffInItsPreCullIsCulledButNotDrawn)
{
    Camera* camera = MakeCamera("Shy");
    int preCulls = 0;
    PreCullOf(*camera).onPreCull = [&] {
        ++preCulls;
        camera->SetEnabled(false);
    };
    renderManager->RenderOnscreenCameraList();
    EXPECT_EQ(1, preCulls);
    EXPECT_TRUE(s_Rendered.empty());
}

// Disabling B leaves A as the first on-screen camera, so A takes over. Disabling A then empties
// the list, and the current camera becomes null.
TEST_F(RenderManagerTest, RemovingTheCurrentCameraMakesTheFirstOnscreenOneCurrent)
{
    Camera* a = MakeCamera("A");
    Camera* b = MakeCamera("B");
    renderManager->SetCurrentCamera(b);
    b->SetEnabled(false);
    EXPECT_EQ(a, renderManager->GetCurrentCamera());
    renderManager->SetCurrentCamera(a);
    a->SetEnabled(false);
    EXPECT_EQ(nullptr, renderManager->GetCurrentCamera());
}

TEST_F(RenderManagerTest, ATargetTextureMovesTheCameraOnlyWhenItIsAddedAgain)
{
    Camera* camera = MakeCamera("Moving");
    Object* texture = CreateObjectOfClass(kClassIDRenderTexture, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
    // Registers the texture with the fixture's list of made objects.
    madeObjects.push_back(texture);
    camera->SetTargetTexture(CameraTargetTexture{texture->GetInstanceID()});
    EXPECT_EQ((Strings{"Moving"}), CameraNames(renderManager->GetOnscreenCameras()));
    // Waking the camera adds it again, and this is the step that moves it between the lists;
    // setting the target left it on-screen.
    camera->WakeUp(kWakeUpCreatedByCode);
    EXPECT_TRUE(renderManager->GetOnscreenCameras().empty());
    EXPECT_EQ((Strings{"Moving"}), CameraNames(renderManager->GetRenderTextureCameras()));
    EXPECT_EQ(Rectf(0, 0, 64, 32), camera->GetPixelViewportRect()) << "sized by its target";
}

// Removals their culls deferred are applied after the list, not frames later by an
// on-screen camera.
TEST_F(RenderManagerTest, RemovalsDeferredByTextureCamerasAreAppliedAfterTheirList)
{
    MakeTextureCamera("Texture");
    TestRenderer doomed(AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)));
    TestRenderer other(AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)));
    doomed.handle = scene->AddRenderer(&doomed);
    other.handle = scene->AddRenderer(&other);
    // Requests the will-render call for this node, on which the removal below depends.
    scene->GetRendererNode(doomed.handle).needsWillRenderMessage = 1;
    doomed.onWillRender = [&] {
        scene->RemoveRenderer(doomed.handle);
        // The handle is given up at once, although the node itself is removed later.
        doomed.handle = kInvalidSceneHandle;
    };
    renderManager->RenderTextureCameraList();
    EXPECT_EQ(1, doomed.willRender);
    EXPECT_EQ(1, scene->GetRendererNodeCount());
    EXPECT_EQ(&other, scene->GetRendererNode(0).renderer);
    // The remaining renderer was added second yet ends up with handle 0, so a removal can change
    // the handles of other renderers.
    EXPECT_EQ(0, other.handle);
    // The renderers are locals, so the scene must let go of them before the test returns. Removing
    // handle 0 repeatedly works because the remaining nodes move down to fill it.
    while (scene->GetRendererNodeCount() > 0)
        scene->RemoveRenderer(0);
}

// Entries are ordered by queue number, and equal numbers keep the order of adding: halo, added to
// 2000 between first and second, stays between them. One object may be queued several times, and a
// single removal takes out both of halo's entries.
TEST_F(RenderManagerTest, QueueCallbacksKeepTheirOrderAndLeaveTogether)
{
    Queued halo, first, second;
    renderManager->AddQueueCallback(&halo, 3000);
    renderManager->AddQueueCallback(&first, 2000);
    renderManager->AddQueueCallback(&halo, 2000);
    renderManager->AddQueueCallback(&second, 2000);
    typedef std::vector<std::pair<const int, Renderable*>> Entries;
    // Held by reference, so the second comparison sees the effect of the removal.
    const RenderManager::QueueCallbacks& callbacks = renderManager->GetQueueCallbacks();
    EXPECT_EQ((Entries{{2000, &first}, {2000, &halo}, {2000, &second}, {3000, &halo}}), Entries(callbacks.begin(), callbacks.end()));
    renderManager->RemoveQueueCallback(&halo);
    EXPECT_EQ((Entries{{2000, &first}, {2000, &second}}), Entries(callbacks.begin(), callbacks.end()));
}
