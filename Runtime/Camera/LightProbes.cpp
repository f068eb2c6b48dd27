/*
 * Blends baked light for a position by walking from cell to cell of the probe partition until no
 * weight is negative, then summing the corners' coefficients by those weights. Inner cells get
 * their weights from a matrix; outer cells solve a polynomial for how far the hull triangle must
 * travel along its rays to reach the position. The renderer functions at the end work on one
 * shared set pointer and carry each renderer's last cell into its next search, which keeps the
 * walk short when the renderer has moved little.
 */
#include "Runtime/Camera/LightProbes.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Filters/Renderer.h"

namespace
{
Vector3f MultiplyColumnMajor3x3(const float* m, const Vector3f& v)
{
    return Vector3f(m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z, m[2] * v.x + m[5] * v.y + m[8] * v.z);
}

// Returns one real root of t^3 + a t^2 + b t + c. For a = 0, b = 0, c = -8: f = 0, g = -4, h = 16,
// i = cbrt(4 + 4) = 2, and the root is 2.
double SolveCubic(double a, double b, double c)
{
    // Cardano on the depressed form y^3 + 3f y + 2g = 0 with t = y - e.
    const double e = a / 3.0;
    const double f = b / 3.0 - e * e;
    const double g = e * e * e - b * e / 2.0 + c / 2.0;
    const double h = f * f * f + g * g;
    if (h >= 0.0)
    {
        const double i = std::cbrt(std::sqrt(h) - g);
        // With f = 0 and g >= 0 the root above is 0 and f / i is undefined; then y^3 = -2g.
        if (std::fabs(i) < 1e-12)
            return std::cbrt(-2.0 * g) - e;
        // The two cube roots in Cardano's formula multiply to -f, so the second one is -f / i.
        return i - f / i - e;
    }
    // h < 0 means three real roots and forces f < 0, so s is real. Below, i - f / i equals 2
    // sqrt(-f) and the angle is at most pi / 3, which picks the largest root: t^3 - 3t gives
    // sqrt(3).
    const double s = std::sqrt(-f * f * f);
    const double i = std::cbrt(s);
    return std::cos(std::acos(-g / s) / 3.0) * (i - f / i) - e;
}

double SolveQuadratic(double a, double b, double c)
{
    // Dividing by a leading coefficient near zero would blow up, so the equation is then solved as
    // a linear one.
    if (std::fabs(a) >= 0.00001)
    {
        const double discriminant = b * b - 4.0 * a * c;
        if (discriminant < 0.0)
            return 0.0;
        // For a > 0 this is the larger root: a = 1, b = 1, c = -6 gives (5 - 1) / 2 = 2.
        return (std::sqrt(discriminant) - b) / (2.0 * a);
    }
    return std::fabs(b) > 0.00001 ? -c / b : 0.0;
}

// Twice the signed area of the triangle projected onto the plane of axes u and v.
float ProjectedArea(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, int u, int v)
{
    return (p1[u] - p0[u]) * (p2[v] - p0[v]) - (p2[u] - p0[u]) * (p1[v] - p0[v]);
}

void OuterCellWeights(const LightProbeSet& probes, const ProbeTetrahedron& cell, const Vector3f& p, float weights[4], float& distance)
{
    const Vector3f& p0 = probes.positions[cell.indices[0]];
    const Vector3f& p1 = probes.positions[cell.indices[1]];
    const Vector3f& p2 = probes.positions[cell.indices[2]];
    const float side = Dot(Cross(p2 - p0, p1 - p0), p - p0);
    if (side < 0.0F)
    {
        // Inside the hull: the walk leaves through the hull face.
        weights[0] = weights[1] = weights[2] = 0.0F;
        // As the one negative weight it makes SmallestWeight return 3, so the next cell is
        // neighbours[3].
        weights[3] = -1.0F;
        // Negative here, and scaled by twice the triangle's area, so it is not a length.
        distance = side;
        return;
    }
    const Vector3f coefficients = MultiplyColumnMajor3x3(cell.matrix, p) + Vector3f(cell.matrix[9], cell.matrix[10], cell.matrix[11]);
    const float t = SolveHullDistance(cell.indices[3] == -1, coefficients.x, coefficients.y, coefficients.z);
    // Each corner moves t along its own ray; the moved triangle contains p in its plane, so plain
    // barycentric weights apply.
    const Vector3f q0 = p0 + t * probes.hullRays[cell.indices[0]];
    const Vector3f q1 = p1 + t * probes.hullRays[cell.indices[1]];
    const Vector3f q2 = p2 + t * probes.hullRays[cell.indices[2]];

    const Vector3f normal = Cross(q1 - q0, q2 - q0);
    // Drop the axis where the normal is largest. Dropping another could flatten the triangle to a
    // line and bring area close to zero.
    const float nx = std::fabs(normal.x), ny = std::fabs(normal.y), nz = std::fabs(normal.z);
    int u = 1, v = 2;
    if (ny > nx && ny >= nz)
        u = 0, v = 2;
    else if (nz > nx && nz > ny)
        u = 0, v = 1;
    const float area = ProjectedArea(q0, q1, q2, u, v);
    // The sign of a projected area depends on winding and axes, but it cancels in the division.
    weights[0] = ProjectedArea(p, q1, q2, u, v) / area;
    weights[1] = ProjectedArea(q0, p, q2, u, v) / area;
    weights[2] = 1.0F - weights[0] - weights[1];
    weights[3] = 0.0F;
    distance = t;
}

// Ties go to the higher index, and four NaN weights give 3 because each comparison fails.
int SmallestWeight(const float w[4])
{
    if (w[0] < w[1] && w[0] < w[2] && w[0] < w[3])
        return 0;
    if (w[1] < w[2] && w[1] < w[3])
        return 1;
    return w[2] < w[3] ? 2 : 3;
}
}

