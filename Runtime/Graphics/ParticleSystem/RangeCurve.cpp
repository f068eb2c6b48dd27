/*
 * Sets up a particle setting in one of its four modes and evaluates its keyed curves. Each setter
 * writes mode, scalar and usePolynomials together, as Evaluate chooses its path from them; data
 * belonging to other modes may stay behind unread.
 */
#include "Runtime/Graphics/ParticleSystem/RangeCurve.h"

namespace
{
const PolynomialCurve kZeroPolynomial = {{{0.0F, 0.0F, 0.0F, 0.0F}, {0.0F, 0.0F, 0.0F, 0.0F}}, 0.5F};
}

RangeCurve::RangeCurve()
    : polyMax(kZeroPolynomial), polyMin(kZeroPolynomial), scalar(0.0F), mode(kModeScalar), usePolynomials(false),
      maxConstant(0.0F), minConstant(0.0F)
{
    SetConstantKeys(0.0F, 0.0F);
}

void RangeCurve::SetScalar(float value)
{
    mode = kModeScalar;
    scalar = value;
    usePolynomials = false;
}

void RangeCurve::SetConstants(float minimum, float maximum, float scale)
{
    mode = kModeTwoConstants;
    scalar = scale;
    usePolynomials = false;
    SetConstantKeys(minimum, maximum);
}

void RangeCurve::SetCurves(const AnimationCurve& maximum, const AnimationCurve* minimum, float scale)
{
    mode = minimum != nullptr ? kModeTwoCurves : kModeCurve;
    scalar = scale;
    usePolynomials = false;
    maxCurve = maximum;
    // A single curve fills both slots, so the minimum never holds keys from an earlier setting.
    minCurve = minimum != nullptr ? *minimum : maximum;
    maxConstant = maxCurve.GetKeys().empty() ? 0.0F : maxCurve.GetKeys()[0].value;
    minConstant = minCurve.GetKeys().empty() ? 0.0F : minCurve.GetKeys()[0].value;
}

void RangeCurve::SetPolynomials(const PolynomialCurve& maximum, const PolynomialCurve* minimum, float scale)
{
    mode = minimum != nullptr ? kModeTwoCurves : kModeCurve;
    // Kept for storage only: Evaluate does not multiply the polynomials by it.
    scalar = scale;
    usePolynomials = true;
    polyMax = maximum;
    polyMin = minimum != nullptr ? *minimum : maximum;
}

// Curve mode returns before r matters. Otherwise r weighs the maximum: values 4 and 2 with scalar
// 1 and r = 0.25 give 1 + 1.5 = 2.5.
float RangeCurve::EvaluateCurves(float t, float r) const
{
    const float v = maxCurve.Evaluate(t) * scalar;
    if (mode == kModeCurve)
        return v;
    return v * r + minCurve.Evaluate(t) * scalar * (1.0F - r);
}

// Writes keys and cached constants together so that they cannot disagree.
void RangeCurve::SetConstantKeys(float minimum, float maximum)
{
    const Keyframe maxKey = {0.0F, maximum, 0.0F, 0.0F};
    const Keyframe minKey = {0.0F, minimum, 0.0F, 0.0F};
    maxCurve.SetKeys(&maxKey, 1);
    minCurve.SetKeys(&minKey, 1);
    maxConstant = maximum;
    minConstant = minimum;
}
