/*
 * Checks the light component by itself: its serialized form, the limits on its fields, the cookies
 * it accepts, and the keywords, matrices, colours and device records it derives. A test makes
 * lights through the LightTest fixture, changes them with setters and then calls the step under
 * test, such as CheckConsistency, Precalc or WakeUp. Many checks are tables of cases run through
 * one loop. Results are read back from the light's getters, from the light slots and shader
 * parameters of the test device, or from captured log messages.
 */
#include <cmath>
#include <cstring>
#include "LightTestSupport.h"
#include "External/hueform/FastPropertyName.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TestTexture.h"

namespace
{
// Copies the bytes out because a field's offset need not suit the alignment of T. Nothing checks
// the range here, so the caller has to know that offset + sizeof(T) lies within the bytes.
template<class T>
T ValueAt(const Bytes& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// A quaternion holds half the angle, and degrees * pi / 360 is that half in radians. For 90
// degrees half is about 0.785, which gives (0, 0.7071, 0, 0.7071).
Quaternionf RotationAboutY(float degrees)
{
    const float half = degrees * 3.14159265F / 360.0F;
    return Quaternionf(0.0F, std::sin(half), 0.0F, std::cos(half));
}

// Treats p as a point, so the translation column is added with weight 1. The result is not divided
// by w: the spot light checks do that themselves, while the point and directional checks read x, y
// and z directly.
Vector4f Project(const Matrix4x4f& m, const Vector3f& p)
{
    Vector4f out;
    for (int row = 0; row < 4; ++row)
        out[row] = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
    return out;
}
}

// Pins the byte layout of a written light, reads it back into another light and compares the type
// tree with a table. Each field is given a value that can be told apart at its offset.
TEST_F(LightTest, WritesTheVersionThreeFormAlignedBeforeTheFlare)
{
    Light* light = MakeLight(kLightSpot);
    light->SetColor(ColorRGBAf(1.0F, 0.5F, 0.25F, 1.0F));
    light->SetRange(7.0F);
    light->GetShadows().m_Type = 2;
    light->GetShadows().m_Bias = 0.5F;
    light->SetDrawHalo(true);
    light->SetActuallyLightmapped(true);
    light->SetRenderMode(kLightRenderModeImportant);
    light->SetCullingMask(0x00F0);
    light->SetLightmapping(kLightmappingBakedOnly);

    const Bytes bytes = WriteRecord(*light);
    // Offsets below count from the light's type field, which comes after 12 leading bytes.
    const size_t base = 12;
    // A fatal check, because the reads below would run past the end of a shorter record.
    ASSERT_EQ(base + 92, bytes.size());
    EXPECT_EQ(kLightSpot, ValueAt<int32_t>(bytes, base));
    // The colour's four floats follow the 4-byte type, so red is at 4 and green, set to 0.5, at 8.
    EXPECT_EQ(0.5F, ValueAt<float>(bytes, base + 8));
    EXPECT_EQ(7.0F, ValueAt<float>(bytes, base + 24));
    EXPECT_EQ(2, ValueAt<int32_t>(bytes, base + 36)) << "shadow type opens the block";
    EXPECT_EQ(0.5F, ValueAt<float>(bytes, base + 48));
    EXPECT_EQ(1, bytes[base + 68]) << "draw halo";
    EXPECT_EQ(1, bytes[base + 69]) << "actually lightmapped";
    // The two flags end at 70 and the flare starts at the next multiple of four, 72. Its 8 bytes
    // reach up to the render mode at 80.
    EXPECT_EQ(0, bytes[base + 70]) << "padding before the flare";
    EXPECT_EQ(kLightRenderModeImportant, ValueAt<int32_t>(bytes, base + 80));
    EXPECT_EQ(0x00F0u, ValueAt<uint32_t>(bytes, base + 84));
    EXPECT_EQ(kLightmappingBakedOnly, ValueAt<int32_t>(bytes, base + 88));

    // The copy starts as a point light, so a spot type afterwards can only come from the bytes
    // read.
    Light* copy = MakeLight(kLightPoint);
    // ReadRecord has to consume exactly as many bytes as were written, which shows that reading
    // and writing agree on the alignment too.
    EXPECT_EQ(bytes.size(), ReadRecord(bytes, *copy));
    EXPECT_EQ(kLightSpot, copy->GetType());
    EXPECT_EQ(0x00F0u, copy->GetCullingMask());
    EXPECT_EQ(0.5F, copy->GetShadows().m_Bias);
    EXPECT_TRUE(copy->GetDrawHalo());

    TypeTree tree;
    TypeTreeGenerateTransfer generate(tree, 0, light, sizeof(Light));
    light->TransferTypeTree(generate);
    EXPECT_EQ(3, tree.m_Version);
    struct Field
    {
        const char* path;
        const char* type;
        int32_t metaFlags;
    };
    const Field fields[] = {
        {"m_Type", "int", 0x800},
        {"m_Color", "ColorRGBA", 0x800},
        {"m_Intensity", "float", 0},
        {"m_Range", "float", 0x800},
        {"m_SpotAngle", "float", 0x800},
        {"m_Shadows", "ShadowSettings", 0},
        {"m_Shadows.m_Type", "int", 0x800},
        {"m_Shadows.m_SoftnessFade", "float", 0},
        {"m_Cookie", "PPtr<Texture>", 0},
        {"m_DrawHalo", "bool", 0x800},
        {"m_Flare", "PPtr<Flare>", 0},
        {"m_CullingMask", "BitField", 0},
        {"m_Lightmapping", "int", 0},
    };
    for (const Field& field : fields)
    {
        // A dotted path such as m_Shadows.m_Type leads to a field inside a nested block. The fatal
        // null check that follows protects the reads of the node.
        const TypeTree* node = FindInTypeTree(tree, field.path);
        ASSERT_NE(nullptr, node) << field.path;
        EXPECT_EQ(field.type, node->m_Type) << field.path;
        // Only the 0x800 bit is compared. A 0 in the table means that this bit is clear and says
        // nothing about the other flags.
        EXPECT_EQ(field.metaFlags, node->m_MetaFlag & 0x800) << field.path;
    }
}

TEST_F(LightTest, ConsistencyClampsRangesAndShadowSettings)
{
    struct Case
    {
        float spotAngle, range, bias, softness, softnessFade;
        float expectedAngle, expectedRange, expectedBias, expectedSoftness, expectedFade;
    };
    // The first row crosses limits in one direction: 200 falls to 179, -1 rises to 0, 12 falls to
    // 10, 0 rises to 1 and 0.01 rises to 0.1. The second reaches the opposite limits, 1 for the
    // angle, 0 for the bias, 8 for the softness and 5 for the fade, while its range of 5 is left
    // alone. The third lies inside all limits and must come back unchanged.
    const Case cases[] = {
        {200.0F, -1.0F, 12.0F, 0.0F, 0.01F, 179.0F, 0.0F, 10.0F, 1.0F, 0.1F},
        {0.5F, 5.0F, -1.0F, 9.0F, 6.0F, 1.0F, 5.0F, 0.0F, 8.0F, 5.0F},
        {30.0F, 10.0F, 0.05F, 4.0F, 1.0F, 30.0F, 10.0F, 0.05F, 4.0F, 1.0F},
    };
    Light* light = MakeLight(kLightSpot);
    for (const Case& c : cases)
    {
        light->SetSpotAngle(c.spotAngle);
        light->SetRange(c.range);
        light->GetShadows().m_Bias = c.bias;
        light->GetShadows().m_Softness = c.softness;
        light->GetShadows().m_SoftnessFade = c.softnessFade;
        light->CheckConsistency();
        EXPECT_FLOAT_EQ(c.expectedAngle, light->GetSpotAngle()) << c.spotAngle;
        EXPECT_FLOAT_EQ(c.expectedRange, light->GetRange()) << c.range;
        EXPECT_FLOAT_EQ(c.expectedBias, light->GetShadows().m_Bias) << c.bias;
        EXPECT_FLOAT_EQ(c.expectedSoftness, light->GetShadows().m_Softness) << c.softness;
        EXPECT_FLOAT_EQ(c.expectedFade, light->GetShadows().m_SoftnessFade) << c.softnessFade;
    }
    // The range is clamped to 0 and not to some small positive value, so the light passes the
    // consistency check and is then refused for rendering.
    light->SetRange(-1.0F);
    light->CheckConsistency();
    EXPECT_FALSE(light->IsValidToRender()) << "a spot light of range 0";
}

TEST_F(LightTest, ConsistencyDropsCookiesOfTheWrongKind)
{
    TestTexture* square = MakeObject<TestTexture>();
    square->Resize(64, 64);
    TestTexture* wide = MakeObject<TestTexture>();
    wide->Resize(128, 64);
    CubeCookieStandIn* cube = MakeObject<CubeCookieStandIn>();
    struct Case
    {
        int type;
        Texture* cookie;
        bool kept;
        int messages;
    };
    // A point light keeps only the cube, a spot light only a square flat texture, and a
    // directional light takes a flat texture of either shape. Just the 128 x 64 spot cookie
    // produces a message; a cookie of the wrong dimension is dropped silently.
    const Case cases[] = {
        {kLightPoint, square, false, 0},
        {kLightPoint, cube, true, 0},
        {kLightSpot, cube, false, 0},
        {kLightSpot, wide, false, 1},
        {kLightSpot, square, true, 0},
        {kLightDirectional, wide, true, 0},
        {kLightDirectional, cube, false, 0},
    };
    for (const Case& c : cases)
    {
        Light* light = MakeLight(c.type);
        light->SetCookie(c.cookie);
        // The capture starts after the light is made and its cookie set, and ends with the loop
        // body, so each case counts only the messages of its own CheckConsistency.
        LogCapture log;
        light->CheckConsistency();
        EXPECT_EQ(c.kept, light->GetCookie() == c.cookie) << c.type << " " << c.cookie->GetDataWidth();
        EXPECT_EQ(c.messages, log.Count("Spotlight cookies must be square (width and height must be equal)"));
        if (c.messages != 0)
        {
            // The message has to name the light that owns the cookie, not the texture.
            EXPECT_EQ(light->GetInstanceID(), log.Last().instanceID);
        }
    }
}

TEST_F(LightTest, PrecalcChoosesTextureMatrixAndKeywordByTypeAndCookie)
{
    TestTexture* cookie2D = MakeObject<TestTexture>();
    CubeCookieStandIn* cube = MakeObject<CubeCookieStandIn>();
    struct Case
    {
        int type;
        Texture* cookie;
        Texture* expectedTexture;
        int matrixKind;
        const char* keyword;
    };
    // A directional light and a point light change keyword with a cookie. In the second row the
    // missing cookie also leaves the attenuation texture null.
    const Case cases[] = {
        {kLightDirectional, cookie2D, cookie2D, kLightMatrixDirectionalCookie, "DIRECTIONAL_COOKIE"},
        {kLightDirectional, nullptr, nullptr, kLightMatrixDirectional, "DIRECTIONAL"},
        {kLightPoint, cube, cube, kLightMatrixPoint, "POINT_COOKIE"},
        {kLightSpot, cookie2D, cookie2D, kLightMatrixSpot, "SPOT"},
    };
    for (const Case& c : cases)
    {
        Light* light = MakeLight(c.type);
        light->SetCookie(c.cookie);
        light->Precalc();
        EXPECT_EQ(c.expectedTexture, light->GetAttenuationTexture()) << c.keyword;
        EXPECT_EQ(c.matrixKind, light->GetTextureMatrixKind()) << c.keyword;
        light->SetLightKeyword();
        // Exactly one of the low five mask bits may be set. As the keywords are not reset between
        // cases, this also proves that setting one light keyword turns the previous one off.
        EXPECT_EQ(1u << GetShaderKeywordIndex(c.keyword), GetGlobalShaderKeywords().GetMask() & 0x1F) << c.keyword;
    }
    // The point light without a cookie needs no Precalc call from the test before its keyword is
    // read.
    Light* point = MakeLight(kLightPoint);
    EXPECT_EQ(GetShaderKeywordIndex("POINT"), point->GetLightKeyword());

    Light* area = MakeLight(kLightArea);
    const int before = area->GetLightKeyword();
    area->Precalc();
    EXPECT_EQ(before, area->GetLightKeyword()) << "an area light keeps what it had";
}

TEST_F(LightTest, DeviceRecordPerType)
{
    // Turned 90 degrees about y: local +z points along world +x.
    const Quaternionf turned = RotationAboutY(90.0F);
    Light* spot = MakeLight(kLightSpot, Vector3f(1, 2, 3), turned);
    Light* point = MakeLight(kLightPoint, Vector3f(4, 5, 6), turned);
    Light* directional = MakeLight(kLightDirectional, Vector3f(7, 8, 9), turned);
    spot->SetRange(5.0F);
    spot->SetSpotAngle(40.0F);
    spot->SetColor(ColorRGBAf(1.0F, 0.5F, 0.0F, 1.0F));
    spot->SetIntensity(2.0F);
    // The setters above follow the WakeUp inside MakeLight, so the light is woken again to have
    // its record built from the new values.
    spot->WakeUp(0);
    struct Case
    {
        Light* light;
        Vector4f position;
        Vector4f spotDirection;
        float quadAtten;
        float spotAngle;
    };
    // A positioned light has w = 1, while the directional light has w = 0 and carries its
    // direction in place of a position. The quadratic attenuation is 25 / range squared: 25 / 25 =
    // 1 for the spot light of range 5 and 25 / 100 = 0.25 for the point light with the default
    // range of 10. The directional light has none. A spot angle of -1 marks a light without a
    // cone.
    const Case cases[] = {
        {spot, Vector4f(1, 2, 3, 1), Vector4f(1, 0, 0, 0), 1.0F, 40.0F},
        {point, Vector4f(4, 5, 6, 1), Vector4f(1, 0, 0, 0), 0.25F, -1.0F},
        {directional, Vector4f(1, 0, 0, 0), Vector4f(1, 0, 0, 0), 0.0F, -1.0F},
    };
    for (const Case& c : cases)
    {
        const DeviceLightRecord& record = c.light->GetDeviceLight();
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(c.position[i], record.position[i], 1e-5F) << c.light->GetType() << " position " << i;
            EXPECT_NEAR(c.spotDirection[i], record.spotDirection[i], 1e-5F) << c.light->GetType() << " spot " << i;
        }
        EXPECT_FLOAT_EQ(c.quadAtten, record.quadAtten) << c.light->GetType();
        EXPECT_EQ(c.spotAngle, record.spotAngle) << c.light->GetType();
        EXPECT_EQ(c.light->GetType(), record.type);
        EXPECT_EQ(c.light->GetRange(), record.range);
    }
    // The intensity of 2 multiplies alpha as well, so (1, 0.5, 0, 1) becomes (2, 1, 0, 2).
    EXPECT_EQ(ColorRGBAf(2.0F, 1.0F, 0.0F, 2.0F), spot->GetDeviceLight().color);

