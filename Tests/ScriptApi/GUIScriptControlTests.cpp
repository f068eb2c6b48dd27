/*
 * Drives managed GUI code through the Mono embedding API and checks what arrives on the native
 * side. One test reads a style's native record after property setters run; the other two put a
 * recording device in place of the current graphics device, invoke static probe methods and
 * inspect the vertices of the captured draws. Textures are created natively and handed to managed
 * code as scripting objects. Each drawing test clears the device's draws before a case and puts
 * the former device back at the end.
 */
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GUI/NativeGUIStyle.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Tests/Runtime/GUI/Drawing/GUIDrawingDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
    // Gives null when the getter is absent, when it raises and when it really returns null, so
    // callers can't tell these apart. The lookup asks for zero parameters, which selects the plain
    // property getter.
    MonoObject* CallGetter(MonoObject* self, const char* name)
    {
        MonoMethod* method = mono_class_get_method_from_name(mono_object_get_class(self), name, 0);
        MonoObject* exception = nullptr;
        MonoObject* result = method != nullptr ? mono_runtime_invoke(method, self, nullptr, &exception) : nullptr;
        return exception == nullptr ? result : nullptr;
    }

    void CallSetter(MonoObject* self, const char* name, MonoObject* value)
    {
        MonoMethod* method = mono_class_get_method_from_name(mono_object_get_class(self), name, 1);
        // A fatal assertion leaves only this helper, so the calling test carries on after a
        // missing setter, with the failure recorded.
        ASSERT_NE(method, nullptr) << name;
        // Mono takes a reference-type argument as the object pointer itself, so this helper suits
        // properties of reference type; a null value passes a managed null.
        void* arguments[] = { value };
        MonoObject* exception = nullptr;
        mono_runtime_invoke(method, self, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << name;
    }

    // The caller owns the texture and has to destroy it with DestroyObjectNow.
    Texture2D* MakeTexture(int width, int height)
    {
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfClass(kClassIDTexture2D, kInstanceIDNone, kMemTexture, kCreationModeNormal));
        texture->ResetToDefaults();
        texture->InitTexture(width, height, 4, 0, 1);
        texture->WakeUp(kWakeUpCreatedByCode);
        return texture;
    }

    // Left, top, right and bottom of the vertices' positions, then of their texture coordinates.
    struct QuadBounds
    {
        float x0, y0, x1, y1, u0, v0, u1, v1;
    };

    QuadBounds BoundsOf(const std::vector<GUIQuadVertex>& vertices)
    {
        // The box starts inside out, so the first vertex replaces all eight bounds. With no
        // vertices it stays inverted, which is why callers check the vertex count first.
        QuadBounds b{1e9F, 1e9F, -1e9F, -1e9F, 1e9F, 1e9F, -1e9F, -1e9F};
        for (const GUIQuadVertex& v : vertices)
        {
            b.x0 = std::min(b.x0, v.position.x); b.x1 = std::max(b.x1, v.position.x);
            b.y0 = std::min(b.y0, v.position.y); b.y1 = std::max(b.y1, v.position.y);
            b.u0 = std::min(b.u0, v.uv.x); b.u1 = std::max(b.u1, v.uv.x);
            b.v0 = std::min(b.v0, v.uv.y); b.v1 = std::max(b.v1, v.uv.y);
        }
        return b;
    }
}

// A look's background set through its setter alone reaches the style's native record,
// as does clearing it again; looks not set keep none.
TEST(GUIScriptControls, ALooksBackgroundSetterReappliesItsStyle)
{
    MonoClass* styleClass = GetMonoManager().FindClassInLoadedModules("GUIStyle", "CorvidEngine");
    ASSERT_NE(styleClass, nullptr);
    MonoObject* style = mono_object_new(mono_domain_get(), styleClass);
    mono_runtime_object_init(style);
    Texture2D* texture = MakeTexture(4, 4);

    // The style's first field holds the pointer to its native record. The reference is taken once,
    // so the checks below see a setter's effect only if it writes into this same record.
    const NativeGUIStyle& native = *FirstFieldOf<NativeGUIStyle*>(style);
    // Only the look's own setter is called, with nothing invoked on the style afterwards, so the
    // look itself has to pass the change on. One plain and one "on" look are covered.
    CallSetter(CallGetter(style, "get_normal"), "set_background", ObjectToScriptingObject(texture));
    CallSetter(CallGetter(style, "get_onActive"), "set_background", ObjectToScriptingObject(texture));
    EXPECT_EQ(native.normal.background.GetInstanceID(), texture->GetInstanceID());
    EXPECT_EQ(native.onActive.background.GetInstanceID(), texture->GetInstanceID());
    EXPECT_EQ(native.hover.background.GetInstanceID(), kInstanceIDNone);
    CallSetter(CallGetter(style, "get_normal"), "set_background", nullptr);
    EXPECT_EQ(native.normal.background.GetInstanceID(), kInstanceIDNone);
    DestroyObjectNow(texture);
}

