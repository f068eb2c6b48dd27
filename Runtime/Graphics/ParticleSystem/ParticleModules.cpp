/*
 * Implements the stages a particle passes through. At spawn, StartValuesModule::Start fills the
 * new elements and EmitterShapeModule::Place then moves and redirects them. In each step
 * StartValuesModule::Update clears the animated velocity and rotational speed and applies gravity,
 * after which the lifetime, limit and speed functions add to or correct those values; none of
 * these step functions moves a particle. The colour, size and tile functions write to separate
 * output arrays and leave the particles unchanged. Most curves are read at the particle's age or
 * speed together with its stored random value, so a particle keeps its own variation for life.
 */
#include "Runtime/Graphics/ParticleSystem/ParticleModules.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Graphics/ParticleSystem/ParticleColorOps.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/MathUtilities.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Shaders/VertexBufferData.h"

#include <algorithm>
#include <cmath>

// Multiplies by the transposed 3x3 part, which equals the inverse as long as the matrix rotates
// without scaling. Translation plays no part, so this suits directions and not points.
Vector3f InverseRotate(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z, m[8] * v.x + m[9] * v.y + m[10] * v.z);
}

namespace
{

// Vectors too short to have a reliable direction become zero, so callers must cope with a zero
// result.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001F ? v / length : Vector3f::zero;
}

// Unit direction from one value, scaled by the square root of a second.
void RandomPointInUnitDisc(XorshiftRandomState& random, float& x, float& y)
{
    const float theta = (1.0F - UniformRandom01(random)) * kTwoPI;
    // The square root spreads the points evenly over the area: half of the draws land within 0.707
    // of the centre, a circle that holds half of the disc.
    const float r = std::sqrt(1.0F - UniformRandom01(random));
    x = std::cos(theta) * r;
    y = std::sin(theta) * r;
}

void Triple(const ParticleArrays& ps, size_t i, float out[3])
{
    ParticleRandomTriple(ps.randomValue[i], out);
}
}

Vector3f RandomUnitVector(XorshiftRandomState& random)
{
    // Slices of equal height cover equal areas of a sphere, so an even z gives even directions
    // without bunching at the poles.
    const float z = 1.0F - 2.0F * UniformRandom01(random);
    const float theta = (1.0F - UniformRandom01(random)) * kTwoPI;
    // The maximum keeps a rounding error near the poles from putting a negative number under the
    // root.
    const float r = std::sqrt(std::max(1.0F - z * z, 0.0F));
    return Vector3f(r * std::cos(theta), r * std::sin(theta), z);
}

// Removes the share dampen of the excess over the limit and keeps the sign: -10 with limit 4 and
// dampen 0.25 gives -(4 + 6 * 0.75) = -8.5. A dampen of 1 cuts to the limit, 0 changes nothing.
float DampenedLimit(float x, float limit, float dampen)
{
    const float magnitude = Abs(x);
    if (magnitude <= limit)
        return x;
    const float sign = x < 0.0F ? -1.0F : 1.0F;
    return sign * (limit + (magnitude - limit) * (1.0F - dampen));
}

Vector3f ToSimulationSpace(const Vector3f& v, bool moduleInWorldSpace, const ParticleSystemSettings& settings, const ParticleSystemRunState& state)
{
    const bool systemInWorldSpace = !settings.useLocalSpace;
    if (moduleInWorldSpace == systemInWorldSpace)
        return v;
    // The spaces differ at this point, so a world-space system implies a vector in emitter space;
    // the remaining case is a world vector for a local system.
    if (systemInWorldSpace)
        return state.emitterMatrix.MultiplyVector3(v);
    return InverseRotate(state.emitterMatrix, v);
}

StartValuesModule::StartValuesModule() : gravityModifier(0.0F), inheritVelocity(0.0F), maxNumParticles(1000)
{
    lifetime.SetScalar(5.0F);
    speed.SetScalar(5.0F);
    color = MakeConstantRangeGradient(ColorRGBA32(255, 255, 255, 255));
    size.SetScalar(1.0F);
    rotation.SetScalar(0.0F);
    SeedXorshiftRandom(random, 0);
}

