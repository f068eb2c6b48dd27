/*
 * Tests a render texture's life: validation on creation, setters while created, binding, release,
 * pixel grabs and memory estimates. Textures start out uncreated from Make, and the fake device
 * records viewports, grabs and byte counts, which the tests compare with exact lists. Errors are
 * read through LogCapture, so a missing or an extra message fails the test too. Binding and the
 * colour space act on shared state, so the order of the calls matters.
 */
#include "Runtime/Graphics/RenderTextures/RenderTextureTestFixture.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Math/ColorSpace.h"
#include "Tests/Support/LogCapture.h"

TEST_F(RenderTextureTest, CreateChecksSizesCubesAndFormats)
{
    // A row with an error expects that one message and no surface; the others expect the final
    // size. Sizes over the limit may shrink by halving both sides: 1024 x 512 under a limit of 256
    // becomes 256 x 128. 4096 x 4 under 16 becomes 16 x 4, so the short side does not fall below
    // 4. 300 x 300 is refused instead of shrunk.
    const struct
    {
        int width, height;
        bool cube;
        int format;
        int maxSize;
        bool renderToCube;
        const char* error;
        int createdWidth, createdHeight;
    } cases[] = {
        {0, 100, false, 0, 2048, true, "RenderTexture.Create failed: width & height must be larger than 0", 0, 0},
        {300, 300, false, 0, 256, true, "RenderTexture.Create failed: requested size is too large.", 0, 0},
        {1024, 512, false, 0, 256, true, nullptr, 256, 128},
        {4096, 4, false, 0, 16, true, nullptr, 16, 4},
        {64, 64, false, 0, 2, true, "RenderTexture.Create failed: maxRenderTextureSize is too small", 0, 0},
        {512, 256, true, 0, 2048, true, "RenderTexture.Create failed: cube maps must be power of two and width must match height", 0, 0},
        {64, 64, true, 0, 2048, false, "RenderTexture.Create failed: cubemap not supported.", 0, 0},
        {64, 64, true, 0, 2048, true, nullptr, 64, 64},
        {64, 64, false, 2, 2048, true, "RenderTexture.Create failed: format unsupported.", 0, 0},
    };
    for (const auto& c : cases)
    {
        // Each row overwrites the limits it depends on, so nothing carries over from the row
        // before; SetUp resets them for the next test.
        GetGraphicsCaps().maxRenderTextureSize = c.maxSize;
        GetGraphicsCaps().hasRenderToCubemap = c.renderToCube;
        RenderTexture* texture = Make(c.width, c.height);
        texture->SetCubemap(c.cube);
        texture->SetColorFormat(c.format);
        LogCapture log;
        const bool created = texture->Create();
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(c.error == nullptr, created) << what;
        if (c.error != nullptr)
        {
            EXPECT_EQ(std::vector<std::string>{c.error}, log.Messages()) << what;
            EXPECT_FALSE(texture->IsCreated()) << what;
            continue;
        }
        EXPECT_EQ(c.createdWidth, texture->GetWidth()) << what;
        EXPECT_EQ(c.createdHeight, texture->GetHeight()) << what;
        // The cast holds because the fixture's fake device made the surface.
        const FakeSurface* color = static_cast<const FakeSurface*>(texture->GetColorSurfaceHandle());
        EXPECT_EQ(texture->GetTextureID(), color->textureID) << what;
        EXPECT_EQ(c.cube ? 1u : 0u, color->flags) << what;
        EXPECT_EQ(EstimateRenderTextureBytes(c.createdWidth, c.createdHeight, 0, 2, c.cube, false), device.GetFrameStats().renderTextureBytes) << what;
        // Releasing inside the loop takes the device's byte count back to 0, so the next row's
        // count covers its own texture alone.
        texture->Release();
        EXPECT_EQ(0, device.GetFrameStats().renderTextureBytes) << what;
    }
}

TEST_F(RenderTextureTest, SettersAreRefusedWhileCreated)
{
    RenderTexture* texture = Make(32, 32);
    ASSERT_TRUE(texture->Create());
    LogCapture log;
    texture->SetWidth(64);
    texture->SetColorFormat(4);
    texture->SetDepthFormat(0);
    texture->SetCubemap(true);
    texture->SetSRGB(true);
    // The messages must come in the order of the calls above, one for each setter.
    EXPECT_EQ((std::vector<std::string>{"Resizing of render texture that is loaded not supported!",
                  "Changing format of render texture that is loaded not supported!", "Setting depth of render texture that is loaded not supported!",
                  "Setting cubemap mode of render texture that is loaded not supported!", "Changing srgb mode of render texture that is loaded not supported!"}),
        log.Messages());
    EXPECT_EQ(32, texture->GetWidth());
    EXPECT_EQ(0, texture->GetColorFormat());
}

