/*
 * Checks how baked light probes take part in choosing an object's lights: which renderers get
 * probe SH on top of the ambient, and when a baked light is left out because the probes carry it.
 * A test installs a set with one tetrahedron, puts a node at its centre and builds the
 * forward-lights block, where sampled probes add 2.5 to a coefficient. The installed set is global
 * state that belongs to a test body, so teardown resets it.
 */
#include <vector>
#include "LightTestSupport.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Utilities/GrowableBuffer.h"
#include "Tests/Support/TestRenderer.h"

namespace
{
// A renderer component drawn by nothing: what the light selection reads of one.
class ProbeSampler : public Renderer
{
public:
    ProbeSampler() : Renderer(kRendererMesh, kMemBaseObject, kCreationModeNormal) {}
    void Render(int, const ChannelAssigns&) override {}
};

// One tetrahedron on the unit axes and the origin; every coefficient of probe k is k + 1, so
// at the centre (0.25, 0.25, 0.25) each summed coefficient is 2.5.
LightProbeSet OneCell()
{
    LightProbeSet set;
    set.positions = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0)};
    set.hullRays.assign(4, Vector3f(0, 0, 0));
    ProbeTetrahedron cell = {{0, 1, 2, 3}, {-1, -1, -1, -1}, {}};
    // Probe 3 is at the origin, so the matrix that turns a position into the weights of probes 0
    // to 2 is the identity, and probe 3 gets what is left up to 1. At the centre each weighs 0.25:
    // (1 + 2 + 3 + 4) / 4 = 2.5.
    cell.matrix[0] = cell.matrix[4] = cell.matrix[8] = 1.0F;
    set.tetrahedra = {cell};
    set.tetrahedronCount = 1;
    for (int probe = 0; probe < 4; ++probe)
        set.coefficients.insert(set.coefficients.end(), kLightProbeSHFloatCount, float(probe + 1));
    return set;
}

const AABB kAtTheCentre(Vector3f(0.25F, 0.25F, 0.25F), Vector3f(0.1F, 0.1F, 0.1F));

ShadowCullData OpenCullData()
{
    ShadowCullData data;
    data.cameraPosition = Vector3f(0, 0, 0);
    data.viewDirection = Vector3f(0, 0, 1);
    data.farDistance = 1e6F;
    for (Plane& plane : data.cameraCullPlanes)
        plane = {Vector3f(1, 0, 0), 1e9F};
    return data;
}

class LightProbeSelectionTest : public LightTest
{
protected:
    void TearDown() override
    {
        // The sets are locals of the test bodies and are gone by now, so the global is reset
        // before the rest is torn down.
        SetLightProbeSet(nullptr);
        LightTest::TearDown();
    }
    // Fills the node by hand, so the sampler needs no transform of its own: the box is centred in
    // the cell and the scale is 1. The renderer is borrowed and must outlive the node.
    VisibleNode NodeFor(BaseRenderer& renderer)
    {
        VisibleNode node = {};
        node.transformInfo.worldAABB = kAtTheCentre;
        node.transformInfo.localAABB = AABB(Vector3f(0, 0, 0), kAtTheCentre.m_Extent);
        node.transformInfo.invScale = 1.0F;
        node.renderer = &renderer;
        return node;
    }
    // Returns a reference into the shared buffer, which the next call clears and rewrites, so a
    // result has to be checked before building again.
    const ForwardLightsBlock& Build(BaseRenderer& renderer, bool dualLightmaps = false, bool useVertexLit = false)
    {
        Manager().CullLights(OpenCullData());
        lights.Clear();
        Manager().BuildForwardLights(NodeFor(renderer), false, dualLightmaps, useVertexLit, 4, false, ambient, lights, candidates);
        return *lights.At<ForwardLightsBlock>(0);
    }

    ColorRGBAf ambient = ColorRGBAf(0.1F, 0.2F, 0.3F, 1.0F);
    GrowableBuffer lights{64};
    GrowableBuffer candidates{64};
};
}

