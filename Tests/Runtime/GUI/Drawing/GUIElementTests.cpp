/*
 * Tests screen elements that show a texture: where they lie, what they hit, and how a GUI layer
 * collects, orders, filters and draws them. Elements come from the fixture's MakeElement and wait
 * in a queue until a layer pass takes them up, so tests call layer->Render() and then read the
 * draws recorded by the device. Most drawing tests tell elements apart by their left edge, which
 * is the viewport x times 480 when the inset starts at zero. Recorded draws pile up over passes,
 * so a test that renders again for a new comparison clears them first.
 */
#include "GUIElementsTest.h"

TEST_F(GUIElements, ScreenRectanglesFollowTheViewportAndThePixelInset)
{
    // With no scale the inset alone gives the size, measured from the element's pixel: 0.5 * 480 -
    // 32 = 208 and 0.5 * 320 - 32 = 128. Doubling the viewport moves the point to 480, 320 but
    // leaves the size at 64.
    GUITexture* square = MakeElement(Vector3f(0.5F, 0.5F, 0.0F), kNoScale, Rectf(-32.0F, -32.0F, 64.0F, 64.0F));
    // The position is the centre of the scaled part, so scale 1 at 0.5 spans the viewport exactly:
    // 240 - 480 / 2 = 0.
    GUITexture* full = MakeElement(Vector3f(0.5F, 0.5F, 0.0F), Vector3f(1.0F, 1.0F, 1.0F), Rectf());
    const struct
    {
        Rectf camera;
        Rectf square;
    } cases[] = {
        {Rectf(0.0F, 0.0F, 480.0F, 320.0F), Rectf(208.0F, 128.0F, 64.0F, 64.0F)},
        {Rectf(0.0F, 0.0F, 960.0F, 640.0F), Rectf(448.0F, 288.0F, 64.0F, 64.0F)},
        // The camera's own offset is not added: rectangles are relative to its viewport.
        {Rectf(100.0F, 50.0F, 480.0F, 320.0F), Rectf(208.0F, 128.0F, 64.0F, 64.0F)},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(square->GetScreenRect(c.camera), c.square) << c.camera.width;
        EXPECT_EQ(full->GetScreenRect(c.camera), Rectf(0.0F, 0.0F, c.camera.width, c.camera.height)) << c.camera.width;
    }
}