// Covers the particles from first to the end of the array, which must already have been resized. e
// is the time at which the start curves are read and is the same for the whole batch.
void StartValuesModule::Start(ParticleArrays& ps, const Matrix4x4f& matrix, size_t first, float e)
{
    const Vector3f origin = matrix.GetPosition();
    const Vector3f forward = matrix.MultiplyVector3(Vector3f::zAxis);
    const size_t count = ps.array_size();
    for (size_t i = first; i < count; ++i)
    {
        // One draw decides colour, size, life and rotation together, and it is stored because
        // later modules seed their own variation from it.
        const float r = UniformRandom01(random);
        ps.randomValue[i] = r;
        ps.color[i] = ColorRGBA32(color.Evaluate(e, r));
        ps.size[i] = std::max(size.Evaluate(e, r), 0.0F);
        const float life = std::max(lifetime.Evaluate(e, r), 0.0F);
        ps.lifetime[i] = life;
        ps.startLifetime[i] = life;
        ps.rotation[i] = rotation.Evaluate(e, r);
        // Place adds its offset to this position and reuses the length of this velocity, so both
        // must be written before it runs.
        ps.position[i] = origin;
        ps.velocity[i] = forward;
        ps.animatedVelocity[i] = Vector3f::zero;
        ps.rotationalSpeed[i] = 0.0F;
        if (ps.usesAxisOfRotation)
            ps.axisOfRotation[i] = Vector3f::zAxis;
        if (ps.usesEmitAccumulator)
            ps.emitAccumulator[i] = 0.0F;
    }
}

// Must run before the other modules of a step: they add to the animated velocity and rotational
// speed, which would otherwise pile up from step to step.
void StartValuesModule::Update(ParticleArrays& ps, const ParticleSystemSettings& settings, const ParticleSystemRunState& state, size_t first, size_t end, float h, const Vector3f& gravity) const
{
    Vector3f g = gravity * gravityModifier;
    // Gravity arrives in world space, while a local system keeps its velocities in the emitter's
    // frame.
    if (settings.useLocalSpace)
        g = InverseRotate(state.emitterMatrix, g);
    const Vector3f gh = g * h;
    for (size_t i = first; i < end; ++i)
    {
        ps.animatedVelocity[i] = Vector3f::zero;
        ps.velocity[i] += gh;
        ps.rotationalSpeed[i] = 0.0F;
    }
}

EmitterShapeModule::EmitterShapeModule()
    : enabled(true), type(kCone), radius(1.0F), angle(25.0F), boxSize(1.0F, 1.0F, 1.0F), placementMode(kVertex),
      triangles(kMemParticles), totalArea(0.0F), randomDirection(false)
{
    SeedXorshiftRandom(random, 0);
}

// Prepares the mesh and the area table that Place and PointOnMesh use, so it has to run again
// after the mesh changes.
void EmitterShapeModule::BuildTriangleTable()
{
    // Cleared before the early return, so an unusable mesh leaves an empty table and not the
    // triangles of the previous one.
    triangles.resize_uninitialized(0);
    totalArea = 0.0F;
    const Mesh* m = mesh.Resolve();
    resolvedMesh = const_cast<Mesh*>(m);
    if (m == nullptr || m->GetVertexCount() == 0 || m->GetSubMeshCount() == 0)
        return;
    std::vector<uint32_t> indices;
    m->GetTriangles(indices, 0);
    StrideIterator<Vector3f> positions = m->GetVertexData().OpenVertexChannel<Vector3f>(kShaderChannelVertex);
    const uint32_t vertexCount = m->GetVertexCount();
    // The bound drops an incomplete last triple: 7 indices give two triangles.
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        if (indices[t] >= vertexCount || indices[t + 1] >= vertexCount || indices[t + 2] >= vertexCount || indices[t + 2] > 0xFFFF)
            continue;
        const Vector3f& a = positions[indices[t]];
        const Vector3f& b = positions[indices[t + 1]];
        const Vector3f& c = positions[indices[t + 2]];
        Triangle triangle;
        // The cross product's length is the area of the parallelogram, twice that of the triangle:
        // legs of 3 and 4 at a right angle give 12, so 6.
        triangle.area = Magnitude(Cross(b - a, c - a)) * 0.5F;
        for (int k = 0; k < 3; ++k)
            triangle.indices[k] = uint16_t(indices[t + size_t(k)]);
        triangles.push_back(triangle);
        // Summed in table order, the same order in which PointOnMesh adds the areas up again to
        // find its triangle.
        totalArea += triangle.area;
    }
}

namespace
{
struct MeshPoint
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
};