TEST_F(RenderTextureTest, BindingTwiceChangesNothingTheSecondTime)
{
    RenderTexture* texture = Make(64, 32);
    // The return value says whether the binding changed something. The first bind also sets a
    // viewport covering the whole 64 x 32 texture; the repeated one returns false and adds no
    // viewport.
    EXPECT_TRUE(RenderTexture::BindAsRenderTarget(texture, -1, 0));
    EXPECT_EQ(texture, GetBoundRenderTexture());
    EXPECT_EQ((std::vector<std::array<int, 4>>{{0, 0, 64, 32}}), device.viewports);
    EXPECT_FALSE(RenderTexture::BindAsRenderTarget(texture, -1, 0));
    EXPECT_EQ(1u, device.viewports.size());

    // The back buffer, already current, still counts as a change.
    EXPECT_TRUE(RenderTexture::BindAsRenderTarget(nullptr, -1, 0));
    EXPECT_EQ(nullptr, GetBoundRenderTexture());
    EXPECT_TRUE(RenderTexture::BindAsRenderTarget(nullptr, -1, 0));
}

TEST_F(RenderTextureTest, ReleasingTheActiveTextureClearsIt)
{
    RenderTexture* texture = Make(16, 16);
    RenderTexture::BindAsRenderTarget(texture, -1, 0);
    LogCapture log;
    // Releasing a bound texture logs an error but still goes through: the binding is cleared, so
    // it does not point at a texture without surfaces.
    texture->Release();
    EXPECT_EQ(std::vector<std::string>{"Releasing render texture that is set to be RenderTexture.active!"}, log.Messages());
    EXPECT_EQ(nullptr, GetBoundRenderTexture());
    EXPECT_FALSE(texture->IsCreated());
}

// The flag is decided when SetSRGB is called: the same request is dropped in gamma space and kept
// in linear space.
TEST_F(RenderTextureTest, SRGBIsStoredOnlyInLinearSpace)
{
    RenderTexture* texture = Make(16, 16);
    SetActiveColorSpace(kGammaColorSpace);
    texture->SetSRGB(true);
    EXPECT_FALSE(texture->GetSRGB());
    SetActiveColorSpace(kLinearColorSpace);
    texture->SetSRGB(true);
    EXPECT_TRUE(texture->GetSRGB());
    // The fixture does not reset the colour space, so the test puts gamma back for those that
    // follow.
    SetActiveColorSpace(kGammaColorSpace);
}

TEST_F(RenderTextureTest, GrabPixelsClipsToTheTexture)
{
    RenderTexture* texture = Make(64, 64);
    // The request spans -10 to 90 across and 0 to 100 down. Cut to the texture, that leaves 0 to
    // 64 both ways. The texture was not created beforehand, so the grab has to create it.
    texture->GrabPixels(-10, 0, 100, 100);
    EXPECT_TRUE(texture->IsCreated());
    EXPECT_EQ((std::vector<std::array<int, 4>>{{0, 0, 64, 64}}), device.grabs);
    EXPECT_EQ(1, device.GetFrameStats().renderTargetChanges);
}

TEST_F(RenderTextureTest, MemoryEstimate)
{
    RenderTexture* texture = Make(256, 256);
    // The estimate is the object itself plus 8 bytes for each pixel, 524288 in all: 4 of colour,
    // as in the next case, and the rest for the default depth format.
    EXPECT_EQ(sizeof(RenderTexture) + 256 * 256 * 8, texture->EstimateMemoryUsage());
    GetGraphicsCaps().hasRenderTextureMipMaps = true;
    // Six faces of 4 x 4 pixels at 4 bytes make 384 bytes, and the mip chain adds a third, 128,
    // for 512.
    EXPECT_EQ(4 * 4 * 4 * 6 + (4 * 4 * 4 * 6) / 3, EstimateRenderTextureBytes(4, 4, 0, 0, true, true));
    GetGraphicsCaps().hasNativeDepthTexture = true;
    // With native depth textures, this pair of formats costs 2 bytes a pixel, 32 in all.
    EXPECT_EQ(4 * 4 * 2, EstimateRenderTextureBytes(4, 4, 1, 1, false, false));
    // Sizes read from a file saturate the estimate rather than wrap it.
    EXPECT_EQ(INT32_MAX, EstimateRenderTextureBytes(100000, 100000, 0, 2, true, false));
}

TEST_F(RenderTextureTest, BindingTheScreenTakesTheViewportFromTheWindow)
{
    // The manager lives on the stack, so its registration is cleared before the test ends.
    RenderManager manager(kMemBaseObject, kCreationModeNormal);
    manager.SetOutputRects(Rectf(8, 4, 120, 90));
    SetManagerByIndex(kManagerRenderManager, &manager);
    RenderTexture* texture = Make(64, 32);
    // A texture is bound first so that going to the screen is a real switch.
    RenderTexture::BindAsRenderTarget(texture, -1, 0);
    RenderTexture::BindAsRenderTarget(nullptr, -1, 0);
    // Flag 1 keeps the viewport as it is.
    RenderTexture::BindAsRenderTarget(texture, -1, 1);
    RenderTexture::BindAsRenderTarget(nullptr, -1, 1);
    SetManagerByIndex(kManagerRenderManager, nullptr);
    // Four binds leave two viewports: the texture's own size and the window's output rectangle.
    // The two binds with flag 1 add none.
    EXPECT_EQ((std::vector<std::array<int, 4>>{{0, 0, 64, 32}, {8, 4, 120, 90}}), device.viewports);
}