TEST_F(GUIElements, HitTestsIncludeTheLeftAndBottomEdgesOnly)
{
    // The rectangle covers 208 to 272 across and 128 to 192 up. Its far edges are outside, so of
    // two elements that touch, only one is hit at the shared edge.
    GUITexture* square = MakeElement(Vector3f(0.5F, 0.5F, 0.0F), kNoScale, Rectf(-32.0F, -32.0F, 64.0F, 64.0F));
    const Rectf window(0.0F, 0.0F, 480.0F, 320.0F);
    const struct
    {
        Vector2f point;
        bool hit;
    } cases[] = {
        {Vector2f(208.0F, 128.0F), true}, {Vector2f(240.0F, 160.0F), true}, {Vector2f(271.9F, 191.9F), true},
        {Vector2f(272.0F, 160.0F), false}, {Vector2f(240.0F, 192.0F), false}, {Vector2f(207.9F, 160.0F), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(square->HitTest(c.point, window), c.hit) << c.point.x << ", " << c.point.y;
}

TEST_F(GUIElements, TheLayerDrawsEachElementAsSixteenVerticesInItsViewport)
{
    GUITexture* element = MakeElement(Vector3f(0.5F, 0.5F, 0.0F), kNoScale, Rectf(-50.0F, -20.0F, 100.0F, 40.0F));
    // Left, right, top, bottom. The element spans x 190 to 290 and y 140 to 180, so the inner
    // lines fall at 194, 286, 146 and 178. The texture is 16 x 16, which puts the bottom border at
    // 6 / 16 and the top one at 1 - 2 / 16.
    element->SetBorders(4, 4, 2, 6);
    element->SetColor(ColorRGBAf(1.0F, 0.5F, 0.0F, 1.0F));
    Matrix4x4f projection;
    Matrix4x4SetIdentity(projection);
    // A marker no pass would produce by itself in this window, so finding it again afterwards
    // shows that the projection was put back.
    projection.m_Data[0] = 3.0F;
    GetGfxDevice().SetProjectionMatrix(projection);
    layer->Render();
    ASSERT_EQ(device.draws.size(), 1U);
    const GUIDraw& draw = device.draws[0];
    // y up: the bottom border first.
    ASSERT_NO_FATAL_FAILURE(ExpectBorderedGrid(draw, {190.0F, 194.0F, 286.0F, 290.0F}, {140.0F, 146.0F, 178.0F, 180.0F}, {0.0F, 0.25F, 0.75F, 1.0F},
        {0.0F, 6.0F / 16.0F, 1.0F - 2.0F / 16.0F, 1.0F}));
    // Half intensity is 127.5 of 255 and rounds up to 128.
    for (const GUIQuadVertex& v : draw.vertices)
        EXPECT_EQ(v.color, ColorRGBA32(255, 128, 0, 255));
    EXPECT_EQ(element->GetPropertySheet()->GetTexEnv(FastPropertyName("_MainTex"))->GetTextureID(), texture->GetTextureID());
    // The layer leaves the device's matrices as it found them.
    EXPECT_EQ(GetGfxDevice().GetProjectionMatrix().m_Data[0], 3.0F);
}

TEST_F(GUIElements, HigherLocalZDrawsLaterWhateverTheInstanceIDs)
{
    // The element created first has the higher z, so creation order and depth order disagree and
    // only sorting by depth gives 96 before 48.
    MakeElement(Vector3f(0.1F, 0.5F, 1.0F), kNoScale, Rectf(0.0F, 0.0F, 8.0F, 8.0F));
    MakeElement(Vector3f(0.2F, 0.5F, 0.0F), kNoScale, Rectf(0.0F, 0.0F, 8.0F, 8.0F));
    layer->Render();
    EXPECT_EQ(DrawnLeftEdges(), (std::vector<float>{96.0F, 48.0F}));
}

// A pass starts from the last pass's order, so depths changed since must still reorder it.
TEST_F(GUIElements, DepthsChangedBetweenPassesReorderTheNextPass)
{
    GUITexture* a = MakeElement(Vector3f(0.1F, 0.5F, 0.0F), kNoScale, Rectf(0.0F, 0.0F, 8.0F, 8.0F));
    GUITexture* b = MakeElement(Vector3f(0.2F, 0.5F, 1.0F), kNoScale, Rectf(0.0F, 0.0F, 8.0F, 8.0F));
    layer->Render();
    EXPECT_EQ(DrawnLeftEdges(), (std::vector<float>{48.0F, 96.0F}));
    // Clears the record first, because otherwise the left edges of earlier passes would come along
    // with the new ones.
    const auto renderAgain = [this] {
        device.draws.clear();
        layer->Render();
        return DrawnLeftEdges();
    };
    // Moves a from depth 0 to 2, past b at 1. Nothing is re-registered, so the pass itself has to
    // read the new depth.
    a->GetGameObject().QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.1F, 0.5F, 2.0F));
    EXPECT_EQ(renderAgain(), (std::vector<float>{96.0F, 48.0F})) << "a moved in front";
    EXPECT_EQ(renderAgain(), (std::vector<float>{96.0F, 48.0F})) << "and stays there";
    // Depth 1.5 lies between b at 1 and a at 2, and its left edge is 0.3 * 480 = 144.
    MakeElement(Vector3f(0.3F, 0.5F, 1.5F), kNoScale, Rectf(0.0F, 0.0F, 8.0F, 8.0F));
    EXPECT_EQ(renderAgain(), (std::vector<float>{96.0F, 144.0F, 48.0F})) << "a new element between them";
    // b is disabled and then given the greatest depth, 3. If it were still enrolled it would
    // appear last, at 96.
    b->SetEnabled(false);
    b->GetGameObject().QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.2F, 0.5F, 3.0F));
    EXPECT_EQ(renderAgain(), (std::vector<float>{144.0F, 48.0F})) << "b left";
}

TEST_F(GUIElements, TheCameraCullingMaskFiltersElementsByLayer)
{
    GUITexture* hidden = MakeElement(Vector3f(0.1F, 0.5F, 0.0F), kNoScale, Rectf(0.0F, 0.0F, 8.0F, 8.0F));
    MakeElement(Vector3f(0.2F, 0.5F, 0.0F), kNoScale, Rectf(0.0F, 0.0F, 8.0F, 8.0F));
    // The layer is changed after the element became active, so the mask must be tested against the
    // object's layer at the time of the pass.
    hidden->GetGameObject().SetLayer(5);
    camera->SetCullingMask(~(1U << 5));
    layer->Render();
    EXPECT_EQ(DrawnLeftEdges(), (std::vector<float>{96.0F}));

    // A second camera whose mask admits layer 5 draws it.
    Corvid::GameObject& other = MakeGameObject("Other camera");
    AddComponent<Camera>(other)->SetCullingMask(1U << 5);
    // The second layer enrols nothing itself: it draws from the same registered elements, and only
    // its own camera's mask decides which.
    GUILayer* otherLayer = AddComponent<GUILayer>(other);
    device.draws.clear();
    otherLayer->Render();
    EXPECT_EQ(DrawnLeftEdges(), (std::vector<float>{48.0F}));
}