MeshPoint PointOnMesh(EmitterShapeModule& shape, const Mesh& mesh)
{
    const VertexData& data = mesh.GetVertexData();
    StrideIterator<Vector3f> positions = data.OpenVertexChannel<Vector3f>(kShaderChannelVertex);
    StrideIterator<Vector3f> normals = data.OpenVertexChannel<Vector3f>(kShaderChannelNormal);
    StrideIterator<ColorRGBA32> colors = data.OpenVertexChannel<ColorRGBA32>(kShaderChannelColor);
    MeshPoint point;
    // An empty triangle table also falls back to picking a vertex. Meshes without colours yield
    // white, which leaves the particle's colour unchanged when multiplied.
    if (shape.placementMode == EmitterShapeModule::kVertex || shape.triangles.empty())
    {
        const int v = RandomRangeInt(shape.random, 0, int(mesh.GetVertexCount()));
        point.position = positions[size_t(v)];
        point.normal = normals.IsNull() ? Vector3f::zero : normals[size_t(v)];
        point.color = colors.IsNull() ? ColorRGBA32(255, 255, 255, 255) : colors[size_t(v)];
        return point;
    }
    const float w = UniformRandom01(shape.random);
    // Picks a triangle in proportion to its area. With areas 1 and 3 and w = 0.5 the target is 2;
    // the running sum goes 1, then 4, so the second triangle is taken.
    const float target = (1.0F - w) * shape.totalArea;
    size_t chosen = 0;
    float sum = 0.0F;
    for (size_t t = 0; t < shape.triangles.size(); ++t)
    {
        sum += shape.triangles[t].area;
        if (target <= sum)
        {
            chosen = t;
            break;
        }
    }
    float a = UniformRandom01(shape.random);
    float b = UniformRandom01(shape.random);
    // The two draws cover a square; folding the far half back keeps the point inside the triangle
    // and evenly spread. 0.7 and 0.6 become 0.3 and 0.4, leaving 0.3 for the third weight.
    if (a + b > 1.0F)
    {
        a = 1.0F - a;
        b = 1.0F - b;
    }
    float weights[3] = {a, b, 1.0F - a - b};
    // Moves the point onto the edge opposite a random corner while the weights still add up to 1:
    // 0.2, 0.3, 0.5 with corner 2 becomes 0.45, 0.55, 0.
    if (shape.placementMode == EmitterShapeModule::kEdge)
    {
        const int corner = RandomRangeInt(shape.random, 0, 3);
        const float half = weights[corner] * 0.5F;
        weights[(corner + 1) % 3] += half;
        weights[(corner + 2) % 3] += half;
        weights[corner] = 0.0F;
    }
    const uint16_t* idx = shape.triangles[chosen].indices;
    point.position = Vector3f::zero;
    point.normal = Vector3f::zero;
    ColorRGBAf color(0.0F, 0.0F, 0.0F, 0.0F);
    for (int k = 0; k < 3; ++k)
    {
        // The blended normal is usually shorter than 1; Place normalizes it.
        point.position += positions[idx[k]] * weights[k];
        if (!normals.IsNull())
            point.normal += normals[idx[k]] * weights[k];
        if (!colors.IsNull())
            color = color + colors[idx[k]].ToColorRGBAf() * weights[k];
    }
    point.color = colors.IsNull() ? ColorRGBA32(255, 255, 255, 255) : ColorRGBA32(color);
    return point;
}
}

