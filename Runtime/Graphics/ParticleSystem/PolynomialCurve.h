#pragma once
#include "Runtime/Serialize/SerializeTraits.h"

// Two cubics split at one time: the fast form of a keyed curve, scalar already folded in.
struct PolynomialCurve
{
    // (c0, c1, c2, c3) giving ((c0 t + c1) t + c2) t + c3.
    float segments[2][4];
    float timeValue;

    float Evaluate(float t) const
    {
        const float* c = segments[0];
        if (t > timeValue)
        {
            c = segments[1];
            t -= timeValue;
        }
        return ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
    }

    DECLARE_SERIALIZED_PLAIN_RECORD(PolynomialCurve)
};

template<class TransferFunction>
void PolynomialCurve::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[2][4] = {{"a0", "a1", "a2", "a3"}, {"b0", "b1", "b2", "b3"}};
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 4; ++c)
            transfer.Transfer(segments[s][c], kNames[s][c]);
    transfer.Transfer(timeValue, "timeValue");
}
