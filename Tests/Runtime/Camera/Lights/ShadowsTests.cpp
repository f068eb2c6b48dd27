/*
 * Checks how shadow culling data follows from a camera and the current quality level, and tries a
 * few shadow helpers beside it. The culling tests place a camera, adjust it or the level, and call
 * SetupShadowCullData, which fills one struct with planes, matrices and fade values. The level is
 * found through the manager table, so it has to be registered and set before that call.
 */
#include <cmath>
#include "LightTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class ShadowsTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        quality.ResetToDefaults();
        SetManagerByIndex(kManagerQualitySettings, &quality);
    }
    void TearDown() override
    {
        // The table points at a member of this fixture, so the entry has to go before the fixture
        // does.
        SetManagerByIndex(kManagerQualitySettings, nullptr);
        LightTest::TearDown();
    }

    Camera* MakeCamera(const Vector3f& position)
    {
        Corvid::GameObject* gameObject = MakeGameObject("Camera", false);
        gameObject->QueryComponent<Transform>()->SetPosition(position);
        Camera* camera = static_cast<Camera*>(CreateObjectOfClass(kClassIDCamera, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        camera->ResetToDefaults();
        gameObject->AttachComponent(*camera);
        gameObject->MakeActive();
        camera->SetAspect(1.5F);
        return camera;
    }

    // Returns a reference into the current level, so what a test writes here is what the next
    // SetupShadowCullData reads.
    QualitySetting& Level() { return quality.GetLevels()[size_t(quality.GetCurrentIndex())]; }

    QualitySettings quality{kMemBaseObject, kCreationModeNormal};
};

TEST_F(ShadowsTest, ShadowDistanceAndFadeSphereFollowTheQualityLevel)
{
    Camera* camera = MakeCamera(Vector3f(0, 0, 0));
    camera->SetFar(1000.0F);
    camera->SetFov(60.0F);
    struct Case
    {
        float qualityDistance;
        int projection;
        float distance, ratio;
        bool sphere;
        float centreZ, radius;
    };
    // The distance is the smaller of the quality distance and the far plane at 1000: 150 stays and
    // gives a ratio of 150 / 1000 = 0.15, while 2000 is cut to 1000 and gives 1. Without the fade
    // sphere the radius is so large that nothing in view comes near its edge.
    const Case cases[] = {
        {150.0F, 0, 150.0F, 0.15F, false, 0.0F, 1e15F},
        {2000.0F, 0, 1000.0F, 1.0F, false, 0.0F, 1e15F},
        // k = 0.4 x (1 - 60 / 180): the centre lies 26.67 in front, radius 73.33.
        {100.0F, 1, 100.0F, 0.1F, true, 26.6667F, 73.3333F},
    };
    ShadowCullData data;
    for (const Case& c : cases)
    {
        Level().shadowDistance = c.qualityDistance;
        Level().shadowProjection = c.projection;
        SetupShadowCullData(*camera, camera->GetPosition(), data);
        EXPECT_FLOAT_EQ(c.distance, data.shadowDistance) << c.qualityDistance;
        EXPECT_FLOAT_EQ(c.ratio, data.shadowDistanceRatio) << c.qualityDistance;
        EXPECT_EQ(c.sphere, data.useShadowFadeSphere);
        EXPECT_NEAR(c.centreZ, data.shadowFadeCentre.z, 1e-3F);
        EXPECT_EQ(0.0F, data.shadowFadeCentre.x);
        // The tolerance scales with the radius, because neighbouring floats near 1e15 lie tens of
        // millions apart while 73.33 needs a fine one.
        EXPECT_NEAR(c.radius, data.shadowFadeRadius, c.radius * 1e-5F);
        EXPECT_NEAR(c.radius * c.radius, data.shadowFadeRadiusSq, c.radius * c.radius * 1e-5F);
    }
    EXPECT_EQ(Vector3f(0, 0, 1), data.viewDirection) << "cameras look down their +z";
    EXPECT_EQ(camera, data.camera);
}

TEST_F(ShadowsTest, PlanesBoundTheViewAndTheShadowDistance)
{
    Camera* camera = MakeCamera(Vector3f(0, 0, 10));
    camera->SetNear(1.0F);
    camera->SetFar(100.0F);
    camera->SetLayerCullDistance(3, 25.0F);
    camera->SetLayerCullSpherical(true);
    Level().shadowDistance = 40.0F;
    ShadowCullData data;
    SetupShadowCullData(*camera, camera->GetPosition(), data);
    // Looking down +z from z = 10.
    auto inside = [](const Plane* planes, const Vector3f& p) {
        // The normals point inwards, so one negative distance puts the point outside; a point
        // exactly on a plane still counts as inside.
        for (int i = 0; i < 6; ++i)
            if (planes[i].GetDistanceToPoint(p) < 0.0F)
                return false;
        return true;
    };
    // The view runs from z = 10 + 1 to 10 + 100, so 100 is in and 115 is out. The shadow planes
    // end at 10 + 40 = 50, so 45 is in and 55 is out.
    EXPECT_TRUE(inside(data.cameraCullPlanes, Vector3f(0, 0, 100)));
    EXPECT_FALSE(inside(data.cameraCullPlanes, Vector3f(0, 0, 115)));
    EXPECT_FALSE(inside(data.cameraCullPlanes, Vector3f(0, 0, 10.5F))) << "nearer than the near plane";
    EXPECT_FALSE(inside(data.cameraCullPlanes, Vector3f(0, 80, 20))) << "above the view";
    EXPECT_TRUE(inside(data.shadowCullPlanes, Vector3f(0, 0, 45)));
    EXPECT_FALSE(inside(data.shadowCullPlanes, Vector3f(0, 0, 55)));
    EXPECT_FLOAT_EQ(10.0F, data.farPlaneBase);
    EXPECT_EQ(25.0F, data.layerCullDistances[3]);
    EXPECT_TRUE(data.layerCullSpherical);
}

TEST_F(ShadowsTest, AnObliqueProjectionIsReplacedByThePlainOne)
{
    Camera* camera = MakeCamera(Vector3f(0, 0, 0));
    Matrix4x4f plain;
    // Computed before any custom projection is stored; this is the matrix the oblique case has to
    // fall back to.
    camera->CalculateProjection(camera->GetNear(), camera->GetFar(), plain);
    ShadowCullData data;
    SetupShadowCullData(*camera, camera->GetPosition(), data);
    EXPECT_TRUE(CompareApproximately(camera->GetWorldToClipMatrix(), data.worldToClip, 1e-6F)) << "a plain frustum stays";

    // A tilted near plane: the far corners are no longer the near ones pushed out by far / near.
    Matrix4x4f skewed = plain;
    skewed.Get(2, 0) = 0.5F;
    camera->StoreCustomProjection(skewed);
    SetupShadowCullData(*camera, camera->GetPosition(), data);
    Matrix4x4f expected;
    MultiplyMatrices4x4(plain.m_Data, camera->GetWorldToCameraMatrix().m_Data, expected.m_Data);
    EXPECT_TRUE(CompareApproximately(expected, data.worldToClip, 1e-5F));
    Matrix4x4f inverse;
    InvertMatrix4x4Full(expected, inverse);
    // The tolerance is looser than for the matrix itself, because inverting magnifies rounding
    // errors.
    EXPECT_TRUE(CompareApproximately(inverse, data.clipToWorld, 1e-3F));
}

TEST_F(ShadowsTest, SpotPyramidAndNoShadowKeywords)
{
    Light* spot = MakeLight(kLightSpot, Vector3f(1, 2, 3));
    spot->SetSpotAngle(90.0F);
    spot->SetRange(10.0F);
    spot->WakeUp(0);
    Vector3f pyramid[5];
    GetSpotLightPyramid(*spot, spot->GetLocalToWorldMatrixNoScale(), pyramid);
    // Half of 90 degrees has a tangent of 1, so at range 10 the base reaches 10 to each side: x
    // runs from 1 - 10 = -9 to 1 + 10 = 11, at z = 3 + 10 = 13. The apex comes first, then the
    // base corners in order round the square.
    const Vector3f expected[5] = {Vector3f(1, 2, 3), Vector3f(-9, -8, 13), Vector3f(11, -8, 13), Vector3f(11, 12, 13), Vector3f(-9, 12, 13)};
    for (int i = 0; i < 5; ++i)
        EXPECT_LT(SqrMagnitude(expected[i] - pyramid[i]), 1e-8F) << i;

    // The cross product of the edges is not normalised: its length of 2 is twice the triangle's
    // area.
    EXPECT_EQ(Vector3f(0, 0, 2), TriangleNormal(Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 1, 0)));

    ShaderKeywordSet& keywords = GetGlobalShaderKeywords();
    // All are switched on first, so a shadow keyword found off later was switched off by the call.
    for (const char* name : {"SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE", "SPOT"})
        keywords.Enable(GetShaderKeywordIndex(name));
    SetNoShadowKeywords();
    EXPECT_TRUE(keywords.IsEnabled(GetShaderKeywordIndex("SHADOWS_OFF")));
    for (const char* name : {"SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE"})
        EXPECT_FALSE(keywords.IsEnabled(GetShaderKeywordIndex(name))) << name;
    EXPECT_TRUE(keywords.IsEnabled(GetShaderKeywordIndex("SPOT"))) << "other keywords stay";
}
