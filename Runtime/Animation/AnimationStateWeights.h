#pragma once
#include <cstdint>

class AnimationState;

// Blend weights of the states of one bound curve, states in sorted order (highest layer
// first). A layer takes what its states ask for, scaled down when they ask for more than 1;
// each lower layer gets the share left over; the contributing weights add up to 1.
// Members are the states whose bit is set in the mask (state i: bit i).
void CalculateStateWeights(AnimationState* const* states, int count, float* weights, uint32_t mask);
// Members are the states with a clip, enabled, of weight above 0.0001, blending (not
// additive) and with a curve at the bound curve's index.
void CalculateStateWeightsForCurve(AnimationState* const* states, int count, int curveIndex, float* weights);
