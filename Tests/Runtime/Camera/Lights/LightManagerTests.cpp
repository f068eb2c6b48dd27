/*
 * Checks which lights an object gets and in what role: main, per pixel, per vertex or folded into
 * spherical harmonics (SH). A test makes lights, culls them against an open camera volume, has the
 * manager write a forward-lights block for one object and compares its light lists, fade factors
 * and SH with values worked out by hand. Culling must come before a block is built or candidates
 * are looked up, because both work on the visible lights it leaves. Successive builds share the
 * fixture's two buffers, so a block is read before the next build overwrites it.
 */
#include <cmath>
#include <vector>
#include "LightTestSupport.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderLoops/PassLightSetup.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Utilities/GrowableBuffer.h"
#include "Tests/Support/TestRenderer.h"
#include "Tests/Support/TestTexture.h"

namespace
{
// A camera at the origin looking down +z whose volume holds everything up to far.
ShadowCullData OpenCullData(float farDistance = 1e6F)
{
    ShadowCullData data;
    data.cameraPosition = Vector3f(0, 0, 0);
    data.viewDirection = Vector3f(0, 0, 1);
    data.farDistance = farDistance;
    // The planes are all the same one, facing +x and 1e9 behind the origin, so nothing near the
    // scene falls outside and the far distance is the limit that matters.
    for (Plane& plane : data.cameraCullPlanes)
        plane = {Vector3f(1, 0, 0), 1e9F};
    return data;
}

// An object ready for light selection: a renderer and the visible node that points to it. The node
// holds the address of its sibling member, so the node of a copy would still point at the source's
// renderer; construct the object in place and keep it alive while the node is in use.
struct LitObject
{
    explicit LitObject(const AABB& bounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), int layer = 0) : renderer(bounds, layer)
    {
        // Must run first: the node takes its transform info on the next line and does not follow
        // later changes.
        renderer.UpdateTransformInfo();
        node.transformInfo = renderer.GetTransformInfo();
        node.renderer = &renderer;
        node.lodFade = 0.0F;
    }
    TestRenderer renderer;
    VisibleNode node;
};

// The block the manager wrote first, and its lights.
struct Block
{
    // A view into the buffer, not a copy: it holds until the next build clears and rewrites the
    // buffer. The two vectors keep their pointers after that.
    const ForwardLightsBlock& block;
    std::vector<Light*> pixel;
    std::vector<Light*> vertex;
};

// The light pointers form one array, pixel lights first and vertex lights after them: with counts
// 2 and 3 the vertex lights are entries 2 to 4. The block is expected at offset 0, so the buffer
// has to be cleared before the build.
Block ReadBlock(const GrowableBuffer& buffer)
{
    const ForwardLightsBlock& block = *buffer.At<ForwardLightsBlock>(0);
    Light* const* lights = block.GetLights();
    return {block, std::vector<Light*>(lights, lights + block.pixelLightCount),
        std::vector<Light*>(lights + block.pixelLightCount, lights + block.pixelLightCount + block.vertexLightCount)};
}
}

class LightManagerTest : public LightTest
{
protected:
    // A white point light at the object's centre: its importance is its intensity.
    Light* PointAtCentre(float intensity, int renderMode = kLightRenderModeAuto)
    {
        Light* light = MakeLight(kLightPoint);
        light->SetIntensity(intensity);
        light->SetRange(100.0F);
        light->SetRenderMode(renderMode);
        light->WakeUp(0);
        return light;
    }

    // Culls on each call, so lights made or changed since the last one count, then writes a single
    // block at offset 0. The two fixed false arguments are dual lightmaps and the vertex-lit
    // fallback, which these tests leave off.
    Block Build(const LitObject& object, int pixelLightLimit, bool lightmapped = false, bool noAddPass = false)
    {
        Manager().CullLights(OpenCullData());
        lights.Clear();
        Manager().BuildForwardLights(object.node, lightmapped, false, false, pixelLightLimit, noAddPass, ambient, lights, candidates);
        EXPECT_EQ(0u, candidates.GetSize()) << "the candidate stack is restored";
        return ReadBlock(lights);
    }

    ColorRGBAf ambient = ColorRGBAf(0.1F, 0.2F, 0.3F, 1.0F);
    GrowableBuffer lights{64};
    GrowableBuffer candidates{64};
};

