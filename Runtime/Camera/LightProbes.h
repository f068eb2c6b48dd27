#pragma once
#include <cstdint>
#include <vector>
#include "Runtime/Math/Vector3f.h"

class BaseRenderer;
class Renderer;
struct TransformInfo;

enum { kLightProbeSHFloatCount = 27 };

// One cell of the probe partition. Inner tetrahedra map (p - corner 3) to the first three
// barycentric weights with a 3 x 3 matrix; outer cells (indices[3] < 0) extend a hull
// triangle to infinity and map a position to the coefficients of the polynomial whose root is
// the distance along the hull rays: -1 a cubic, any other negative value a quadratic.
struct ProbeTetrahedron
{
    int32_t indices[4];
    // The cell across the face opposite corner k.
    int32_t neighbours[4];
    // Column-major 3 x 3, plus a translation in outer cells.
    float matrix[12];
};

// A level's baked probes: positions, partition, hull rays and 9 RGB SH coefficients per
// probe, coefficient-major.
struct LightProbeSet
{
    std::vector<Vector3f> positions;
    std::vector<ProbeTetrahedron> tetrahedra;
    int32_t tetrahedronCount = 0;
    std::vector<Vector3f> hullRays;
    std::vector<float> coefficients;
};

// Sums the SH of the corners of the cell holding position into sh. The walk starts at
// startIndex, or at *cellHint when startIndex is out of range and a hint is given; the cell
// found goes back to both. Weights that are not finite count as no probe at all.
void InterpolateProbeSH(const LightProbeSet& probes, const Vector3f& position, int32_t* cellHint, int32_t& startIndex,
    float sh[kLightProbeSHFloatCount], float weights[4], float& distance);

// The weights of position in one cell; the distance along the hull rays for outer cells.
void GetProbeCellWeights(const LightProbeSet& probes, int32_t cell, const Vector3f& position, float weights[4], float& distance);

// The distance along the hull rays at which an outer cell's triangle passes through the
// position; cubic: t^3 + a t^2 + b t + c = 0, else a t^2 + b t + c = 0.
float SolveHullDistance(bool cubic, float a, float b, float c);

// The level's probe set; null when the level has none. Not owned.
const LightProbeSet* GetLightProbeSet();
void SetLightProbeSet(const LightProbeSet* probes);

// The renderer component behind a drawn renderer when it samples the level's probes: it asks
// for them and the set has cells. Null otherwise, cheaply when the level has no probes.
Renderer* FindLightProbeRenderer(BaseRenderer* renderer);
// Adds the probe SH at the renderer's probe position to sh; the walk starts from the cell the
// renderer's last search ended in and leaves the new one there.
void AddLightProbeSH(Renderer& renderer, const TransformInfo& info, float sh[kLightProbeSHFloatCount]);
