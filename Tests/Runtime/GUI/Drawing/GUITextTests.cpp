/*
 * Tests screen texts: the rectangle they report, the points they hit, the draws a layer pass makes
 * of them, and the font and material they fall back to. The fixture builds on the element scene,
 * so texts and textures can share one pass. Measuring and drawing are compared against each other,
 * since a text must be hit where it is seen. The default font and material are looked up once for
 * the class and the outcome is kept, failures included, so the fixture clears it before and after
 * each test.
 */
#include "GUIElementsTest.h"
#include <algorithm>
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Filters/Misc/TextQuadLayout.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// GUI texts in the test font ("ab" is 15 x 16 font units) with a material of their own.
class GUITexts : public GUIElements
{
protected:
    void SetUp() override
    {
        GUIElements::SetUp();
        // Drops a default font, or a failed search for one, that an earlier test may have left;
        // otherwise the lookup and its log message would not happen again.
        GUIText::CleanupClass();
        font = MakeFont("text font");
        font->m_DefaultMaterial = NewTextMaterial();
    }
    void TearDown() override
    {
        // Runs before the base fixture takes the scene down, so the class does not go on holding a
        // font or material from this test.
        GUIText::CleanupClass();
        GUIElements::TearDown();
    }

    Corvid::Material* NewTextMaterial()
    {
        return Corvid::Material::NewForShader(GetBuiltinResource<Shader>("Internal-GUITextureClipText.shader"), 0);
    }
    // Sets no material, so these texts draw with the font's default one unless a test assigns
    // another.
    GUIText* MakeText(const char* text, Vector3f position, int16_t anchor)
    {
        Corvid::GameObject& gameObject = MakeGameObject("Text");
        gameObject.QueryComponent<Transform>()->SetLocalPosition(position);
        GUIText* element = AddComponent<GUIText>(gameObject);
        element->SetText(text);
        element->SetFont(font);
        element->SetAnchor(anchor);
        gameObject.MakeActive();
        return element;
    }
    // Meant only for draws made by a text. The device records vertices as GUIQuadVertex, so a
    // text's positions have to be read through its own layout.
    static const TextVertex* TextVertices(const GUIDraw& draw) { return reinterpret_cast<const TextVertex*>(draw.vertices.data()); }

    Font* font = nullptr;
};

// In the 480 x 320 window this is the pixel 240, 160, from which the expected values below are
// worked out.
const Vector3f kCentre(0.5F, 0.5F, 0.0F);
const Rectf kWindow(0.0F, 0.0F, 480.0F, 320.0F);

void ExpectRectNear(const Rectf& expected, const Rectf& actual)
{
    // For scaled texts, whose sizes come from factors such as 0.005 that a float cannot hold
    // exactly.
    EXPECT_NEAR(actual.x, expected.x, 1e-3F);
    EXPECT_NEAR(actual.y, expected.y, 1e-3F);
    EXPECT_NEAR(actual.width, expected.width, 1e-3F);
    EXPECT_NEAR(actual.height, expected.height, 1e-3F);
}
}

TEST_F(GUITexts, TheAnchorPlacesTheBlockAgainstTheElementsPixel)
{
    const struct
    {
        int16_t anchor;
        Rectf rect;
    } cases[] = {
        {4, Rectf(232.5F, 152.0F, 15.0F, 16.0F)},
        // Top left at the point (y grows upward), then bottom right.
        {0, Rectf(240.0F, 144.0F, 15.0F, 16.0F)},
        {8, Rectf(225.0F, 160.0F, 15.0F, 16.0F)},
        {42, Rectf(240.0F, 144.0F, 15.0F, 16.0F)},
    };
    for (const auto& c : cases)
    {
        // Anchors run row by row from top left at 0 to bottom right at 8. The block is 15 x 16, so
        // the centre anchor 4 gives 240 - 7.5 = 232.5 and 160 - 8 = 152. The unknown value 42 acts
        // like 0.
        GUIText* text = MakeText("ab", kCentre, c.anchor);
        EXPECT_EQ(text->GetScreenRect(kWindow), c.rect) << c.anchor;
    }
}

TEST_F(GUITexts, PixelOffsetsSnapTheDrawnTextToWholePixels)
{
    GUIText* text = MakeText("ab", kCentre, 4);
    const struct
    {
        float offset;
        float x;
    } cases[] = {{0.0F, 240.0F}, {0.4F, 240.0F}, {0.6F, 241.0F}, {-0.6F, 239.0F}};
    for (const auto& c : cases)
    {
        text->SetPixelOffset(Vector2f(c.offset, 0.0F));
        device.draws.clear();
        layer->Render();
        ASSERT_EQ(device.draws.size(), 1U) << c.offset;
        // Entries 12 and 13 of the view hold its translation, which is where the text's origin
        // lands: 240.4 snaps to 240, 240.6 to 241 and 239.4 to 239.
        EXPECT_EQ(device.draws[0].view.m_Data[12], c.x) << c.offset;
        EXPECT_EQ(device.draws[0].view.m_Data[13], 160.0F) << c.offset;
        // Measured where it is drawn.
        EXPECT_EQ(text->GetScreenRect(kWindow).x, c.x - 7.5F) << c.offset;
    }
}