// The steps build on one another: each changes a light left by the step before, so their order
// matters.
TEST_F(LightManagerTest, MainLightIsTheBrightestDirectionalAndTheEarlierWinsTies)
{
    Light* first = MakeLight(kLightDirectional);
    Light* second = MakeLight(kLightDirectional);
    EXPECT_EQ(first, Manager().GetMainLight()) << "a tie keeps the earlier light";

    Light* shadowed = MakeLight(kLightDirectional);
    shadowed->SetIntensity(0.1F);
    shadowed->GetShadows().m_Type = 1;
    shadowed->WakeUp(0);
    EXPECT_EQ(shadowed, Manager().GetMainLight()) << "shadows count 16 times: 1.6 beats 1";

    // At intensity 100 this light would outrank the shadowed one's 1.6 if its type did not rule it
    // out.
    Light* point = MakeLight(kLightPoint);
    point->SetIntensity(100.0F);
    point->WakeUp(0);
    EXPECT_EQ(shadowed, Manager().GetMainLight()) << "only directional lights qualify";

    shadowed->SetEnabled(false);
    EXPECT_EQ(first, Manager().GetMainLight()) << "removal recalculates in list order";
    first->SetRenderMode(kLightRenderModeNotImportant);
    first->WakeUp(0);
    EXPECT_EQ(second, Manager().GetMainLight()) << "a dimmed main light gives way";
    // What remains is a not-important directional light, a disabled one and a point light, and
    // none of them qualifies, so the result is null.
    second->GetGameObject().MakeInactive(0);
    EXPECT_EQ(nullptr, Manager().GetMainLight());
}

// A spot beyond the far plane keeps its entry and is marked as not visible, while baked-only and
// fully masked lights get no entry at all. The second half checks that the marked spot is still a
// candidate for objects in its cone.
TEST_F(LightManagerTest, CullingKeepsDirectionalLightsAndDropsSpotsBeyondTheFarPlane)
{
    Light* sun = MakeLight(kLightDirectional);
    // Pointing away from a camera whose far plane is at 1000.
    Light* farSpot = MakeLight(kLightSpot, Vector3f(0, 0, 2000));
    Light* nearSpot = MakeLight(kLightSpot, Vector3f(0, 0, 500));
    Light* baked = MakeLight(kLightPoint);
    baked->SetLightmapping(kLightmappingBakedOnly);
    baked->SetActuallyLightmapped(true);
    Light* masked = MakeLight(kLightPoint);
    masked->SetCullingMask(0);

    Manager().CullLights(OpenCullData(1000.0F));
    const dynamic_array<VisibleLight>& visible = Manager().GetVisibleLights();
    // Fatal on failure, because the entries are indexed below.
    ASSERT_EQ(3u, visible.size()) << "baked-only and mask-0 lights are skipped";
    EXPECT_EQ(sun, visible[0].light);
    EXPECT_TRUE(visible[0].visible);
    // A directional light has no position to measure from; minus infinity compares as nearer than
    // any far plane.
    EXPECT_EQ(-INFINITY, visible[0].centreDistance);
    EXPECT_EQ(farSpot, visible[1].light);
    EXPECT_FALSE(visible[1].visible);
    EXPECT_EQ(2000.0F, visible[1].centreDistance);
    EXPECT_EQ(nearSpot, visible[2].light);
    EXPECT_TRUE(visible[2].visible);
    // The spot's box spans its pyramid: range 10 at half angle 15 degrees.
    EXPECT_NEAR(510.0F, visible[2].bounds.GetMax().z, 1e-3F);
    // The half width of the pyramid's base, 10 in front of its tip: 10 * tan(15 degrees) = 2.68.
    EXPECT_NEAR(10.0F * std::tan(15.0F * 3.14159265F / 180.0F), visible[2].bounds.GetMax().x, 1e-3F);

    // A candidate for an object inside its cone, but never a pixel light.
    const LitObject inCone(AABB(Vector3f(0, 0, 2005), Vector3f(0.5F, 0.5F, 0.5F)));
    lights.Clear();
    Manager().BuildForwardLights(inCone.node, false, false, false, 4, false, ambient, lights, candidates);
    // The two are the sun and the far spot. The near spot ends at z = 510, well short of the
    // object's near face at 2004.5.
    EXPECT_EQ(2, Manager().FindObjectLights(inCone.node, 1, false, candidates));
    // The lookup leaves its results on the stack, unlike the build, so they are dropped by hand.
    candidates.Clear();
    const Block block = ReadBlock(lights);
    // The sun takes the main light's place and is not counted here; the far spot is held back by
    // its visible flag.
    EXPECT_EQ(0, block.block.pixelLightCount);
    EXPECT_EQ(sun, block.block.mainLight);

    Manager().EndLightCulling();
    EXPECT_TRUE(Manager().GetVisibleLights().empty());
    EXPECT_FALSE(Manager().IsCullingActive());
}