    spot->SetupDeviceLight(2);
    EXPECT_EQ(40.0F, device.lights[2].spotAngle);

    // A moved light rebuilds its record.
    spot->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 0));
    // No WakeUp comes between the move and this read: the transform change alone has to make the
    // kept record stale.
    EXPECT_EQ(Vector4f(0, 0, 0, 1), spot->GetDeviceLight().position);
}

TEST_F(LightTest, UnsupportedTypeIsReportedOnEveryRebuild)
{
    // Type 7 is none of the light types the record code handles, so building a record logs the
    // error.
    Light* light = MakeLight(7);
    LogCapture log;
    light->GetDeviceLight();
    light->GetDeviceLight();
    EXPECT_EQ(1, log.Count("Unsupported light type")) << "a valid record is reused";
    // Waking the light discards the kept record, so the next GetDeviceLight builds it anew and
    // reports the type a second time.
    light->WakeUp(0);
    const DeviceLightRecord& record = light->GetDeviceLight();
    EXPECT_EQ(2, log.Count("Unsupported light type"));
    EXPECT_EQ(light->GetInstanceID(), log.Last().instanceID);
    // Even with the error the common fields are filled: the type as it was set and the default
    // range of 10.
    EXPECT_EQ(7, record.type);
    EXPECT_EQ(10.0F, record.range);
}