TEST_F(GUITexts, ACameraWithAPartialViewportHitsTheTextWhereItIsDrawn)
{
    GUIText* text = MakeText("ab", kCentre, 4);
    // The centre of this viewport is 120, 80. The point 240, 160 would hit only if the text were
    // still placed by the whole window.
    const Rectf quarter(0.0F, 0.0F, 240.0F, 160.0F);
    EXPECT_TRUE(text->HitTest(Vector2f(120.0F, 80.0F), quarter));
    EXPECT_FALSE(text->HitTest(Vector2f(240.0F, 160.0F), quarter));
    // Scaled text takes another path to its rectangle, so the same two points are tried again.
    text->SetPixelCorrect(false);
    EXPECT_TRUE(text->HitTest(Vector2f(120.0F, 80.0F), quarter));
    EXPECT_FALSE(text->HitTest(Vector2f(240.0F, 160.0F), quarter));
}

TEST_F(GUITexts, TheLayerDrawsOneQuadPerCharacterAndRestoresTheMatrices)
{
    MakeText("a b", kCentre, 4);
    Matrix4x4f projection;
    Matrix4x4SetIdentity(projection);
    projection.m_Data[0] = 3.0F;
    GetGfxDevice().SetProjectionMatrix(projection);
    layer->Render();
    ASSERT_EQ(device.draws.size(), 1U);
    EXPECT_EQ(device.chunks.mask, uint32_t(kChannelMaskVertex | kChannelMaskTexCoord0));
    // The space takes vertices but no triangles.
    EXPECT_EQ(device.draws[0].vertices.size(), 12U);
    // Two visible characters at two triangles each, although all three characters take four
    // vertices: 12 in total.
    EXPECT_EQ(device.draws[0].triangles, 4);
    EXPECT_EQ(GetGfxDevice().GetProjectionMatrix().m_Data[0], 3.0F);

    device.chunks.refuse = true;
    device.draws.clear();
    layer->Render();
    EXPECT_TRUE(device.draws.empty());
}

// The pass sets one pixel-space projection for all its elements; a text between two
// textures sets its own view and must leave the pass's behind it.
TEST_F(GUITexts, ATextBetweenTwoTexturesLeavesThePixelSpaceViewToTheNext)
{
    MakeElement(Vector3f(0.1F, 0.5F, 0.0F), kNoScale, Rectf(0.0F, 0.0F, 8.0F, 8.0F));
    MakeText("ab", Vector3f(0.5F, 0.5F, 1.0F), 4);
    MakeElement(Vector3f(0.2F, 0.5F, 2.0F), kNoScale, Rectf(0.0F, 0.0F, 8.0F, 8.0F));
    Matrix4x4f view;
    Matrix4x4SetIdentity(view);
    // Marks the camera's view with a translation that neither the identity nor the text's own view
    // has, so each of the three can be told apart below.
    view.m_Data[12] = 7.0F;
    GetGfxDevice().SetViewMatrix(view.m_Data);
    layer->Render();
    ASSERT_EQ(device.draws.size(), 3U);
    // The draw before the text shows that the pass sets an identity view, and the one after it
    // that the text put that view back.
    for (size_t i : {size_t(0), size_t(2)})
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(device.draws[i].view.m_Data[k], Matrix4x4f::identity.m_Data[k]) << "texture draw " << i << ", entry " << k;
    EXPECT_EQ(device.draws[1].view.m_Data[12], 240.0F) << "the text's own view";
    EXPECT_EQ(GetGfxDevice().GetViewMatrix().m_Data[12], 7.0F) << "the camera's view put back";
}

TEST_F(GUITexts, ScaledTextTakesAFiftiethOfATenthOfTheViewportPerFontUnit)
{
    GUIText* text = MakeText("ab", kCentre, 4);
    text->SetPixelCorrect(false);
    text->SetPixelOffset(Vector2f(48.0F, 0.0F));
    // One font unit is 0.005 of the viewport: 15 * 0.005 * 480 = 36 wide and 16 * 0.005 * 320 =
    // 25.6 high. Centred on 240, 160 that starts at 222 and 147.2, and the offset still counts in
    // pixels.
    ExpectRectNear(Rectf(222.0F + 48.0F, 147.2F, 36.0F, 25.6F), text->GetScreenRect(kWindow));
    layer->Render();
    ASSERT_EQ(device.draws.size(), 1U);
    const GUIDraw& draw = device.draws[0];
    EXPECT_FLOAT_EQ(draw.view.m_Data[0], 0.05F);
    // The view works in viewport fractions here, so the 48 pixel offset becomes 48 / 480 = 0.1 on
    // top of 0.5.
    EXPECT_FLOAT_EQ(draw.view.m_Data[12], 0.6F);
    const TextVertex* vertices = TextVertices(draw);
    float left = vertices[0].position.x, right = left;
    for (size_t i = 0; i < draw.vertices.size(); ++i)
    {
        left = std::min(left, vertices[i].position.x);
        right = std::max(right, vertices[i].position.x);
    }
    // 'a' starts at the pen and 'b' ends 6 units after its pen: 13 font units wide.
    EXPECT_NEAR((right - left) * draw.view.m_Data[0], 13.0F * 0.005F, 1e-6F);
}