TEST_F(LightManagerTest, CandidatesPassTheSpatialMaskAndLightmapTests)
{
    Light* point = MakeLight(kLightPoint, Vector3f(5, 0, 0));
    // The box's face at x = 1 is 4 units from the light, so a range of 3.9 misses it and 4.1
    // reaches it.
    point->SetRange(3.9F);
    Light* spotAway = MakeLight(kLightSpot, Vector3f(0, 0, 3));
    Light* spotAt = MakeLight(kLightSpot, Vector3f(0, 0, -3));
    Light* otherLayer = MakeLight(kLightDirectional);
    otherLayer->SetCullingMask(1u << 4);
    Light* autoBaked = MakeLight(kLightDirectional);
    autoBaked->SetActuallyLightmapped(true);
    Manager().CullLights(OpenCullData());

    const LitObject object;
    // Gives the candidates in the manager's ranking, so the comparisons check the order as well as
    // the members. The stack is cleared first because entries are read from offset 0.
    auto found = [&](bool excludeAuto, uint32_t mask) {
        candidates.Clear();
        const int count = Manager().FindObjectLights(object.node, mask, excludeAuto, candidates);
        std::vector<Light*> result;
        for (int i = 0; i < count; ++i)
            result.push_back(candidates.At<LightCandidate>(0)[i].light);
        return result;
    };
    // The point light's sphere ends 0.1 short of the box; the spot at +3 looks away;
    // the sun is brighter than the attenuated spot.
    EXPECT_EQ(std::vector<Light*>({autoBaked, spotAt}), found(false, 1));
    EXPECT_EQ(std::vector<Light*>({spotAt}), found(true, 1)) << "automatic lightmapped lights are excluded";
    EXPECT_EQ(3u, found(false, (1u << 4) | 1).size()) << "the culling mask meets the layer";
    point->SetRange(4.1F);
    // The visible lights come from the cull, so it is repeated for the new range. The third
    // candidate is then the point light, next to the baked sun and the spot facing the box.
    Manager().CullLights(OpenCullData());
    EXPECT_EQ(3u, found(false, 1).size());
    EXPECT_EQ(spotAway->GetType(), kLightSpot);
}

// The last pixel light appears in both lists, and its fade says where it ranks between its
// neighbours: (6 - 2) / (10 - 2 + 0.001) = 0.49994. The closer it comes to the light after it, the
// nearer the fade gets to 0.
TEST_F(LightManagerTest, TwoPixelLightsFadeTheSecondIntoTheVertexLights)
{
    Light* l10 = PointAtCentre(10.0F);
    Light* l6 = PointAtCentre(6.0F);
    Light* l2 = PointAtCentre(2.0F);
    Light* l1 = PointAtCentre(1.0F);
    const LitObject object;
    const Block result = Build(object, 2);
    EXPECT_EQ(std::vector<Light*>({l10, l6}), result.pixel);
    EXPECT_EQ(std::vector<Light*>({l6, l2, l1}), result.vertex);
    EXPECT_NEAR(0.49994F, result.block.pixelFade, 1e-5F);
    EXPECT_EQ(1.0F, result.block.vertexFade) << "the last candidate does not fade";
    EXPECT_TRUE(result.block.fadedLightInserted);
    EXPECT_EQ(nullptr, result.block.mainLight);
    // Coefficients are interleaved by channel: 0 to 2 are red, green and blue of the constant
    // term, and 3 starts the next term. The ambient alone is found, so no light spilled into SH.
    EXPECT_FLOAT_EQ(0.1F * 3.5449078F, result.block.sh[0]);
    EXPECT_FLOAT_EQ(0.3F * 3.5449078F, result.block.sh[2]);
    EXPECT_EQ(0.0F, result.block.sh[3]);
}