TEST_F(LightProbeSelectionTest, ProbeSHJoinsTheAmbientOfRenderersThatSampleProbes)
{
    const LightProbeSet cell = OneCell();
    const LightProbeSet empty;
    ProbeSampler sampler;
    TestRenderer intermediate(kAtTheCentre, 0);
    // The first case meets every condition for sampling, and each later one takes away a single
    // condition. The last field is what the probes should add to a coefficient.
    struct Case
    {
        const char* what;
        const LightProbeSet* probes;
        bool useProbes;
        BaseRenderer* renderer;
        float added;
    };
    const Case cases[] = {
        {"a sampling renderer", &cell, true, &sampler, 2.5F},
        {"probes off", &cell, false, &sampler, 0.0F},
        {"no probe set", nullptr, true, &sampler, 0.0F},
        {"a set without cells", &empty, true, &sampler, 0.0F},
        {"an intermediate renderer", &cell, true, &intermediate, 0.0F},
    };
    for (const Case& c : cases)
    {
        SetLightProbeSet(c.probes);
        sampler.SetUseLightProbes(c.useProbes);
        // Forgets the cell found by the case before, so that a hint of 0 afterwards proves a
        // lookup in this case.
        sampler.SetLightProbeCellHint(-1);
        const ForwardLightsBlock& block = Build(*c.renderer);
        EXPECT_NEAR(0.1F * 3.5449078F + c.added, block.sh[0], 1e-5F) << c.what;
        EXPECT_NEAR(0.3F * 3.5449078F + c.added, block.sh[2], 1e-5F) << c.what;
        // The ambient does not reach the last coefficient, so the probes' share stands there
        // alone.
        EXPECT_NEAR(c.added, block.sh[kSHFloatCount - 1], 1e-5F) << c.what;
        EXPECT_EQ(c.added != 0.0F ? 0 : -1, sampler.GetLightProbeCellHint()) << c.what << ": the cell found is kept";
    }

    // The vertex-lit fallback has no SH at all.
    SetLightProbeSet(&cell);
    sampler.SetUseLightProbes(true);
    // Not even the ambient's 0.1 is written, although the sampler would get probe SH on the normal
    // path.
    EXPECT_EQ(0.0F, Build(sampler, false, true).sh[0]);
}

TEST_F(LightProbeSelectionTest, ProbesStandInForBakedLightsUnlessDualLightmapsBakeOnlyTheFar)
{
    Light* sun = MakeLight(kLightDirectional);
    Light* point = MakeLight(kLightPoint, Vector3f(0.25F, 0.25F, 0.25F));
    point->SetRange(100.0F);
    // Keeps the point light out of the pixel lights despite the limit of 4, so it can be looked
    // for among the vertex lights.
    point->SetRenderMode(kLightRenderModeNotImportant);
    for (Light* light : {sun, point})
    {
        light->SetActuallyLightmapped(true);
        light->WakeUp(0);
    }
    // The manager's own choice is not affected by baking; the differences below come from building
    // the block.
    ASSERT_EQ(sun, Manager().GetMainLight());
    const LightProbeSet cell = OneCell();
    SetLightProbeSet(&cell);
    ProbeSampler sampler;
    sampler.SetUseLightProbes(true);

    const ForwardLightsBlock& probed = Build(sampler);
    EXPECT_EQ(nullptr, probed.mainLight) << "a baked main light is in the probes";
    EXPECT_EQ(0, probed.vertexLightCount);

    const ForwardLightsBlock& dual = Build(sampler, true);
    EXPECT_EQ(sun, dual.mainLight);
    ASSERT_EQ(1, dual.vertexLightCount);
    // Entry 0 is a vertex light because no pixel light comes before it: the sun is main and the
    // point light is not important.
    EXPECT_EQ(point, dual.GetLights()[0]);
    EXPECT_NEAR(0.1F * 3.5449078F + 2.5F, dual.sh[0], 1e-5F) << "the probes still add their SH";

    // The lights stay marked as baked and the set stays installed; the renderer's own switch is
    // enough to bring both lights back.
    sampler.SetUseLightProbes(false);
    const ForwardLightsBlock& unprobed = Build(sampler);
    EXPECT_EQ(sun, unprobed.mainLight) << "an object that is neither lightmapped nor probed keeps the baked lights";
    EXPECT_EQ(1, unprobed.vertexLightCount);
}