// Expects that Start has already run on the same range, since it builds on the position, velocity
// and colour found there.
void EmitterShapeModule::Place(ParticleArrays& ps, const Matrix4x4f& matrix, size_t first)
{
    const Mesh* m = resolvedMesh;
    // Without a usable mesh the particles keep what Start gave them: the emitter's origin and its
    // forward direction.
    if (type == kMesh && (m == nullptr || m->GetVertexCount() == 0))
        return;
    const Vector3f origin = matrix.GetPosition();
    const size_t count = ps.array_size();
    for (size_t i = first; i < count; ++i)
    {
        Vector3f p = Vector3f::zero;
        Vector3f d = Vector3f::zAxis;
        bool multiplyColor = false;
        ColorRGBA32 meshColor(255, 255, 255, 255);
        switch (type)
        {
        case kSphere:
        case kHemiSphere:
        {
            const Vector3f u = RandomUnitVector(random);
            // The cube root spreads the points evenly through the volume: half of the radius
            // encloses an eighth of the ball, and the cube root of 0.125 is 0.5.
            p = u * (radius * std::cbrt(UniformRandom01(random)));
            // Mirroring the lower half upwards keeps the density even and needs no second draw.
            if (type == kHemiSphere)
                p.z = Abs(p.z);
            d = p;
            break;
        }
        case kSphereShell:
        case kHemiSphereShell:
            p = RandomUnitVector(random) * radius;
            if (type == kHemiSphereShell)
                p.z = Abs(p.z);
            d = p;
            break;
        case kCone:
        {
            float qx, qy;
            RandomPointInUnitDisc(random, qx, qy);
            p = Vector3f(radius * qx, radius * qy, 0.0F);
            // A second, independent draw tilts the direction, so it is not tied to where on the
            // base the particle starts.
            RandomPointInUnitDisc(random, qx, qy);
            // angle is in degrees and measures from the axis to the rim: 25 gives about 0.436
            // radians, reached when the disc point lies on the edge.
            const float a = angle / 360.0F * kTwoPI;
            d = Vector3f(std::sin(a) * qx, std::sin(a) * qy, std::cos(a));
            break;
        }
        case kBox:
            // boxSize holds full extents around the centre, so a size of 1 spans -0.5 to 0.5. The
            // direction stays on the z axis.
            p.x = XorshiftRandomRange(random, -boxSize.x * 0.5F, boxSize.x * 0.5F);
            p.y = XorshiftRandomRange(random, -boxSize.y * 0.5F, boxSize.y * 0.5F);
            p.z = XorshiftRandomRange(random, -boxSize.z * 0.5F, boxSize.z * 0.5F);
            break;
        case kMesh:
        {
            const MeshPoint point = PointOnMesh(*this, *m);
            p = point.position;
            d = point.normal;
            meshColor = point.color;
            multiplyColor = true;
            break;
        }
        default:
            break;
        }
        // Replaces the shape's direction but keeps its position.
        if (randomDirection)
            d = RandomUnitVector(random);
        // A zero direction, as from a mesh without normals, stays zero and leaves the particle
        // with no start velocity.
        d = NormalizeOrZero(d);
        ps.velocity[i] = matrix.MultiplyVector3(d * Magnitude(ps.velocity[i]));
        // The origin is subtracted because Start has already put it into the position; adding the
        // whole point would count it twice.
        const Vector3f offset = matrix.MultiplyPoint3(p) - origin;
        ps.position[i] += offset;
        if (ps.usesAxisOfRotation)
        {
            Vector3f axis = Cross(-d, Vector3f::zAxis);
            // d nearly parallel to z, within about 6 degrees, gives a cross product too short to
            // use. The offset is tried next, and y is the last resort, so the vector normalized
            // below is not close to zero.
            if (SqrMagnitude(axis) <= 0.01F)
                axis = Cross(-offset, Vector3f::zAxis);
            if (SqrMagnitude(axis) <= 0.01F)
                axis = Vector3f::yAxis;
            ps.axisOfRotation[i] = Normalize(axis);
        }
        if (multiplyColor)
            ps.color[i] = ColorMultiply32(ps.color[i], meshColor);
    }
}

void TextureTilesModule::Frames(const ParticleArrays& ps, float* frames, size_t count) const
{
    for (size_t i = 0; i < count; ++i)
    {
        // Keeps the fractional part so the animation repeats: 3 cycles at a curve value of 0.5
        // give 1.5, hence 0.5. A result of exactly 1 wraps to 0.
        float w = cycles * frameOverTime.Evaluate(ps.GetAge(i), ps.randomValue[i]);
        w -= std::floor(w);
        float f = 0.0F;
        if (animationType == 0)
            f = w;
        else if (animationType == 1)
        {
            // The frame is a fraction of the whole sheet. With 4 rows, row 2 and w = 0.5 it is (2
            // + 0.5) / 4 = 0.625. A random row comes from the stored value, so the particle stays
            // in it.
            const float row = randomRow ? float(tilesY) * ps.randomValue[i] : float(rowIndex);
            f = (std::floor(row) + w) / float(tilesY);
        }
        frames[i] = f;
    }
}

LifetimeForceModule::LifetimeForceModule() : enabled(false), inWorldSpace(false), randomizePerFrame(false)
{
    SeedXorshiftRandom(random, 0);
}

