/*
 * Turns the raw weights of the states on one curve into blend factors in three passes: group the
 * members by layer and sum each group, walk the groups while handing down the share left over,
 * then scale the results to a common total. The two entry points differ just in how they pick
 * members, one by mask bit and one by looking at the state itself.
 */
#include "Runtime/Animation/AnimationStateWeights.h"

#include "Runtime/Allocator/TempArray.h"
#include "Runtime/Animation/AnimationState.h"

namespace
{
const float kSmallestWeight = 0.0001F;

template<class IsMember>
void CalculateWeights(AnimationState* const* states, int count, float* weights, IsMember isMember)
{
    CORVID_TEMP_ARRAY(float, sums, count, kMemAnimationTemp);
    CORVID_TEMP_ARRAY(int32_t, groupOf, count, kMemAnimationTemp);
    CORVID_TEMP_ARRAY(float, groupWeights, count, kMemAnimationTemp);
    // A state without the curve neither joins a layer's group nor starts one.
    int groups = 0;
    int32_t comparand = 0;
    for (int i = 0; i < count; ++i)
    {
        if (!isMember(i))
        {
            weights[i] = 0.0F;
            groupOf[i] = -1;
            continue;
        }
        const int32_t layer = states[i]->GetLayer();
        // A new group starts when the layer differs from the last member's, so unsorted states
        // would split one layer into several groups.
        if (groups == 0 || layer != comparand)
            sums[groups++] = 0.0F;
        comparand = layer;
        groupOf[i] = groups - 1;
        sums[groups - 1] += states[i]->GetWeight();
        weights[i] = states[i]->GetWeight();
    }
    float remaining = 1.0F;
    for (int g = 0; g < groups; ++g)
    {
        // Example: sums of 0.25 and 2 give group weights of 1 and 0.75 * 0.5 = 0.375, and nothing
        // is left for a third group.
        groupWeights[g] = remaining * (sums[g] > 1.0F ? 1.0F / sums[g] : 1.0F);
        remaining = remaining - remaining * sums[g];
        remaining = remaining > 0.0F ? remaining : 0.0F;
    }
    float total = 0.0F;
    for (int i = 0; i < count; ++i)
    {
        if (groupOf[i] >= 0)
            weights[i] *= groupWeights[groupOf[i]];
        total += weights[i];
    }
    // A total of next to nothing yields zeros instead of a division by a tiny number.
    const float factor = total > kSmallestWeight ? 1.0F / total : 0.0F;
    for (int i = 0; i < count; ++i)
        weights[i] *= factor;
}
}

void CalculateStateWeights(AnimationState* const* states, int count, float* weights, uint32_t mask)
{
    // The bound comes first because shifting a 32-bit value by 32 or more is undefined.
    CalculateWeights(states, count, weights, [mask](int i) { return i < 32 && (mask >> i & 1u) != 0; });
}

void CalculateStateWeightsForCurve(AnimationState* const* states, int count, int curveIndex, float* weights)
{
    CalculateWeights(states, count, weights, [states, curveIndex](int i) {
        const AnimationState& state = *states[i];
        return state.GetClip() != nullptr && state.IsEnabled() && state.GetWeight() > kSmallestWeight && state.GetBlendMode() == 0 &&
               state.GetCurveTable() != nullptr && state.GetCurveTable()[curveIndex] != nullptr;
    });
}
