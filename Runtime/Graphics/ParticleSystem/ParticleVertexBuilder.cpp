/*
 * Expands particles into view-space quads, four vertices each, that face the camera, stretch along
 * the motion or keep to a world plane. The two BuildBillboardVertices overloads wrap their input
 * in a source with a common interface, and the render mode then selects one instantiation of the
 * loop that reads through it. For each particle the loop finds four corners, caps their size by
 * the view, and writes them with the uvs of a sheet tile. No state is kept between calls, so
 * separate ranges can be built at the same time into separate parts of the output.
 */
#include "Runtime/Graphics/ParticleSystem/ParticleVertexBuilder.h"
#include "Runtime/Math/MathUtilities.h"

#include <algorithm>
#include <cmath>

namespace
{
// Lower corner and size of one sheet tile in uv space.
struct TileUV
{
    float u0, v0, width, height;
};

// Tiles count left to right and then down, while v grows upward, so the row is taken off from 1.
// On a 4 by 2 sheet tile 5 is column 1, row 1: u0 = 0.25 and v0 = 1 - 0.5 - 0.5 = 0.
TileUV TileAt(uint32_t k, int tilesX, int tilesY)
{
    // The clamp keeps the integer modulo and division from a zero divisor.
    const uint32_t across = uint32_t(std::max(tilesX, 1));
    const uint32_t column = k % across;
    const uint32_t row = k / across;
    TileUV tile;
    tile.width = 1.0F / float(tilesX);
    tile.height = 1.0F / float(tilesY);
    tile.u0 = float(column) / float(tilesX);
    tile.v0 = 1.0F - tile.height - float(row) / float(tilesY);
    return tile;
}

// Corner c of the tile: 0 (u0, v0 + h), 1 (u0 + w, v0 + h), 2 (u0 + w, v0), 3 (u0, v0).
void CornerUV(const TileUV& tile, int c, float out[2])
{
    out[0] = (c == 1 || c == 2) ? tile.u0 + tile.width : tile.u0;
    out[1] = (c == 0 || c == 1) ? tile.v0 + tile.height : tile.v0;
}

// A system's particles: one array per attribute, colours and sizes after the drawing passes.
struct ArraySource
{
    // A reference, so the source may not outlive the input it was made from.
    const ParticleDrawInput& input;
    Vector3f Position(size_t i) const { return input.particles->position[i]; }
    // The animated part is held apart from the simulated velocity; a stretched particle has to
    // follow their sum.
    Vector3f Velocity(size_t i) const { return input.particles->velocity[i] + input.particles->animatedVelocity[i]; }
    float Rotation(size_t i) const { return input.particles->rotation[i]; }
    float Size(size_t i) const { return input.sizes[i]; }
    ColorRGBA32 Color(size_t i) const { return input.colors[i]; }
    bool HasFrames() const { return input.frames != nullptr; }
    // Valid only when HasFrames is true, as the array may be null.
    float Frame(size_t i) const { return input.frames[i]; }
};

// An emitter's particle records as they are.
struct RecordSource
{
    const Particle* particles;
    Vector3f Position(size_t i) const { return particles[i].position; }
    Vector3f Velocity(size_t i) const { return particles[i].velocity; }
    float Rotation(size_t i) const { return particles[i].rotation; }
    float Size(size_t i) const { return particles[i].size; }
    ColorRGBA32 Color(size_t i) const { return particles[i].color; }
    bool HasFrames() const { return false; }
    float Frame(size_t) const { return 0.0F; }
};

// The four corners' uv in a tile and in the next one, with the blend between them.
struct QuadUV
{
    float uv[4][2];
    float next[4][2];
    float blend;
};

// The whole part of frame picks the tile and the fraction is the blend: 5.25 gives tile 5, next
// tile 6 and blend 0.25. The frame must not be negative, since converting a negative float to
// unsigned is undefined.
QuadUV QuadUVAt(float frame, int tilesX, int tilesY)
{
    const uint32_t k = uint32_t(frame);
    QuadUV quad;
    quad.blend = frame - std::floor(frame);
    const TileUV tile = TileAt(k, tilesX, tilesY);
    // After the last tile this runs one row past the sheet: on 4 by 2, k + 1 = 8 gives v0 = -0.5,
    // which a repeating texture shows as 0.5, the first tile.
    const TileUV next = TileAt(k + 1, tilesX, tilesY);
    for (int corner = 0; corner < 4; ++corner)
    {
        CornerUV(tile, corner, quad.uv[corner]);
        CornerUV(next, corner, quad.next[corner]);
    }
    return quad;
}

inline void WriteQuad(ParticleVertex* v, const Vector3f corners[4], ColorRGBA32 color, const QuadUV& uv)
{
    for (int corner = 0; corner < 4; ++corner)
    {
        ParticleVertex& vertex = v[corner];
        vertex.position = corners[corner];
        vertex.normal = Vector3f::zAxis;
        vertex.color = color;
        vertex.uv[0] = uv.uv[corner][0];
        vertex.uv[1] = uv.uv[corner][1];
        vertex.tangent[0] = uv.next[corner][0];
        vertex.tangent[1] = uv.next[corner][1];
        vertex.tangent[2] = uv.blend;
        vertex.tangent[3] = 0.0F;
    }
}

// One loop per mode, so the per-particle work holds no mode tests; without frames every
// particle shows tile 0, whose uvs are worked out once.
template<int Mode, class Source>
void BuildBillboards(const ParticleRenderData& data, const Source& ps, size_t first, size_t count, ParticleVertex* out)
{
    const Matrix4x4f& V = data.viewMatrix;
    const Matrix4x4f& O = data.objectMatrix;
    Matrix4x4f VO;
    // Only the plain billboard uses the combined matrix; the other modes need the world position
    // in between.
    MultiplyMatrices4x4(V.m_Data, O.m_Data, VO.m_Data);
    // Frames arrive as a fraction of the whole sheet: 0.5 on 8 tiles becomes frame 4.
    const float tileCount = float(data.tilesX * data.tilesY);
    const bool frames = ps.HasFrames();
    const QuadUV firstTile = QuadUVAt(0.0F, data.tilesX, data.tilesY);
    const bool orthographic = data.orthographic;
    // Upper limit for a particle's size, as a share of the view's width. In perspective the width
    // grows with depth, and the minus sign cancels the negative view z in front of the camera.
    // With farPlaneWidth 200, maxParticleSize 0.5 and farClip 100 the factor is -1, so at z = -10
    // the limit is 10.
    const float sizeFactor = orthographic ? data.farPlaneWidth * data.maxParticleSize : -(data.farPlaneWidth * data.maxParticleSize / data.farClip);
    const Vector3f forward(V[8], V[9], V[10]);
    Vector3f right = Cross(Vector3f::yAxis, forward);
    const float rightLength = Magnitude(right);
    // The cross product is zero when forward is parallel to the y axis; dividing then would put
    // NaN into each vertical billboard.
    if (rightLength > 0.0F)
        right /= rightLength;
    for (size_t n = 0; n < count; ++n)
    {
        // Particles are indexed from first but vertices from 0, so out must already point at this
        // range's own part of the buffer.
        const size_t i = first + n;
        const float size = ps.Size(i);
        Vector3f corners[4];
        if (Mode == kRenderStretched)
        {
            const Vector3f W = O.MultiplyPoint3(ps.Position(i));
            const Vector3f H = V.MultiplyPoint3(W);
            // Motion relative to the scaled camera velocity, in world space.
            const Vector3f a = O.MultiplyVector3(ps.Velocity(i)) - data.cameraVelocity * data.cameraVelocityScale;
            const float a2 = SqrMagnitude(a);
            // The tail a * b is speed * velocityScale + lengthScale * size long: speed 4,
            // velocityScale 0.5, lengthScale 2 and size 1 give b = 1 and a tail of 4. The
            // threshold avoids dividing by a speed near zero; b = 0 then puts the tail on the head
            // and the quad has no area.
            const float b = a2 > 0.00001F ? data.velocityScale + data.lengthScale * size / std::sqrt(a2) : 0.0F;
            const Vector3f T = V.MultiplyPoint3(W - a * b);
            const float h = std::min(orthographic ? sizeFactor : sizeFactor * T.z, size) * 0.5F;
            const Vector3f d = H - T;
            // The x and y of the cross product of H and d. As H is also the line from the eye to
            // the particle, the result is at right angles to both the sight line and the streak,
            // which turns the quad's width towards the camera.
            float ex = H.y * d.z - H.z * d.y;
            float ey = H.z * d.x - H.x * d.z;
            const float length = std::sqrt(ex * ex + ey * ey);
            // Zero when the streak has no length or points straight along the sight line; the
            // offsets then stay zero instead of becoming NaN.
            if (length > 0.0F)
            {
                ex = ex / length * h;
                ey = ey / length * h;
            }
            const Vector3f e(ex, ey, 0.0F);
            // Corners 0 and 3 sit at the particle and 1 and 2 at the tail, so u runs from head to
            // tail.
            corners[0] = H + e;
            corners[1] = T + e;
            corners[2] = T - e;
            corners[3] = H - e;
        }
        else if (Mode == kRenderBillboard)
        {
            const Vector3f E = VO.MultiplyPoint3(ps.Position(i));
            const float h = std::min(orthographic ? sizeFactor : sizeFactor * E.z, size) * 0.5F;
            const float theta = ps.Rotation(i);
            // Both terms already carry the half size. At angle 0 they are c = h and s = 0, which
            // puts corner 0 at (-h, h), the upper left; a quarter turn gives c = 0 and s = h and
            // moves it to (h, h), so positive angles turn clockwise on screen.
            const float c = h * std::cos(theta);
            const float s = h * std::sin(theta);
            corners[0] = E + Vector3f(-c + s, c + s, 0.0F);
            corners[1] = E + Vector3f(c + s, c - s, 0.0F);
            corners[2] = E + Vector3f(c - s, -c - s, 0.0F);
            corners[3] = E + Vector3f(-c - s, -c + s, 0.0F);
        }
        else
        {
            // Here the corners lie at distance h from the centre, a quarter turn apart, so the
            // size is the quad's diagonal; in the plain billboard it is the side.
            const Vector3f W = O.MultiplyPoint3(ps.Position(i));
            const float z = V.MultiplyPoint3(W).z;
            const float h = std::min(orthographic ? sizeFactor : sizeFactor * z, size) * 0.5F;
            const float theta = ps.Rotation(i);
            const float c = h * std::cos(theta);
            const float s = h * std::sin(theta);
            if (Mode == kRenderHorizontalBillboard)
            {
                // Offsets are added in world space before the view transform, which keeps the quad
                // flat in the xz plane however the camera turns.
                corners[0] = V.MultiplyPoint3(W + Vector3f(-c, 0.0F, s));
                corners[1] = V.MultiplyPoint3(W + Vector3f(s, 0.0F, c));
                corners[2] = V.MultiplyPoint3(W + Vector3f(c, 0.0F, -s));
                corners[3] = V.MultiplyPoint3(W + Vector3f(-s, 0.0F, -c));
            }
            else
            {
                // Spanned by the world's y axis and the horizontal right vector, so the quad stays
                // upright when the camera pitches.
                const Vector3f& U = Vector3f::yAxis;
                corners[0] = V.MultiplyPoint3(W + right * c + U * s);
                corners[1] = V.MultiplyPoint3(W + U * c - right * s);
                corners[2] = V.MultiplyPoint3(W - right * c - U * s);
                corners[3] = V.MultiplyPoint3(W - U * c + right * s);
            }
        }
        if (frames)
            WriteQuad(out + n * 4, corners, ps.Color(i), QuadUVAt(ps.Frame(i) * tileCount, data.tilesX, data.tilesY));
        else
            WriteQuad(out + n * 4, corners, ps.Color(i), firstTile);
    }
}

// Turns the runtime mode into a template argument once per call. Values without a case of their
// own, kRenderMesh among them, are drawn as plain billboards.
template<class Source>
void BuildBillboardsInMode(const ParticleRenderData& data, const Source& ps, size_t first, size_t count, ParticleVertex* out)
{
    switch (data.renderMode)
    {
    case kRenderStretched:
        BuildBillboards<kRenderStretched>(data, ps, first, count, out);
        break;
    case kRenderHorizontalBillboard:
        BuildBillboards<kRenderHorizontalBillboard>(data, ps, first, count, out);
        break;
    case kRenderVerticalBillboard:
        BuildBillboards<kRenderVerticalBillboard>(data, ps, first, count, out);
        break;
    default:
        BuildBillboards<kRenderBillboard>(data, ps, first, count, out);
        break;
    }
}
}

void BuildBillboardVertices(const ParticleRenderData& data, const ParticleDrawInput& input, size_t first, size_t count, ParticleVertex* out)
{
    BuildBillboardsInMode(data, ArraySource{input}, first, count, out);
}

// The uvs are still those of tile 0 in the data's grid, so tilesX and tilesY must both be 1 for
// the whole texture to show.
void BuildBillboardVertices(const ParticleRenderData& data, const Particle* particles, size_t first, size_t count, ParticleVertex* out)
{
    BuildBillboardsInMode(data, RecordSource{particles}, first, count, out);
}

// Taking 1 off each quotient keeps the totals strictly below the limits. A mesh of 24 vertices and
// 36 indices gives min(2729, 887) = 887 particles, or 31932 indices; one of 40000 indices gives
// -1.
int MeshParticlesPerChunk(int vertexCount, int indexCount)
{
    if (vertexCount <= 0 || indexCount <= 0)
        return 0;
    return std::min(65536 / vertexCount - 1, 32000 / indexCount - 1);
}