TEST_F(LightTest, LightMatricesMapTheVolumeIntoTextureSpace)
{
    Light* spot = MakeLight(kLightSpot, Vector3f(0, 0, 0));
    spot->SetRange(10.0F);
    spot->SetSpotAngle(90.0F);
    spot->WakeUp(0);
    Matrix4x4f matrix;
    spot->ComputeLightMatrix(Matrix4x4f::identity, matrix);
    // On the cone's edge at distance 5: x = z x tan(45).
    const Vector4f edge = Project(matrix, Vector3f(5.0F, 0.0F, 5.0F));
    // With a 90 degree cone the half width at distance 5 is 5 x tan(45) = 5, so this point sits on
    // the edge. After the division by w the cone spans -0.5 to 0.5, and the edge lands on 0.5.
    EXPECT_NEAR(0.5F, edge.x / edge.w, 1e-5F);
    const Vector4f corner = Project(matrix, Vector3f(-5.0F, -5.0F, 5.0F));
    EXPECT_NEAR(-0.5F, corner.y / corner.w, 1e-5F);

    Light* point = MakeLight(kLightPoint);
    point->SetRange(4.0F);
    point->ComputeLightMatrix(Matrix4x4f::identity, matrix);
    // Positions are divided by the range, so 2 / 4 = 0.5. No w division is needed here.
    EXPECT_NEAR(0.5F, Project(matrix, Vector3f(2.0F, 0.0F, 0.0F)).x, 1e-6F);

    TestTexture* cookie = MakeObject<TestTexture>();
    Light* cookieSun = MakeLight(kLightDirectional);
    cookieSun->SetCookie(cookie);
    cookieSun->SetCookieSize(20.0F);
    cookieSun->Precalc();
    cookieSun->ComputeLightMatrix(Matrix4x4f::identity, matrix);
    // The cookie covers 20 units centred on the light, and coordinates are shifted by a half: 10 /
    // 20 + 0.5 = 1 and -10 / 20 + 0.5 = 0. The depth of 3 drops out, so z is 0.
    const Vector4f mapped = Project(matrix, Vector3f(10.0F, -10.0F, 3.0F));
    EXPECT_NEAR(1.0F, mapped.x, 1e-6F);
    EXPECT_NEAR(0.0F, mapped.y, 1e-6F);
    EXPECT_NEAR(0.0F, mapped.z, 1e-6F);

    Light* sun = MakeLight(kLightDirectional);
    Matrix4x4f untouched = Matrix4x4f::identity;
    // A marker that the call would overwrite if it wrote a matrix for this light.
    untouched.Get(0, 3) = 42.0F;
    sun->ComputeLightMatrix(Matrix4x4f::identity, untouched);
    EXPECT_EQ(42.0F, untouched.Get(0, 3)) << "a directional light without cookie writes nothing";
}