float SolveHullDistance(bool cubic, float a, float b, float c)
{
    return float(cubic ? SolveCubic(a, b, c) : SolveQuadratic(a, b, c));
}

void GetProbeCellWeights(const LightProbeSet& probes, int32_t index, const Vector3f& position, float weights[4], float& distance)
{
    const ProbeTetrahedron& cell = probes.tetrahedra[index];
    if (cell.indices[3] < 0)
    {
        OuterCellWeights(probes, cell, position, weights, distance);
        return;
    }
    const Vector3f w = MultiplyColumnMajor3x3(cell.matrix, position - probes.positions[cell.indices[3]]);
    weights[0] = w.x;
    weights[1] = w.y;
    weights[2] = w.z;
    // The weights sum to 1, so 0.2, 0.3 and 0.1 leave 0.4. distance is not written for an inner
    // cell and keeps the caller's value.
    weights[3] = 1.0F - w.x - w.y - w.z;
}

void InterpolateProbeSH(const LightProbeSet& probes, const Vector3f& position, int32_t* cellHint, int32_t& startIndex,
    float sh[kLightProbeSHFloatCount], float weights[4], float& distance)
{
    std::fill(sh, sh + kLightProbeSHFloatCount, 0.0F);
    std::fill(weights, weights + 4, 0.0F);
    // Taking the smaller count keeps every index inside the array if the two disagree.
    const int32_t count = std::min<int32_t>(probes.tetrahedronCount, int32_t(probes.tetrahedra.size()));
    if (count <= 0)
    {
        startIndex = -1;
        return;
    }
    const auto inRange = [count](int32_t index) { return index >= 0 && index < count; };
    if (!inRange(startIndex) && cellHint != nullptr)
        startIndex = *cellHint;
    // A stale hint, say from a set with more cells, falls back to cell 0.
    if (!inRange(startIndex))
        startIndex = 0;

    // Each step crosses the face opposite the corner with the smallest weight, towards the
    // position. The limit of count steps ends a walk that would otherwise circle.
    for (int32_t step = 0; step < count; ++step)
    {
        GetProbeCellWeights(probes, startIndex, position, weights, distance);
        if (weights[0] >= 0.0F && weights[1] >= 0.0F && weights[2] >= 0.0F && weights[3] >= 0.0F)
            break;
        startIndex = probes.tetrahedra[startIndex].neighbours[SmallestWeight(weights)];
        // A partition without that neighbour ends the walk outside every cell.
        if (!inRange(startIndex))
            break;
    }
    // A degenerate cell (a collapsed hull triangle, say) gives no usable weights: no probe then.
    const bool finite = std::all_of(weights, weights + 4, [](float w) { return std::isfinite(w); });
    if (!finite)
        std::fill(weights, weights + 4, 0.0F);
    // No cell was found: sh stays zero and the hint keeps its old value.
    if (!inRange(startIndex))
        return;
    // Stored before the finite test below, so a degenerate cell is remembered too.
    if (cellHint != nullptr)
        *cellHint = startIndex;
    if (!finite)
        return;
    const ProbeTetrahedron& cell = probes.tetrahedra[startIndex];
    // A negative fourth index marks an outer cell and must not be used to index the coefficients.
    const int corners = cell.indices[3] < 0 ? 3 : 4;
    for (int k = 0; k < corners; ++k)
    {
        const float* source = &probes.coefficients[size_t(cell.indices[k]) * kLightProbeSHFloatCount];
        for (int j = 0; j < kLightProbeSHFloatCount; ++j)
            sh[j] += weights[k] * source[j];
    }
}

namespace
{
const LightProbeSet* s_LightProbeSet = nullptr;
}

const LightProbeSet* GetLightProbeSet()
{
    return s_LightProbeSet;
}

void SetLightProbeSet(const LightProbeSet* probes)
{
    // Only the pointer is kept, so the set must stay alive until another set or null replaces it.
    s_LightProbeSet = probes;
}

Renderer* FindLightProbeRenderer(BaseRenderer* renderer)
{
    const LightProbeSet* probes = s_LightProbeSet;
    if (probes == nullptr || probes->tetrahedronCount <= 0 || renderer == nullptr)
        return nullptr;
    // Intermediate renderers are no components and never sample probes.
    Renderer* component = dynamic_cast<Renderer*>(renderer);
    return component != nullptr && component->GetUseLightProbes() ? component : nullptr;
}

void AddLightProbeSH(Renderer& renderer, const TransformInfo& info, float sh[kLightProbeSHFloatCount])
{
    if (s_LightProbeSet == nullptr)
        return;
    // InterpolateProbeSH overwrites its output, so a local array takes the result before it is
    // added to sh.
    float probeSH[kLightProbeSHFloatCount];
    float weights[4];
    float distance = 0.0F;
    // Out of range on purpose, so that the hint chooses the first cell.
    int32_t start = -1;
    int32_t hint = renderer.GetLightProbeCellHint();
    InterpolateProbeSH(*s_LightProbeSet, renderer.GetLightProbePosition(&info), &hint, start, probeSH, weights, distance);
    renderer.SetLightProbeCellHint(hint);
    for (int i = 0; i < kLightProbeSHFloatCount; ++i)
        sh[i] += probeSH[i];
}