// A 200 x 100 image into (10, 20, 100, 100): stretched it fills the square, cropped it
// shows the middle half of its width, fitted it is drawn at (10, 45, 100, 50) whole.
TEST(GUIScriptControls, DrawImageCropsAndFitsAWideImageIntoASquare)
{
    MonoClass* probe = GetMonoManager().FindClassInLoadedModules("GUIImageProbe", "CorvidApiTests");
    ASSERT_NE(probe, nullptr);
    MonoMethod* draw = mono_class_get_method_from_name(probe, "DrawImage", 2);
    std::vector<std::string> trace;
    GUIDrawingDevice device(trace);
    GfxDevice* previous = GetGfxDevicePtr();
    SetGfxDevice(&device);
    Texture2D* image = MakeTexture(200, 100);
    struct Case
    {
        int fit;
        QuadBounds expected;
    };
    // The image is twice as wide as high and the target is square. Cropping therefore keeps 1/2 of
    // the width and leaves (1 - 0.5) / 2 = 0.25 on each side, so u runs from 0.25 to 0.75. Fitting
    // gives a height of 100 / 2 = 50 and a top of 20 + (100 - 50) / 2 = 45, hence a bottom of 95.
    const Case cases[] = {
        {0, {10, 20, 110, 120, 0, 0, 1, 1}},
        {1, {10, 20, 110, 120, 0.25F, 0, 0.75F, 1}},
        {2, {10, 45, 110, 95, 0, 0, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fit);
        device.draws.clear();
        // Mono takes a value-type argument by address through a non-const pointer, so the const
        // case's number is copied into a local first.
        int fit = c.fit;
        void* arguments[] = { ObjectToScriptingObject(image), &fit };
        MonoObject* exception = nullptr;
        mono_runtime_invoke(draw, nullptr, arguments, &exception);
        ASSERT_EQ(exception, nullptr);
        ASSERT_EQ(device.draws.size(), 1u);
        ASSERT_EQ(device.draws[0].vertices.size(), 4u);
        // Comparing bounds instead of single vertices keeps the test independent of the order in
        // which the quad's corners are emitted.
        const QuadBounds b = BoundsOf(device.draws[0].vertices);
        const float got[] = {b.x0, b.y0, b.x1, b.y1, b.u0, b.v0, b.u1, b.v1};
        const float want[] = {c.expected.x0, c.expected.y0, c.expected.x1, c.expected.y1, c.expected.u0, c.expected.v0, c.expected.u1, c.expected.v1};
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-5F) << "bound " << i;
    }
    DestroyObjectNow(image);
    SetGfxDevice(previous);
}

// A strip under a skin whose base style "strip" has first, mid and last segment styles,
// each with an image of its own width: a single cell is drawn with the base style, longer
// strips with the segment styles from first to last. A cell's one-texel border puts
// 1 / the image's width into its second texture column.
TEST(GUIScriptControls, AButtonStripDrawsOneCellWithTheBaseStyleAndLongerOnesWithTheirSegments)
{
    MonoClass* probe = GetMonoManager().FindClassInLoadedModules("GUIButtonStripProbe", "CorvidApiTests");
    ASSERT_NE(probe, nullptr);
    MonoMethod* drawStrip = mono_class_get_method_from_name(probe, "DrawStrip", 5);
    ASSERT_NE(drawStrip, nullptr);
    std::vector<std::string> trace;
    GUIDrawingDevice device(trace);
    GfxDevice* previous = GetGfxDevicePtr();
    SetGfxDevice(&device);
    // Each image has a different width, so the width recovered from a draw's texture coordinates
    // tells which style produced it.
    const int kBase = 4, kFirst = 8, kMid = 16, kLast = 32;
    Texture2D* images[] = {MakeTexture(kBase, 4), MakeTexture(kFirst, 4), MakeTexture(kMid, 4), MakeTexture(kLast, 4)};
    struct Case
    {
        int count;
        std::vector<int> imageWidths;
    };
    const Case cases[] = {
        {1, {kBase}},
        {2, {kFirst, kLast}},
        {3, {kFirst, kMid, kLast}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        device.draws.clear();
        int count = c.count;
        // The order follows the probe's five parameters: the count by address, then the base,
        // first, mid and last images as object references.
        void* arguments[] = {&count, ObjectToScriptingObject(images[0]), ObjectToScriptingObject(images[1]), ObjectToScriptingObject(images[2]),
            ObjectToScriptingObject(images[3])};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(drawStrip, nullptr, arguments, &exception);
        ASSERT_EQ(exception, nullptr);
        std::vector<int> drawn;
        for (const GUIDraw& draw : device.draws)
        {
            // A bordered image is cut into a 3 x 3 grid, which has 4 x 4 = 16 vertices. The check
            // also guards the access to vertex 1 below.
            ASSERT_EQ(draw.vertices.size(), 16U) << "a bordered image";
            // Vertex 1 lies in the second column, where u is one texel over the width. For the mid
            // image u is 1 / 16 = 0.0625 and the inverse gives 16; rounding absorbs float error.
            drawn.push_back(int(std::lround(1.0F / draw.vertices[1].uv.x)));
        }
        // Comparing the whole vector checks the number of cells and their left-to-right drawing
        // order together.
        EXPECT_EQ(drawn, c.imageWidths);
    }
    for (Texture2D* image : images)
        DestroyObjectNow(image);
    SetGfxDevice(previous);
}