TEST_F(LightManagerTest, SelectionCases)
{
    // The pixel and vertex lists hold indices into the intensities. Render mode 0 is automatic, 1
    // important and 2 not important.
    struct Case
    {
        const char* name;
        std::vector<float> intensities;
        std::vector<int> renderModes;
        int limit;
        std::vector<int> pixel;
        std::vector<int> vertex;
        float pixelFade;
        float vertexFade;
    };
    // A factor of 1 means no fade. In the budget case the last vertex light has 3, the one before
    // it 4 and the first one left out 2, which gives 1 / 2.001 = 0.49975.
    const float kNone = 1.0F;
    const Case cases[] = {
        {"limit 1: the first is the last pixel light", {10, 6, 2}, {0, 0, 0}, 1, {0}, {1, 2}, kNone, kNone},
        {"an important light never fades against automatic ones", {10, 10, 6}, {1, 0, 0}, 2, {0, 1}, {2}, kNone, kNone},
        {"past the budget: four vertex lights, the rest in sh", {6, 5, 4, 3, 2, 1}, {0, 0, 0, 0, 0, 0}, 0, {}, {0, 1, 2, 3},
            kNone, (3.0F - 2.0F) / (4.0F - 2.0F + 0.001F)},
        {"not important lights are never pixel lights", {10, 6}, {2, 0}, 1, {1}, {0}, kNone, kNone},
    };
    for (const Case& c : cases)
    {
        std::vector<Light*> made;
        for (size_t i = 0; i < c.intensities.size(); ++i)
            made.push_back(PointAtCentre(c.intensities[i], c.renderModes[i]));
        const LitObject object;
        const Block result = Build(object, c.limit);
        std::vector<Light*> pixel, vertex;
        for (int i : c.pixel)
            pixel.push_back(made[size_t(i)]);
        for (int i : c.vertex)
            vertex.push_back(made[size_t(i)]);
        EXPECT_EQ(pixel, result.pixel) << c.name;
        EXPECT_EQ(vertex, result.vertex) << c.name;
        EXPECT_NEAR(c.pixelFade, result.block.pixelFade, 1e-5F) << c.name;
        EXPECT_NEAR(c.vertexFade, result.block.vertexFade, 1e-5F) << c.name;
        // Picks out the budget case, where the lights of intensity 2 and 1 fit no list and must
        // raise red above the ambient's share.
        if (c.intensities.size() > 4 && c.limit == 0)
        {
            EXPECT_GT(result.block.sh[0], ambient.r * 3.5449078F + 0.01F) << c.name << ": the last two reach sh";
        }
        // Lights still enabled here would compete with those of the next case.
        for (Light* light : made)
            light->SetEnabled(false);
    }
}

// With no pixel budget the point light drops out entirely: it reaches neither the vertex lights
// nor SH, while the sun stays the main light.
TEST_F(LightManagerTest, LightmappedObjectsGetPixelLightsOnly)
{
    Light* sun = MakeLight(kLightDirectional);
    Light* point = PointAtCentre(5.0F);
    const LitObject object;
    const Block none = Build(object, 0, true);
    EXPECT_TRUE(none.vertex.empty());
    EXPECT_TRUE(none.pixel.empty());
    EXPECT_EQ(sun, none.block.mainLight);
    EXPECT_FLOAT_EQ(0.1F * 3.5449078F, none.block.sh[0]) << "nothing but ambient in sh";
    for (int i = 3; i < kSHFloatCount; ++i)
        EXPECT_EQ(0.0F, none.block.sh[i]);

    // A real-time-only main light on a lightmapped object is drawn as a pixel light.
    const Block pixel = Build(object, 2, true);
    // Ordered by importance, 5 before the sun's 1.
    EXPECT_EQ(std::vector<Light*>({point, sun}), pixel.pixel);

    // Automatic lights that were baked do not reach a lightmapped object.
    point->SetActuallyLightmapped(true);
    point->WakeUp(0);
    // The sun was not marked as lightmapped, so it stays.
    EXPECT_EQ(std::vector<Light*>({sun}), Build(object, 2, true).pixel);
}