TEST_F(LightTest, FinalColourScalesEveryChannelAndFollowsTheColourSpace)
{
    Light* light = MakeLight(kLightPoint);
    light->SetColor(ColorRGBAf(1.0F, 0.5F, 0.0F, 0.5F));
    light->SetIntensity(2.0F);
    light->Precalc();
    // The intensity scales the four channels alike, so alpha goes from 0.5 to 1.
    EXPECT_EQ(ColorRGBAf(2.0F, 1.0F, 0.0F, 1.0F), light->GetFinalColor());

    // The factor is applied on top of the final colour, alpha included, and the product goes to
    // the shader parameter: half of (2, 1, 0, 1) is (1, 0.5, 0, 0.5).
    light->SetLightColorAndTexture(0.5F);
    EXPECT_EQ(Vector4f(1.0F, 0.5F, 0.0F, 0.5F), device.Vector(kShaderVecPixelLightColor0));

    SetActiveColorSpace(kLinearColorSpace);
    light->SetColor(ColorRGBAf(0.04045F, 1.0F, 0.5F, 0.5F));
    light->SetIntensity(1.0F);
    light->Precalc();
    // The colour space is global, so it is put back before any check. The final colour was worked
    // out in Precalc and keeps its linear values.
    SetActiveColorSpace(kGammaColorSpace);
    const ColorRGBAf linear = light->GetFinalColor();
    // 0.04045 is where the sRGB curve changes from its straight part to the power part, so this
    // channel tests the division by 12.92 and gives about 0.00313.
    EXPECT_NEAR(0.04045F / 12.92F, linear.r, 1e-7F);
    EXPECT_FLOAT_EQ(1.0F, linear.g);
    // 0.5 lies on the power part: (0.555 / 1.055) to the power 2.4 is about 0.214.
    EXPECT_NEAR(std::pow((0.5F + 0.055F) / 1.055F, 2.4F), linear.b, 1e-6F);
    EXPECT_EQ(0.5F, linear.a) << "alpha stays";
}