TEST_F(GUITexts, EmptyTextHasNoRectangleAndDrawsNothing)
{
    GUIText* text = MakeText("", kCentre, 4);
    EXPECT_EQ(text->GetScreenRect(kWindow), Rectf(0.0F, 0.0F, 0.0F, 0.0F));
    // The point is the corner of the empty rectangle itself; with no width or height, not even
    // that is inside.
    EXPECT_FALSE(text->HitTest(Vector2f(0.0F, 0.0F), kWindow));
    layer->Render();
    EXPECT_TRUE(device.draws.empty());
}

TEST_F(GUITexts, SizeOverridesOnAFontThatIsNotDynamicAreReportedOnceAndCleared)
{
    GUIText* text = MakeText("ab", kCentre, 4);
    text->SetFontOverrides(20, 1);
    LogCapture log;
    // Measuring already reports the overrides and sets them to 0, so the layer pass after it finds
    // nothing to report and draws the text as usual.
    text->GetScreenRect(kWindow);
    layer->Render();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Font size and style overrides are only supported for dynamic fonts."});
    EXPECT_EQ(text->GetFontSize(), 0);
    EXPECT_EQ(text->GetFontStyle(), 0);
    EXPECT_EQ(device.draws.size(), 1U);
}

TEST_F(GUITexts, AMissingMaterialTakesTheTextFontsOwnBeforeTheBuiltInFonts)
{
    // Must exist before the first text without a font is measured or drawn, because the outcome of
    // that search is kept.
    Font* builtin = MakeFont("Arial.ttf", 16.0F, true);
    builtin->m_DefaultMaterial = NewTextMaterial();
    GUIText* text = MakeText("ab", kCentre, 4);
    Corvid::Material* own = NewTextMaterial();
    const struct
    {
        Font* font;
        Corvid::Material* material;
        Font* drawnFont;
        Corvid::Material* drawnMaterial;
    } cases[] = {
        {font, nullptr, font, font->m_DefaultMaterial.Resolve()},
        {font, own, font, own},
        {nullptr, nullptr, builtin, builtin->m_DefaultMaterial.Resolve()},
        {nullptr, own, builtin, own},
    };
    // Font and material fall back separately: a text with its own material keeps it even when the
    // font has to be the built-in one.
    for (const auto& c : cases)
    {
        text->SetFont(c.font);
        text->SetMaterial(c.material);
        Font* drawnFont = nullptr;
        Corvid::Material* drawnMaterial = nullptr;
        EXPECT_TRUE(text->GetFontAndMaterial(drawnFont, drawnMaterial));
        EXPECT_EQ(drawnFont, c.drawnFont);
        EXPECT_EQ(drawnMaterial, c.drawnMaterial);
    }
}

TEST_F(GUITexts, AMissingBuiltInFontOrItsMaterialIsLoggedOnceAndNothingIsMeasured)
{
    GUIText* text = MakeText("ab", kCentre, 4);
    text->SetFont(nullptr);
    {
        // Two measurements and one pass all need the font, yet only the first searches for it. The
        // capture ends with this block, so its entries do not mix with those of the second half.
        LogCapture log;
        EXPECT_EQ(text->GetScreenRect(kWindow), Rectf(0.0F, 0.0F, 0.0F, 0.0F));
        layer->Render();
        EXPECT_TRUE(device.draws.empty());
        text->GetScreenRect(kWindow);
        // The resource manager's own report of the missing resource, once, then ours.
        const std::vector<LoggedEntry> entries = log.Entries();
        ASSERT_EQ(entries.size(), 2U);
        EXPECT_EQ(entries[1].message, "Couldn't load default font!");
        EXPECT_EQ(entries[1].mode, 4);
    }
    // The font now exists but has no default material. Without the cleanup after it the earlier
    // failure would still stand, and the search would never get as far as the material.
    MakeFont("Arial.ttf", 16.0F, true);
    GUIText::CleanupClass();
    LogCapture log;
    EXPECT_EQ(text->GetScreenRect(kWindow), Rectf(0.0F, 0.0F, 0.0F, 0.0F));
    text->GetScreenRect(kWindow);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Couldn't load default font material!"});
}
