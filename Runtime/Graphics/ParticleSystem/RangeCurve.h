#pragma once
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Graphics/ParticleSystem/PolynomialCurve.h"

#include <cstdint>

// A float setting of a particle system: a scalar, a curve, or a random pick between
// two curves or two constants, evaluated at a time in [0, 1] with a random value r.
class RangeCurve
{
public:
    enum Mode : int16_t
    {
        kModeScalar = 0,
        kModeCurve = 1,
        kModeTwoCurves = 2,
        kModeTwoConstants = 3
    };

    RangeCurve();

    float Evaluate(float t, float r) const
    {
        if (mode == kModeScalar)
            return scalar;
        if (mode == kModeTwoConstants)
            return scalar * maxConstant * r + scalar * minConstant * (1.0F - r);
        if (usePolynomials)
            return polyMax.Evaluate(t) * r + polyMin.Evaluate(t) * (1.0F - r);
        return EvaluateCurves(t, r);
    }

    // Whether the random value can change the result (in mode 1 through the
    // polynomials' blend, which rounds).
    bool UsesRandom() const { return mode == kModeTwoCurves || mode == kModeTwoConstants || (mode == kModeCurve && usePolynomials); }

    // Mode 0 with the given value.
    void SetScalar(float value);
    // Mode 3; the constants are the first keys of the two curves.
    void SetConstants(float minimum, float maximum, float scale = 1.0F);
    // Modes 1 and 2 without polynomial forms: evaluated through the keyed curves.
    void SetCurves(const AnimationCurve& maximum, const AnimationCurve* minimum, float scale);
    // Modes 1 and 2 through two cubics each (scalar folded in by the caller).
    void SetPolynomials(const PolynomialCurve& maximum, const PolynomialCurve* minimum, float scale);

    PolynomialCurve polyMax;
    PolynomialCurve polyMin;
    float scalar;
    int16_t mode;
    bool usePolynomials;
    AnimationCurve maxCurve;
    AnimationCurve minCurve;

    static const char* GetTypeString() { return "RangeCurve"; }
    // Stored as mode, scalar, the two constants and the two polynomial forms; keyed
    // curves are not stored, so a loaded curve mode always runs on its polynomials.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    float EvaluateCurves(float t, float r) const;
    void SetConstantKeys(float minimum, float maximum);

    // First key values of the two curves, kept for the constants mode.
    float maxConstant;
    float minConstant;
};

template<class TransferFunction>
void RangeCurve::Transfer(TransferFunction& transfer)
{
    int32_t storedMode = mode;
    float maximum = maxConstant;
    float minimum = minConstant;
    transfer.Transfer(storedMode, "mode");
    transfer.Transfer(scalar, "scalar");
    transfer.Transfer(maximum, "maxConstant");
    transfer.Transfer(minimum, "minConstant");
    transfer.Transfer(polyMax, "maxPolynomial");
    transfer.Transfer(polyMin, "minPolynomial");
    if constexpr (TransferFunction::IsReading())
    {
        // Unknown modes read as a scalar, the one mode that needs no curve.
        mode = storedMode >= kModeScalar && storedMode <= kModeTwoConstants ? int16_t(storedMode) : int16_t(kModeScalar);
        usePolynomials = mode == kModeCurve || mode == kModeTwoCurves;
        if (mode == kModeCurve)
            polyMin = polyMax;
        SetConstantKeys(minimum, maximum);
    }
}