void UpdateLifetimeRotation(const LifetimeRotationModule& module, ParticleArrays& ps, size_t first, size_t end)
{
    for (size_t i = first; i < end; ++i)
        ps.rotationalSpeed[i] += module.curve.Evaluate(ps.GetAge(i), ps.randomValue[i]);
}

// Adds to the animated velocity without a time step, because that value is rebuilt in each step
// and is not accumulated.
void UpdateLifetimeVelocity(const LifetimeVelocityModule& module, ParticleArrays& ps, const ParticleSystemSettings& settings, const ParticleSystemRunState& state, size_t first, size_t end)
{
    if (module.x.mode == RangeCurve::kModeScalar && module.y.mode == RangeCurve::kModeScalar && module.z.mode == RangeCurve::kModeScalar)
    {
        // Constant over life: one vector for every particle.
        const Vector3f v = ToSimulationSpace(Vector3f(module.x.scalar, module.y.scalar, module.z.scalar), module.inWorldSpace, settings, state);
        for (size_t i = first; i < end; ++i)
            ps.animatedVelocity[i] += v;
        return;
    }
    // The triple costs a seeding per particle; curves that ignore it skip it.
    const bool random = module.x.UsesRandom() || module.y.UsesRandom() || module.z.UsesRandom();
    for (size_t i = first; i < end; ++i)
    {
        float r[3] = {0.0F, 0.0F, 0.0F};
        if (random)
            Triple(ps, i, r);
        const float age = ps.GetAge(i);
        const Vector3f v(module.x.Evaluate(age, r[0]), module.y.Evaluate(age, r[1]), module.z.Evaluate(age, r[2]));
        ps.animatedVelocity[i] += ToSimulationSpace(v, module.inWorldSpace, settings, state);
    }
}

// Unlike the lifetime velocity, this changes the lasting velocity, so the value is an acceleration
// and is multiplied by h.
void UpdateLifetimeForce(LifetimeForceModule& module, ParticleArrays& ps, const ParticleSystemSettings& settings, const ParticleSystemRunState& state, size_t first, size_t end, float h)
{
    const bool random = module.x.UsesRandom() || module.y.UsesRandom() || module.z.UsesRandom();
    for (size_t i = first; i < end; ++i)
    {
        float r[3];
        // Fresh draws in each step make the force jitter. Otherwise the triple derived from the
        // particle's random value gives it the same three numbers throughout its life.
        if (module.randomizePerFrame)
        {
            r[0] = UniformRandom01(module.random);
            r[1] = UniformRandom01(module.random);
            r[2] = UniformRandom01(module.random);
        }
        else if (random)
            Triple(ps, i, r);
        else
            r[0] = r[1] = r[2] = 0.0F;
        const float age = ps.GetAge(i);
        const Vector3f v(module.x.Evaluate(age, r[0]), module.y.Evaluate(age, r[1]), module.z.Evaluate(age, r[2]));
        ps.velocity[i] += ToSimulationSpace(v, module.inWorldSpace, settings, state) * h;
    }
}

// Limits the sum of both velocities but can store the result in just one, so the animated part is
// subtracted again. With velocity 6, animated 4, limit 5 and dampen 1 the velocity becomes 1, and
// the sum is 5. It has to follow the modules that add velocity.
void UpdateVelocityLimit(const VelocityLimitModule& module, ParticleArrays& ps, size_t first, size_t end)
{
    if (module.separateAxes)
    {
        const bool randomAxes = module.x.UsesRandom() || module.y.UsesRandom() || module.z.UsesRandom();
        const RangeCurve* curves[3] = {&module.x, &module.y, &module.z};
        for (size_t i = first; i < end; ++i)
        {
            const Vector3f total = ps.velocity[i] + ps.animatedVelocity[i];
            const float age = ps.GetAge(i);
            float r[3] = {0.0F, 0.0F, 0.0F};
            if (randomAxes)
                Triple(ps, i, r);
            for (int c = 0; c < 3; ++c)
                ps.velocity[i][c] = DampenedLimit(total[c], curves[c]->Evaluate(age, r[c]), module.dampen) - ps.animatedVelocity[i][c];
        }
        return;
    }
    const bool constantLimit = module.magnitude.mode == RangeCurve::kModeScalar;
    for (size_t i = first; i < end; ++i)
    {
        const Vector3f total = ps.velocity[i] + ps.animatedVelocity[i];
        const float speed2 = SqrMagnitude(total);
        // The sign test below matters because squaring hides it: a limit of -5 would otherwise let
        // speeds up to 5 pass.
        const float limit = constantLimit ? module.magnitude.scalar : module.magnitude.Evaluate(ps.GetAge(i), ps.randomValue[i]);
        // At or under the limit the speed is kept as it is.
        if (limit >= 0.0F && speed2 <= limit * limit)
            continue;
        const float speed = std::sqrt(speed2);
        // A speed close to zero cannot be divided by, so the total is set to zero.
        const float scale = speed > 0.00001F ? DampenedLimit(speed, limit, module.dampen) / speed : 0.0F;
        ps.velocity[i] = total * scale - ps.animatedVelocity[i];
    }
}