// The manager still reports the cookie sun as its main light; it is the block that leaves the
// place empty. The sun then becomes a pixel light if the limit allows and otherwise goes to SH,
// not to the vertex lights.
TEST_F(LightManagerTest, CookieDirectionalLightsAreNeverMain)
{
    TestTexture* cookie = MakeObject<TestTexture>();
    Light* sun = MakeLight(kLightDirectional);
    sun->SetCookie(cookie);
    sun->WakeUp(0);
    EXPECT_EQ(sun, Manager().GetMainLight());
    const LitObject object;
    const Block asPixel = Build(object, 1);
    EXPECT_EQ(nullptr, asPixel.block.mainLight);
    EXPECT_EQ(std::vector<Light*>({sun}), asPixel.pixel);

    const Block inSH = Build(object, 0);
    EXPECT_TRUE(inSH.pixel.empty());
    EXPECT_TRUE(inSH.vertex.empty());
    // Index 8 is the blue channel of the third coefficient. The magnitude is compared, since the
    // sign is not at issue.
    EXPECT_GT(std::fabs(inSH.block.sh[3 * 2 + 2]), 0.1F) << "its direction shows in the z band";

    // The limit is 1 as in the first build, so the flag alone keeps the sun out of the pixel
    // lights.
    const Block noAddPass = Build(object, 1, false, true);
    EXPECT_TRUE(noAddPass.pixel.empty()) << "without an add pass nothing is a pixel light";
}

TEST_F(LightManagerTest, SHOfAPointLightScalesByRangeOverTheScaledExtent)
{
    Light* light = MakeLight(kLightPoint);
    light->SetRange(2.0F);
    light->SetColor(ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F));
    const LitObject big(AABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2)));
    float sh[kSHFloatCount] = {};
    LightManager::AddLightToSH(big.node, *light, sh, 0.5F);
    // |extent|^2 = 12 > range^2 = 4: a third of the light, attenuated at 12.
    const float expected = 0.2820948F * (4.0F / 12.0F) / (1.0F + 12.0F * 25.0F / 4.0F) * 2.0F * 0.5F * 2.956793F;
    // The factors 2 and 0.5 cancel, which leaves 0.2820948 / 3 / 76 * 2.956793, about 0.00366;
    // hence the tight tolerance.
    EXPECT_NEAR(expected, sh[0], 1e-6F);
    EXPECT_EQ(0.0F, sh[1]) << "green stays dark";
    EXPECT_EQ(0.0F, sh[3]) << "a light at the centre has no direction";
}

TEST_F(LightManagerTest, AFadedDirectionalPixelLightDimsNoVertexLight)
{
    // The faded last pixel light is a cookie sun, which goes to sh; the vertex lights
    // that follow are other lights and keep their full colour.
    TestTexture* cookie = MakeObject<TestTexture>();
    PointAtCentre(10.0F);
    Light* sun = MakeLight(kLightDirectional);
    sun->SetCookie(cookie);
    sun->SetIntensity(6.0F);
    sun->WakeUp(0);
    Light* l2 = PointAtCentre(2.0F);
    Light* l1 = PointAtCentre(1.0F);
    const LitObject object;
    const Block result = Build(object, 2);
    ASSERT_EQ(2u, result.pixel.size());
    EXPECT_EQ(sun, result.pixel[1]);
    // The importances are 10, 6, 2 and 1 as in the two-pixel-light test, so the fade is the same
    // although the faded light is of another type.
    EXPECT_NEAR(0.49994F, result.block.pixelFade, 1e-5F);
    EXPECT_EQ(std::vector<Light*>({l2, l1}), result.vertex);
    // Without this flag the base pass must not apply the fade to the first vertex light, which the
    // device vectors below confirm.
    EXPECT_FALSE(result.block.fadedLightInserted);

    SetupForwardBasePass(result.block);
    // The device gets twice the intensity, so 4 and 2; a fade applied by mistake would pull the
    // first value below 4.
    EXPECT_FLOAT_EQ(2.0F * 2.0F, device.Vector(kShaderVecLightColor0).x) << "the first vertex light is not the faded one";
    EXPECT_FLOAT_EQ(2.0F * 1.0F, device.Vector(kShaderVecLightColor0 + 1).x);
}
