/*
 * Exercises the device's own bookkeeping (frame counters, world matrix, size limits, texture IDs)
 * through a RecordingGfxDevice, then the state cache, extension lookup, memory estimate and reload
 * dispatch, which are tested without a device. Each fixture test gets a fresh device, but the
 * graphics caps and resource reloaders are reached through global accessors, so a test that alters
 * them has to put them back.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/GLDriverInfo.h"
#include "Runtime/GfxDevice/GLExtensions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/StateObjectCache.h"
#include "Support/RecordingGfxDevice.h"

namespace
{
class GfxDeviceBase : public ::testing::Test
{
protected:
    // The caps outlive the fixture, so without this reset the maxRenderTextureSize lowered by one
    // test would carry over into later ones.
    void TearDown() override { ResetGraphicsCaps(); }

    // Must stay ahead of device: members are built in declaration order, and device takes this
    // vector in its initializer.
    std::vector<std::string> trace;
    RecordingGfxDevice device{trace};
};

TEST_F(GfxDeviceBase, FreshStatisticsDescribeA64By64Screen)
{
    const FrameDrawStats& stats = device.GetFrameStats();
    EXPECT_EQ(stats.screenWidth, 64);
    EXPECT_EQ(stats.screenHeight, 64);
    // 64 * 64 pixels at 12 bytes each give 49152.
    EXPECT_EQ(stats.screenBytes, 49152);
    EXPECT_EQ(stats.drawCalls, 0);
}

TEST_F(GfxDeviceBase, SaveRestoreAndResetMoveOnlyTheFrameCounters)
{
    FrameDrawStats& stats = device.GetFrameStats();
    // The last argument is a separate triangle count for statisticTriangles, and -1 falls back to
    // the real one: 10 from this call plus 6 from the next give 16, while triangles adds 10 + 4 =
    // 14.
    AddDrawCallStats(stats, 10, 30, 5, -1);
    AddDrawCallStats(stats, 4, 12, 1, 6);
    stats.renderTargetChanges = 3;
    stats.clearTime = 7;
    stats.frameTime = 0.5F;
    stats.screenWidth = 320;
    stats.renderTextureBytes = 4096;
    EXPECT_EQ(stats.drawCalls, 2);
    EXPECT_EQ(stats.triangles, 14);
    EXPECT_EQ(stats.statisticTriangles, 16);
    EXPECT_EQ(stats.vertices, 42);
    EXPECT_EQ(stats.drawTime, 6);

    device.SaveFrameStats();
    EXPECT_EQ(device.GetSavedFrameStats().drawCalls, 2);
    EXPECT_EQ(device.GetSavedFrameStats().frameTime, 0.5F);
    EXPECT_EQ(device.GetSavedFrameStats().screenWidth, 64) << "screen fields are not saved";
    EXPECT_EQ(device.GetSavedFrameStats().renderTextureBytes, 0);

    device.ResetFrameStats();
    EXPECT_EQ(stats.drawCalls, 0);
    EXPECT_EQ(stats.renderTargetChanges, 0);
    EXPECT_EQ(stats.clearTime, 0);
    EXPECT_EQ(stats.frameTime, 0.5F) << "reset leaves the frame time";
    EXPECT_EQ(stats.screenWidth, 320);
    EXPECT_EQ(stats.renderTextureBytes, 4096);

    stats.frameTime = 2.0F;
    stats.screenWidth = 100;
    device.RestoreFrameStats();
    EXPECT_EQ(stats.drawCalls, 2);
    EXPECT_EQ(stats.statisticTriangles, 16);
    EXPECT_EQ(stats.clearTime, 7);
    EXPECT_EQ(stats.frameTime, 0.5F);
    EXPECT_EQ(stats.screenWidth, 100) << "restore leaves the screen fields";
}

TEST_F(GfxDeviceBase, WorldMatrixAndTypeSplitsNormalizationAndMirroring)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix[12] = 3.0F;
    // The value 8 is the mirroring flag and the lower bits hold the normalization, so 8 yields
    // normalization 0 with backfaceMode set, and 6 yields normalization 6 with it clear.
    device.SetWorldMatrixAndType(matrix.m_Data, 8);
    EXPECT_EQ(device.GetWorldMatrix()[12], 3.0F);
    EXPECT_EQ(device.normalization, 0);
    EXPECT_TRUE(device.backfaceMode);
    device.SetWorldMatrixAndType(matrix.m_Data, 6);
    EXPECT_EQ(device.normalization, 6);
    EXPECT_FALSE(device.backfaceMode);
}

TEST_F(GfxDeviceBase, RenderTargetSizesUpToTheCapsMaximumAreSupported)
{
    GetGraphicsCaps().maxRenderTextureSize = 1024;
    EXPECT_TRUE(device.IsRenderTargetSizeSupported(1024, 1024, 0, 0));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(1025, 16, 0, 0));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(16, 1025, 0, 0));
    // As a 32-bit unsigned value -1 is 4294967295, far above 1024, so the upper limit also turns
    // away negative sizes.
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(-1, 16, 0, 0)) << "sizes compare unsigned";
}

TEST_F(GfxDeviceBase, TextureIDsFromSeveralThreadsAreDistinctAndPositive)
{
    const int kThreads = 4;
    const int kPerThread = 5000;
    // Sized before the threads start and indexed by thread, so each thread appends to its own
    // vector without a lock; CreateTextureID is the shared call under test.
    std::vector<std::vector<int>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                ids[t].push_back(device.CreateTextureID());
        });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<int> all;
    for (const std::vector<int>& perThread : ids)
    {
        EXPECT_TRUE(std::is_sorted(perThread.begin(), perThread.end()));
        all.insert(all.end(), perThread.begin(), perThread.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_GT(all.front(), 0);
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    // With duplicates ruled out above, a span of 4 * 5000 = 20000 from lowest to highest can only
    // be a gapless run.
    EXPECT_EQ(all.back() - all.front() + 1, kThreads * kPerThread) << "no ID is skipped";
}

TEST(StateObjectCache, EqualDescriptorsGiveOneObject)
{
    StateObjectCache<BlendStateDesc, DeviceBlendState> cache;
    auto make = [](const BlendStateDesc& desc) {
        std::unique_ptr<DeviceBlendState> state(new DeviceBlendState());
        state->sourceState = desc;
        return state;
    };
    BlendStateDesc constructed;
    BlendStateDesc zeroFilled;
    // Reaches the default values by another route: clears all bytes, any padding included, then
    // sets the three fields that are not zero by default.
    std::memset(static_cast<void*>(&zeroFilled), 0, sizeof(zeroFilled));
    zeroFilled.srcBlend = kBlendOne;
    zeroFilled.srcBlendAlpha = kBlendOne;
    zeroFilled.renderTargetWriteMask = kColorWriteAll;
    DeviceBlendState* first = cache.FindOrCreate(constructed, make);
    EXPECT_EQ(cache.FindOrCreate(BlendStateDesc(), make), first);
    EXPECT_EQ(cache.FindOrCreate(zeroFilled, make), first);
    BlendStateDesc additive;
    additive.dstBlend = kBlendOne;
    EXPECT_NE(cache.FindOrCreate(additive, make), first);
    EXPECT_EQ(cache.Size(), 2u);
}

TEST(GLExtensions, FindMatchesWholeWordsOnly)
{
    struct Case
    {
        const char* list;
        const char* name;
        bool found;
    };
    // A hit inside a longer word must not end the search: in the second row the first match runs
    // on into _extra and the real word follows. A name containing a space is refused even where
    // the list holds that very text.
    const Case cases[] = {
        {"GL_OES_depth24_extra GL_A", "GL_OES_depth24", false},
        {"GL_OES_depth24_extra GL_OES_depth24", "GL_OES_depth24", true},
        {"GL_OES_depth24 GL_B", "GL_OES_depth24", true},
        {"XGL_OES_depth24 GL_B", "GL_OES_depth24", false},
        {"GL_A GL_B", "GL_A GL_B", false},
        {"GL_A GL_B", "", false},
        {"GL_A GL_B", nullptr, false},
        {nullptr, "GL_A", false},
        {"GL_AB GL_A", "GL_A", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindGLExtension(c.list, c.name), c.found) << (c.list ? c.list : "null") << " / " << (c.name ? c.name : "null");
}

TEST(GLDriverInfo, VideoMemoryEstimate)
{
    // The estimate is a sixteenth, rounded down: 247 / 16 = 15.4 gives 15, 1000 / 16 = 62.5 gives
    // 62, and 1 gives 0.
    const int cases[][2] = {{247, 15}, {256, 16}, {512, 32}, {1000, 62}, {128, 8}, {1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(EstimateVideoMemoryMB(c[0]), c[1]) << c[0];
}
}

namespace
{
std::string s_ReloadOrder;

TEST(GraphicsResources, ReloadRunsTexturesThenShadersThenRenderTextures)
{
    GraphicsResourceReloaders& reloaders = GetGraphicsResourceReloaders();
    // A copy, because reloaders refers to the shared table; the end of the test writes it back.
    const GraphicsResourceReloaders saved = reloaders;
    reloaders.reloadAllTextures = [] { s_ReloadOrder += "T"; };
    reloaders.reloadAllShaders = [] { s_ReloadOrder += "S"; };
    reloaders.releaseAllRenderTextures = [] { s_ReloadOrder += "R"; };
    const struct
    {
        // Bit 1 selects the render textures, and 6 the textures and shaders together. The bit
        // values do not set the order: 7 still runs R last.
        uint32_t flags;
        const char* order;
    } cases[] = {{7, "TSR"}, {1, "R"}, {6, "TS"}, {0, ""}};
    for (const auto& c : cases)
    {
        s_ReloadOrder.clear();
        ReloadGraphicsResources(c.flags);
        EXPECT_EQ(s_ReloadOrder, c.order) << c.flags;
    }
    reloaders = saved;
}
}
