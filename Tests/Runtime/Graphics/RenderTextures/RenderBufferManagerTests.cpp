/*
 * Exercises the pool that hands out temporary render textures: reuse, naming, ageing, refused
 * sizes and bad releases. A test takes textures through Get, gives them back with
 * ReleaseTempBuffer and lets time pass by calling GarbageCollect. Pointer equality then shows that
 * a texture was reused, while names, counts and instance lookups show what was made or destroyed.
 * The pool is global, so it is built and torn down around each test, inside the lifetime of the
 * base fixture's device.
 */
#include "Runtime/Camera/CurrentCamera.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTextures/RenderTextureTestFixture.h"
#include "Runtime/Math/ColorSpace.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class RenderBufferManagerTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        InitRenderBufferManager();
    }
    void TearDown() override
    {
        // The pool goes before the base teardown, which destroys the render textures it still
        // finds; the other order would leave the pool holding pointers to destroyed objects.
        GetRenderBufferManager().DestroyAll();
        CleanupRenderBufferManager();
        RenderTextureTest::TearDown();
    }
    RenderTexture* Get(int width = 64, int height = 64, int sRGBMode = 1)
    {
        return GetRenderBufferManager().GetTempBuffer(width, height, 2, 0, false, false, sRGBMode);
    }
    static bool Exists(InstanceID id) { return LookupInstanceMap(id) != nullptr; }
};

// The fractional width tests rounding: 319.6 must come out as a 320 pixel texture.
struct FixedCamera : CurrentCameraSource
{
    bool GetCurrentCamera(CurrentCameraInfo& out) const override
    {
        out.identity = 1;
        out.pixelRect = Rectf(0, 0, 319.6F, 200.0F);
        return true;
    }
};
}

TEST_F(RenderBufferManagerTest, ReuseResetsSamplerSettingsButKeepsTheMipFlag)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* texture = Get();
    EXPECT_STREQ("TempBuffer 1", texture->GetName());
    EXPECT_EQ(kObjectFlagDontUnload, texture->GetObjectFlags());
    texture->GetSettings().m_FilterMode = 2;
    texture->GetSettings().m_WrapMode = 0;
    texture->SetMipMap(true);
    pool.ReleaseTempBuffer(texture);
    pool.GarbageCollect();
    // The same pointer means the released texture was reused, so a single collection does not
    // destroy it.
    EXPECT_EQ(texture, Get());
    EXPECT_EQ(1, texture->GetSettings().m_FilterMode);
    EXPECT_EQ(1, texture->GetSettings().m_WrapMode);
    EXPECT_TRUE(texture->HasMipMap());
    // Another size makes a new one, numbered on.
    EXPECT_STREQ("TempBuffer 2", Get(32, 32)->GetName());
}

TEST_F(RenderBufferManagerTest, FreeTexturesGoAtTheSixteenthCollectionOldestFirst)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* first = Get();
    RenderTexture* second = Get();
    const InstanceID firstID = first->GetInstanceID();
    pool.ReleaseTempBuffer(first);
    pool.ReleaseTempBuffer(second);
    // Both free textures match the request, and the one released first is handed out.
    EXPECT_EQ(first, Get());
    pool.ReleaseTempBuffer(first);
    const InstanceID secondID = second->GetInstanceID();
    // Fifteen collections leave the free textures alive and the next one destroys both. Liveness
    // is checked by instance ID because the pointers may dangle by then.
    for (int frame = 1; frame <= 15; ++frame)
        pool.GarbageCollect();
    EXPECT_TRUE(Exists(secondID));
    pool.GarbageCollect();
    EXPECT_FALSE(Exists(secondID));
    EXPECT_FALSE(Exists(firstID));
    EXPECT_EQ(0, pool.GetFreeCount());
    // Names keep counting past destroyed textures.
    EXPECT_STREQ("TempBuffer 3", Get()->GetName());
}

TEST_F(RenderBufferManagerTest, ReleasingTwiceIsAnErrorAndChangesNothing)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* texture = Get();
    pool.ReleaseTempBuffer(texture);
    LogCapture log;
    pool.ReleaseTempBuffer(texture);
    pool.ReleaseTempBuffer(nullptr);
    // Two calls give one entry: the repeated release is reported, while releasing null is silent.
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Attempting to release RenderTexture that were not gotten as a temp buffer", log.Entries()[0].message);
    EXPECT_EQ(texture->GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_EQ(1, pool.GetFreeCount());
    EXPECT_EQ(0, pool.GetTakenCount());
}

TEST_F(RenderBufferManagerTest, CameraSizedRequestsNeedACamera)
{
    EXPECT_EQ(nullptr, Get(-1, -1));
    FixedCamera camera;
    SetCurrentCameraSource(&camera);
    RenderTexture* texture = Get(-1, -1);
    // The source is a local object, so it is unhooked before the assertion below, which can leave
    // the test early and would otherwise keep a dangling pointer registered.
    SetCurrentCameraSource(nullptr);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(320, texture->GetWidth());
    EXPECT_EQ(200, texture->GetHeight());
    // With the fifth argument set, 64 x 32 and 0 x 0 give null rather than a texture.
    EXPECT_EQ(nullptr, GetRenderBufferManager().GetTempBuffer(64, 32, 2, 0, true, false, 1));
    EXPECT_EQ(nullptr, GetRenderBufferManager().GetTempBuffer(0, 0, 2, 0, true, false, 1));
}

// In gamma space an sRGB request stores no sRGB flag, so it must match textures without one.
TEST_F(RenderBufferManagerTest, SRGBRequestInGammaSpaceReusesAFreeTexture)
{
    SetActiveColorSpace(kGammaColorSpace);
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* texture = Get(64, 64, 2);
    EXPECT_FALSE(texture->GetSRGB());
    pool.ReleaseTempBuffer(texture);
    EXPECT_EQ(texture, Get(64, 64, 2));
}
