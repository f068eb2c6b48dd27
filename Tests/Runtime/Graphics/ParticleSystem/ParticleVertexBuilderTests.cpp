/*
 * Checks the vertices built for particles against corners worked out by hand. MakeData supplies a
 * fixed camera and render settings, OneParticle supplies the arrays for a single particle, and
 * BuildBillboardVertices writes four vertices into a local array for comparison. The billboard,
 * horizontal, vertical and stretched modes are covered, then texture sheet tiles and the number of
 * mesh particles that fit in one draw.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Graphics/ParticleSystem/ParticleVertexBuilder.h"

namespace
{
// A perspective camera at the origin looking down -z, 20 units wide at its far plane of 100.
ParticleRenderData MakeData(int mode)
{
    ParticleRenderData data;
    data.viewMatrix = Matrix4x4f::identity;
    data.objectMatrix = Matrix4x4f::identity;
    data.cameraVelocity = Vector3f::zero;
    data.renderMode = mode;
    data.tilesX = 1;
    data.tilesY = 1;
    data.maxParticleSize = 0.5F;
    data.cameraVelocityScale = 0.0F;
    data.lengthScale = 2.0F;
    data.velocityScale = 0.1F;
    data.farPlaneWidth = 20.0F;
    data.farClip = 100.0F;
    data.orthographic = false;
    return data;
}

struct OneParticle
{
    ParticleArrays ps;
    ColorRGBA32 color = ColorRGBA32(10, 20, 30, 40);
    float size;
    float frame = 0.0F;

    OneParticle(const Vector3f& position, float particleSize, float rotation = 0.0F, const Vector3f& velocity = Vector3f::zero) : size(particleSize)
    {
        ps.array_resize(1);
        ps.position[0] = position;
        ps.velocity[0] = velocity;
        ps.animatedVelocity[0] = Vector3f::zero;
        ps.rotation[0] = rotation;
    }
    // The result points into this object, so the object must outlive the build call that reads it.
    // Without frames the frame pointer is null, and the particle has no tile animation.
    ParticleDrawInput Input(bool withFrames = false) const { return ParticleDrawInput{&ps, &color, &size, withFrames ? &frame : nullptr}; }
};

void ExpectCorners(const ParticleVertex* v, const Vector3f expected[4], const char* what)
{
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_NEAR(expected[c].x, v[c].position.x, 1e-5F) << what << " corner " << c;
        EXPECT_NEAR(expected[c].y, v[c].position.y, 1e-5F) << what << " corner " << c;
        EXPECT_NEAR(expected[c].z, v[c].position.z, 1e-5F) << what << " corner " << c;
    }
}
}

TEST(ParticleBillboards, CornersBySizeLimitRotationAndMode)
{
    const Vector3f centre(0.0F, 0.0F, -10.0F);
    // L = 20 x 0.5 / 100 x 10 = 1: a size 1 and a size 4 particle both span 1 x 1.
    for (float size : {1.0F, 4.0F})
    {
        OneParticle particle(centre, size);
        ParticleVertex v[4];
        BuildBillboardVertices(MakeData(kRenderBillboard), particle.Input(), 0, 1, v);
        // Corners run clockwise from the top left: top left, top right, bottom right, bottom left.
        // Size 4 is cut to the limit of 1, so both sizes give the same half extent of 0.5.
        const Vector3f square[4] = {centre + Vector3f(-0.5F, 0.5F, 0), centre + Vector3f(0.5F, 0.5F, 0),
                                    centre + Vector3f(0.5F, -0.5F, 0), centre + Vector3f(-0.5F, -0.5F, 0)};
        ExpectCorners(v, square, "billboard");
        EXPECT_EQ(Vector3f::zAxis, v[0].normal);
        EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), v[3].color);
    }
    {
        // A quarter turn moves every corner one place clockwise.
        OneParticle particle(centre, 1.0F, kHalfPI);
        ParticleVertex v[4];
        BuildBillboardVertices(MakeData(kRenderBillboard), particle.Input(), 0, 1, v);
        const Vector3f turned[4] = {centre + Vector3f(0.5F, 0.5F, 0), centre + Vector3f(0.5F, -0.5F, 0),
                                    centre + Vector3f(-0.5F, -0.5F, 0), centre + Vector3f(-0.5F, 0.5F, 0)};
        ExpectCorners(v, turned, "rotated");
    }
    {
        // Horizontal: corners at distance h in the world's xz plane (the camera looks along -z).
        OneParticle particle(centre, 1.0F);
        ParticleVertex v[4];
        BuildBillboardVertices(MakeData(kRenderHorizontalBillboard), particle.Input(), 0, 1, v);
        // The corners lie on the axes at distance 0.5, so here the diagonal is 1 long, where the
        // plain billboard has sides of 1. The y offset is 0 throughout.
        const Vector3f flat[4] = {centre + Vector3f(-0.5F, 0, 0), centre + Vector3f(0, 0, 0.5F),
                                  centre + Vector3f(0.5F, 0, 0), centre + Vector3f(0, 0, -0.5F)};
        ExpectCorners(v, flat, "horizontal");
    }
    {
        // Vertical: upright, the right axis from up x the view's third column.
        OneParticle particle(centre, 1.0F);
        ParticleVertex v[4];
        BuildBillboardVertices(MakeData(kRenderVerticalBillboard), particle.Input(), 0, 1, v);
        // The same diamond stood upright: the corners move in x and y while z stays at the
        // particle's depth.
        const Vector3f upright[4] = {centre + Vector3f(0.5F, 0, 0), centre + Vector3f(0, 0.5F, 0),
                                     centre + Vector3f(-0.5F, 0, 0), centre + Vector3f(0, -0.5F, 0)};
        ExpectCorners(v, upright, "vertical");
    }
}

TEST(ParticleBillboards, StretchedAlongTheVelocity)
{
    // Speed 10 across the view: 0.1 x 10 + 2 x 1 = 3 units long, the tail behind the head.
    const Vector3f head(0.0F, 0.0F, -10.0F);
    OneParticle particle(head, 1.0F, 0.0F, Vector3f(10.0F, 0.0F, 0.0F));
    ParticleVertex v[4];
    BuildBillboardVertices(MakeData(kRenderStretched), particle.Input(), 0, 1, v);
    // Corners 0 and 3 sit at the head, which is the particle's position, and 1 and 2 at the tail,
    // 3 units back against the velocity.
    EXPECT_NEAR(0.0F, v[0].position.x, 1e-5F);
    EXPECT_NEAR(-3.0F, v[1].position.x, 1e-5F);
    EXPECT_NEAR(-3.0F, v[2].position.x, 1e-5F);
    EXPECT_NEAR(1.0F, std::fabs(v[0].position.y - v[3].position.y), 1e-5F);
    // The texture's width runs from the head to the tail.
    EXPECT_EQ(0.0F, v[0].uv[0]);
    EXPECT_EQ(1.0F, v[1].uv[0]);

    // Slower than the threshold: zero width.
    OneParticle still(head, 1.0F);
    BuildBillboardVertices(MakeData(kRenderStretched), still.Input(), 0, 1, v);
    // With corners 0 and 3 in the same place the quad has no area, so nothing of it is drawn.
    EXPECT_EQ(v[0].position, v[3].position);
}

TEST(ParticleBillboards, TilesAndTheNextTile)
{
    // With 4 x 2 tiles, 0.75 x 8 = 6 is column 2 of the lower row: u0 = 2 / 4 and v0 = 0. 0.999 x
    // 8 = 7.992 is tile 7 with a blend of 0.992. Its next tile, 8, is not wrapped back to 0 but
    // starts a third row at v0 = -0.5.
    const struct
    {
        float frame;
        float u0, v0, nextU0, nextV0, blend;
    } cases[] = {
        {0.75F, 0.5F, 0.0F, 0.75F, 0.0F, 0.0F},      // tile 6, next 7
        {0.999F, 0.75F, 0.0F, 0.0F, -0.5F, 0.992F},  // tile 7, next 8 past the sheet
    };
    for (const auto& c : cases)
    {
        OneParticle particle(Vector3f(0, 0, -10.0F), 1.0F);
        particle.frame = c.frame;
        ParticleRenderData data = MakeData(kRenderBillboard);
        data.tilesX = 4;
        data.tilesY = 2;
        ParticleVertex v[4];
        BuildBillboardVertices(data, particle.Input(true), 0, 1, v);
        // Corner 3 holds (u0, v0) of the tile, its tangent the next tile's.
        EXPECT_FLOAT_EQ(c.u0, v[3].uv[0]) << c.frame;
        EXPECT_FLOAT_EQ(c.v0, v[3].uv[1]) << c.frame;
        EXPECT_FLOAT_EQ(c.nextU0, v[3].tangent[0]) << c.frame;
        EXPECT_FLOAT_EQ(c.nextV0, v[3].tangent[1]) << c.frame;
        EXPECT_NEAR(c.blend, v[3].tangent[2], 1e-3F) << c.frame;
        // One tile is half the sheet high, and v grows upwards from corner 3 to corner 0.
        EXPECT_FLOAT_EQ(0.5F, v[0].uv[1] - v[3].uv[1]);
    }
}

TEST(ParticleMeshChunks, ParticlesPerDraw)
{
    // The first row comes to 52 x 600 = 31200 indices and the second to 5332 x 6 = 31992. The
    // other rows yield no particles: too many vertices, too many indices, or an empty mesh.
    // Results below 0 count as 0 in the comparison, so a caller has to treat both as nothing to
    // draw.
    const struct
    {
        int vertices, indices, perChunk;
    } cases[] = {
        {300, 600, 52}, {4, 6, 5332}, {40000, 30, 0}, {100, 20000, 0}, {0, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.perChunk, std::max(MeshParticlesPerChunk(c.vertices, c.indices), 0)) << c.vertices << " " << c.indices;
}