TEST_F(GUIElements, EnrolmentWaitsForALayerPassAndKeepsOnlyTheLatestRequest)
{
    // Enabled then disabled before a pass: not drawn.
    GUITexture* gone = MakeElement(Vector3f(0.1F, 0.5F, 0.0F), kNoScale, Rectf(0.0F, 0.0F, 8.0F, 8.0F));
    gone->SetEnabled(false);
    // Disabled then enabled: drawn.
    GUITexture* back = MakeElement(Vector3f(0.2F, 0.5F, 0.0F), kNoScale, Rectf(0.0F, 0.0F, 8.0F, 8.0F));
    // The element is active by now, but its request is still queued; only a pass or
    // ApplyPendingRequests registers it.
    EXPECT_FALSE(GUILayer::IsRegistered(back->GetInstanceID()));
    for (int i = 0; i < 100; ++i)
    {
        // Ends enabled, so the last request is the one to enrol. A queue that kept each flip would
        // hold 200 more entries.
        back->SetEnabled(false);
        back->SetEnabled(true);
    }
    // Without a layer pass the queue holds one request per element whose state changes,
    // however often they flip; elements enabled and gone again, as destroyed ones are,
    // leave nothing behind.
    for (int i = 0; i < 50; ++i)
        MakeElement(Vector3f(0.3F, 0.5F, 0.0F), kNoScale, Rectf(0.0F, 0.0F, 8.0F, 8.0F))->SetEnabled(false);
    EXPECT_EQ(GUILayer::GetPendingRequestCount(), 1U);
    layer->Render();
    EXPECT_EQ(DrawnLeftEdges(), (std::vector<float>{96.0F}));
    EXPECT_TRUE(GUILayer::IsRegistered(back->GetInstanceID()));
    EXPECT_FALSE(GUILayer::IsRegistered(gone->GetInstanceID()));
    EXPECT_EQ(GUILayer::GetPendingRequestCount(), 0U);
}

TEST_F(GUIElements, TheCameraRenderStepReachesTheLayer)
{
    MakeElement(Vector3f(0.5F, 0.5F, 0.0F), kNoScale, Rectf(0.0F, 0.0F, 8.0F, 8.0F));
    // The camera reaches the layer through a function pointer, which must be set before the call
    // below can go through it.
    ASSERT_NE(GetCameraRenderHooks().renderGUILayer, nullptr);
    GetCameraRenderHooks().renderGUILayer(*camera, *layer);
    EXPECT_EQ(device.draws.size(), 1U);
}

TEST_F(GUIElements, NothingIsDrawnWithoutATextureOrAChunk)
{
    GUITexture* element = MakeElement(Vector3f(0.5F, 0.5F, 0.0F), kNoScale, Rectf(0.0F, 0.0F, 8.0F, 8.0F));
    // The first pass has a texture but gets no vertex chunk. The refusal is lifted before the
    // second, so there only the missing texture can account for the empty record.
    device.chunks.refuse = true;
    layer->Render();
    device.chunks.refuse = false;
    element->SetTexture(nullptr);
    layer->Render();
    EXPECT_TRUE(device.draws.empty());
}

// Elements of one pass that name different textures each draw their own: its sheet and the
// border coordinates from its size, also after one whose texture is gone.
TEST_F(GUIElements, EachElementOfAPassDrawsItsOwnTexture)
{
    Texture2D* wide = MakeTestTexture(32, 8);
    struct Case
    {
        Texture2D* image;
        float borderU;
        float borderV;
        GUITexture* element;
    };
    // The same 4 pixel border gives different coordinates: 4 / 16 = 0.25 on the square image, and
    // 4 / 32 = 0.125 by 4 / 8 = 0.5 on the wide one. Going back to an image used earlier catches
    // values left over from the element before.
    Case cases[] = {{texture, 4.0F / 16.0F, 4.0F / 16.0F, nullptr}, {wide, 4.0F / 32.0F, 4.0F / 8.0F, nullptr}, {nullptr, 0.0F, 0.0F, nullptr},
        {wide, 4.0F / 32.0F, 4.0F / 8.0F, nullptr}, {texture, 4.0F / 16.0F, 4.0F / 16.0F, nullptr}};
    float z = 0.0F;
    for (Case& entry : cases)
    {
        // Rising z fixes the draw order to the order of the table. The elements share one
        // rectangle, so they differ only in texture and coordinates.
        entry.element = MakeElement(Vector3f(0.5F, 0.5F, z++), kNoScale, Rectf(0.0F, 0.0F, 20.0F, 20.0F));
        entry.element->SetBorders(4, 4, 4, 4);
        entry.element->SetTexture(entry.image);
    }
    layer->Render();
    ASSERT_EQ(device.draws.size(), 4U);
    // Counts draws and not entries: the element without a texture records none, so after it the
    // two indices differ by one.
    size_t drawn = 0;
    for (const Case& entry : cases)
    {
        if (entry.image == nullptr)
            continue;
        SCOPED_TRACE(drawn);
        const GUIDraw& draw = device.draws[drawn++];
        EXPECT_EQ(entry.element->GetPropertySheet()->GetTexEnv(FastPropertyName("_MainTex"))->GetTextureID(), entry.image->GetTextureID());
        ASSERT_NO_FATAL_FAILURE(ExpectBorderedGrid(draw, {240.0F, 244.0F, 256.0F, 260.0F}, {160.0F, 164.0F, 176.0F, 180.0F},
            {0.0F, entry.borderU, 1.0F - entry.borderU, 1.0F}, {0.0F, entry.borderV, 1.0F - entry.borderV, 1.0F}));
    }
}
