/*
 * Exercises the stack of GUI clip rectangles, first as plain coordinate arithmetic and then
 * against a recording graphics device. A pass opens with Begin, nests Push and Pop, and closes
 * with End; each push rewrites the event's mouse position into the new clip's local coordinates.
 * On a repaint the top entry also sets the device's projection and the matrix through which the
 * clip texture is sampled. The device tests read those two matrices back and map points through
 * them.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>
#include "External/hueform/FastPropertyName.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderRuntime.h"
#include "External/hueform/TexEnv.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GUI/GUIClipStack.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Support/LogCapture.h"
#include "Support/RecordingGfxDevice.h"

namespace
{
NativeGUIEvent EventAt(float x, float y, int type = NativeGUIEvent::kMouseDown)
{
    NativeGUIEvent event;
    event.type = type;
    event.mousePosition = Vector2f(x, y);
    return event;
}

void ExpectPoint(const Vector2f& actual, float x, float y)
{
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
}

// Finds the matrix by its builtin name and reads the value the device currently holds, so call it
// after the push or rectangle change under test.
Matrix4x4f ClipTextureMatrix(const GfxDevice& device)
{
    int index = -1;
    FindBuiltinMatrixParam("_GUIClipTextureMatrix", &index);
    return device.GetBuiltinParamValues().GetMatrixParam(index);
}
}

TEST(GUIClipStack, PushesRewriteTheMouseIntoLocalCoordinatesAndCutToTheParent)
{
    GUIClipStack stack;
    NativeGUIEvent inside = EventAt(100.0F, 50.0F);
    stack.Begin(inside, inside.type);
    stack.Push(inside, inside.type, Rectf(10.0F, 20.0F, 200.0F, 100.0F), Vector2f(0.0F, 0.0F), Vector2f(0.0F, 0.0F), false);
    // The clip's origin is subtracted: 100 - 10 = 90 and 50 - 20 = 30. The pointer lies inside the
    // rectangle, so the GUI stays enabled.
    ExpectPoint(inside.mousePosition, 90.0F, 30.0F);
    EXPECT_TRUE(stack.GetEnabled());
    // Clip and UnclipPoint are inverses while the same entry is on top.
    ExpectPoint(stack.UnclipPoint(stack.Clip(Vector2f(37.0F, 11.0F))), 37.0F, 11.0F);

    NativeGUIEvent outside = EventAt(5.0F, 5.0F);
    stack.Begin(outside, outside.type);
    stack.Push(outside, outside.type, Rectf(10.0F, 20.0F, 200.0F, 100.0F), Vector2f(0.0F, 0.0F), Vector2f(0.0F, 0.0F), false);
    // The position is rewritten even when the pointer misses the clip: 5 - 10 = -5 and 5 - 20 =
    // -15. Only the enabled state tells that it is outside.
    ExpectPoint(outside.mousePosition, -5.0F, -15.0F);
    EXPECT_FALSE(stack.GetEnabled());

    // Cut at the parent's left edge: the scroll offset takes the cut, local points stay put.
    stack.Push(outside, outside.type, Rectf(-30.0F, 0.0F, 50.0F, 10.0F), Vector2f(0.0F, 0.0F), Vector2f(0.0F, 0.0F), false);
    // The child spans -30 to 20 in its parent, which is -20 to 30 on screen. The parent starts at
    // 10, so 10 to 30 remains, 20 wide, and the 30 units cut off go into the scroll offset. The
    // local mouse x is therefore 5 - (10 - 30) = 25, the same as without the cut.
    const GUIClipStack::Entry& cut = stack.GetEntries().back();
    EXPECT_FLOAT_EQ(cut.rect.x, 10.0F);
    EXPECT_FLOAT_EQ(cut.rect.width, 20.0F);
    EXPECT_FLOAT_EQ(cut.scrollOffset.x, -30.0F);
    ExpectPoint(outside.mousePosition, 25.0F, -15.0F);

    // Wholly outside its parent: no size.
    stack.Push(outside, outside.type, Rectf(500.0F, 0.0F, 50.0F, 10.0F), Vector2f(0.0F, 0.0F), Vector2f(0.0F, 0.0F), false);
    // The width stops at zero; a plain intersection of 10..30 with a rectangle starting beyond 500
    // would come out negative.
    EXPECT_FLOAT_EQ(stack.GetEntries().back().rect.width, 0.0F);
}

TEST(GUIClipStack, ScrollWheelDeltasSurvivePushesWhileOtherDeltasAreRewritten)
{
    GUIClipStack stack;
    NativeGUIEvent wheel = EventAt(100.0F, 50.0F, NativeGUIEvent::kScrollWheel);
    wheel.delta = Vector2f(0.0F, 3.0F);
    stack.Begin(wheel, wheel.type);
    stack.Push(wheel, wheel.type, Rectf(10.0F, 20.0F, 200.0F, 100.0F), Vector2f(0.0F, 0.0F), Vector2f(0.0F, 0.0F), false);
    // The pop is part of the check: neither entering nor leaving a clip may touch the wheel's
    // delta, which holds a scroll amount and not a distance between two points.
    stack.Pop(wheel, wheel.type);
    ExpectPoint(wheel.delta, 0.0F, 3.0F);

    Matrix4x4f twice;
    Matrix4x4SetScale(twice, Vector3f(2.0F, 2.0F, 1.0F));
    NativeGUIEvent drag = EventAt(100.0F, 50.0F, NativeGUIEvent::kMouseDrag);
    drag.delta = Vector2f(4.0F, 2.0F);
    // Begin comes first, as the matrix applies to an open stack. With a scale of 2 the delta (4,
    // 2) becomes (2, 1).
    stack.Begin(drag, drag.type);
    stack.SetMatrix(drag, drag.type, twice);
    // A drag is measured in the scaled GUI's units.
    ExpectPoint(drag.delta, 2.0F, 1.0F);
}

// Every misuse logs its own message, and the list at the end checks their order as well as their
// text. The type in the last two messages is the event type passed to End, 7 for the repaint and 0
// for the mouse press.
TEST(GUIClipStack, MisuseIsReportedAndChangesNothing)
{
    LogCapture log;
    GUIClipStack stack;
    NativeGUIEvent event = EventAt(0.0F, 0.0F);
    // Begin has not run yet, so there is no root entry to push onto.
    stack.Push(event, event.type, Rectf(0.0F, 0.0F, 1.0F, 1.0F), Vector2f(0.0F, 0.0F), Vector2f(0.0F, 0.0F), false);
    stack.Begin(event, event.type);
    stack.Pop(event, event.type);
    EXPECT_EQ(stack.GetEntries().size(), 1u) << "the root goes only with End";

    Matrix4x4f flat;
    // A zero scale on Z makes the determinant zero, so the matrix has no inverse to map the mouse
    // position with.
    Matrix4x4SetScale(flat, Vector3f(1.0F, 1.0F, 0.0F));
    stack.SetMatrix(event, event.type, flat);
    EXPECT_EQ(stack.GetMatrix()[0], 1.0F);

    // Two pushes on top of the root make three entries, two more than a balanced End expects.
    for (int i = 0; i < 2; ++i)
        stack.Push(event, event.type, Rectf(0.0F, 0.0F, 10.0F, 10.0F), Vector2f(0.0F, 0.0F), Vector2f(0.0F, 0.0F), false);
    stack.End(NativeGUIEvent::kRepaint);
    EXPECT_EQ(stack.GetEntries().size(), 3u) << "an unbalanced end leaves the stack for the next Begin";
    stack.End(NativeGUIEvent::kUsed);
    EXPECT_EQ(stack.GetEntries().size(), 2u) << "after a used event one entry goes silently";
    // This leaves no entries behind, so the End that follows reports more pops than pushes.
    stack.EndThroughException();
    stack.End(NativeGUIEvent::kMouseDown);

    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
        "GUIClip pushing empty stack not allowed.",
        "Invalid GUIClip stack popping",
        "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?",
        "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced (type:7)",
        "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced (type:0)",
    }));
}

class GUIClipStackOnDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        CreateScreenManager();
        // The tests turn projected coordinates back into pixels with this size, so 960 and 640
        // recur there as literals.
        GetScreenManager().SetScreenSize(960, 640);
    }
    void TearDown() override
    {
        DestroyScreenManager();
        SetGfxDevice(nullptr);
    }

    // The device is constructed from the trace, and members are built in declaration order, so the
    // trace has to stay above it.
    std::vector<std::string> m_Trace;
    RecordingGfxDevice m_Device{m_Trace};
};

// A point in the top clip's local coordinates lands on its screen pixel (y down), and the
// visible rectangle maps onto the clip texture's opaque inside.
TEST_F(GUIClipStackOnDevice, RepaintPointsTheProjectionAndTheClipTextureAtTheTop)
{
    GUIClipStack stack;
    NativeGUIEvent repaint = EventAt(0.0F, 0.0F, NativeGUIEvent::kRepaint);
    stack.Begin(repaint, repaint.type);
    stack.Push(repaint, repaint.type, Rectf(100.0F, 50.0F, 200.0F, 100.0F), Vector2f(-10.0F, 0.0F), Vector2f(0.0F, 0.0F), false);

    // Local (20, 30) should land on pixel (110, 80): x is 100 - 10 + 20 and y is 50 + 30.
    // Projected coordinates run from -1 to 1 with y up, hence the 1 - clip.y for a pixel row
    // counted from the top.
    Vector3f clip;
    ASSERT_TRUE(Matrix4x4TransformPointProjective(m_Device.GetProjectionMatrix(), Vector3f(20.0F, 30.0F, 0.0F), clip));
    EXPECT_NEAR((clip.x + 1.0F) * 0.5F * 960.0F, 100.0F - 10.0F + 20.0F, 1e-3);
    EXPECT_NEAR((1.0F - clip.y) * 0.5F * 640.0F, 50.0F + 30.0F, 1e-3);

    const Matrix4x4f texture = ClipTextureMatrix(m_Device);
    // With a scroll offset of -10 the visible part runs from local x 10 to 210. Its corners map to
    // 1/16 and 15/16, which leaves out the one-texel transparent border of the 16-texel clip
    // texture.
    const Vector3f corner = texture.MultiplyPoint3(Vector3f(10.0F, 0.0F, 0.0F));
    const Vector3f opposite = texture.MultiplyPoint3(Vector3f(210.0F, 100.0F, 0.0F));
    EXPECT_NEAR(corner.x, 0.0625F, 1e-6);
    EXPECT_NEAR(opposite.x, 0.9375F, 1e-6);
    EXPECT_NEAR(opposite.y, 0.9375F, 1e-6);
}

TEST_F(GUIClipStackOnDevice, AnEmptyClipSamplesOnlyTheTransparentBorder)
{
    // A zero width and a negative height cannot be divided by to build a scale. Each point tried
    // maps to (0, 0) instead, the transparent corner texel, so nothing shows.
    SetClipTextureRect(Rectf(40.0F, 20.0F, 0.0F, -5.0F));
    const Matrix4x4f texture = ClipTextureMatrix(m_Device);
    for (const Vector3f& point : {Vector3f(0.0F, 0.0F, 0.0F), Vector3f(40.0F, 20.0F, 0.0F), Vector3f(-300.0F, 900.0F, 0.0F)})
    {
        const Vector3f uv = texture.MultiplyPoint3(point);
        EXPECT_EQ(uv.x, 0.0F);
        EXPECT_EQ(uv.y, 0.0F);
    }
}

TEST_F(GUIClipStackOnDevice, TheClipTextureIsMadeOnceAndReadThroughTheClipMatrix)
{
    InitShaderRuntime();
    // Counting first keeps textures made elsewhere from upsetting the check: two initialisations
    // may add just one to this number.
    const int before = FindAllDerivedObjectPointers(kClassIDTexture2D, nullptr, false);
    InitializeClipTexture();
    InitializeClipTexture();
    std::vector<Object*> textures;
    FindAllDerivedObjectPointers(kClassIDTexture2D, &textures, false);
    ASSERT_EQ(int(textures.size()), before + 1);
    Texture2D& texture = static_cast<Texture2D&>(*textures.back());
    EXPECT_EQ(texture.GetSettings().m_FilterMode, 0);
    EXPECT_EQ(texture.GetSettings().m_WrapMode, 1);
    const uint8_t* texels = texture.GetRawImageData();
    // One alpha byte per texel, row after row, so (15, 7) is byte 7 * 16 + 15 = 127. Column and
    // row 0 and 15 are transparent and the inside is opaque.
    for (auto [x, y, alpha] : std::vector<std::tuple<int, int, int>>{{0, 0, 0}, {15, 7, 0}, {7, 15, 0}, {1, 1, 255}, {14, 14, 255}, {8, 3, 255}})
        EXPECT_EQ(texels[y * 16 + x], alpha) << x << ", " << y;

    // The texture is published as a global shader property, and its entry names the clip matrix as
    // the one that transforms its coordinates.
    const TexEnv* env = Hueform::GetGlobalProperties()->GetTexEnvForDimension(FastPropertyName("_GUIClipTexture"), kTexDimAny);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->GetMatrixProperty(), FastPropertyName("_GUIClipTextureMatrix").index);
    CleanupShaderRuntime();
}