// Reads the combined velocity, so the result depends on which velocity modules have run before it
// in the step.
void UpdateSpeedRotation(const SpeedRotationModule& module, ParticleArrays& ps, size_t first, size_t end)
{
    for (size_t i = first; i < end; ++i)
    {
        const float speed = Magnitude(ps.velocity[i] + ps.animatedVelocity[i]);
        ps.rotationalSpeed[i] += module.curve.Evaluate(module.range.Time(speed), ps.randomValue[i]);
    }
}

// colors must hold the base colours on entry, one for each of the first count particles. The
// module multiplies into them, so several colour modules can be applied in turn.
void ApplyLifetimeColor(const LifetimeColorModule& module, const ParticleArrays& ps, ColorRGBA32* colors, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        colors[i] = ColorMultiply32(colors[i], ColorRGBA32(module.gradient.Evaluate(ps.GetAge(i), ps.randomValue[i])));
}

void ApplySpeedColor(const SpeedColorModule& module, const ParticleArrays& ps, ColorRGBA32* colors, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const float speed = Magnitude(ps.velocity[i] + ps.animatedVelocity[i]);
        colors[i] = ColorMultiply32(colors[i], ColorRGBA32(module.gradient.Evaluate(module.range.Time(speed), ps.randomValue[i])));
    }
}

void ApplyLifetimeSize(const LifetimeSizeModule& module, const ParticleArrays& ps, float* sizes, size_t count)
{
    // A curve that dips below zero gives size 0 and not a negative size.
    for (size_t i = 0; i < count; ++i)
        sizes[i] *= std::max(module.curve.Evaluate(ps.GetAge(i), ps.randomValue[i]), 0.0F);
}

void ApplySpeedSize(const SpeedSizeModule& module, const ParticleArrays& ps, float* sizes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const float speed = Magnitude(ps.velocity[i] + ps.animatedVelocity[i]);
        sizes[i] *= std::max(module.curve.Evaluate(module.range.Time(speed), ps.randomValue[i]), 0.0F);
    }
}

// Rebuilds the planes from their transforms, in the space in which the particles are simulated.
void CollisionPlanesModule::GatherPlanes(const ParticleSystemSettings& settings, const ParticleSystemRunState& state)
{
    planeCount = 0;
    Matrix4x4f inverse;
    const bool local = settings.useLocalSpace;
    // The inverse is computed for local systems alone and stays unset otherwise, so its uses below
    // sit behind the same flag.
    if (local)
        InvertMatrix4x4Affine(state.emitterMatrix, inverse);
    for (int k = 0; k < kMaxPlanes; ++k)
    {
        Transform* transform = planeTransforms[k].Resolve();
        // Empty slots are skipped and the planes packed together, so a plane's index need not
        // match that of its transform.
        if (transform == nullptr)
            continue;
        Vector3f point = transform->GetPosition();
        // The plane faces along the transform's y axis.
        Vector3f normal = RotateVectorByQuat(transform->GetRotation(), Vector3f::yAxis);
        if (local)
        {
            point = inverse.MultiplyPoint3(point);
            normal = inverse.MultiplyVector3(normal);
        }
        float invLength;
        Plane& plane = planes[planeCount++];
        plane.normal = NormalizeRobust(normal, invLength);
        // normal is still unnormalized here, so the dot product is scaled by the reciprocal length
        // to match plane.normal. Normal (0, 2, 0) at point (0, 3, 0) gives -6 * 0.5 = -3, the
        // plane y = 3.
        plane.distance = -Dot(normal, point) * invLength;
    }
}
