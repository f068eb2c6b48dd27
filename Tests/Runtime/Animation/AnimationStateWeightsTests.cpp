/*
 * Checks how the states of one clip share blend weight across layers, computed both from a
 * membership bit mask and from the states' curve tables. WeightedStates turns a short list of
 * specs into real AnimationState objects and keeps their pointers in the order given, so one table
 * of expected weights serves both calculations. It registers a time manager before it makes the
 * states and clears it again on destruction. The specs must already be sorted from the highest
 * layer down.
 */
#include "AnimationTestSupport.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/AnimationStateWeights.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"

#include <memory>
#include <vector>

namespace
{
struct StateSpec
{
    int32_t layer;
    float weight;
    bool member;
};

// Enabled states of one clip, in the given (sorted) order; members have a curve at entry 0.
class WeightedStates
{
public:
    explicit WeightedStates(const std::vector<StateSpec>& specs) : m_Clip(MakeClip())
    {
        m_Time = std::make_unique<TimeManager>(kMemBaseObject, kCreationModeNormal);
        SetManagerByIndex(kManagerTimeManager, m_Time.get());
        for (const StateSpec& spec : specs)
        {
            // Each state has its own heap block, so the raw pointers in m_Pointers stay valid when
            // m_States grows.
            m_States.push_back(std::make_unique<AnimationState>());
            AnimationState& state = *m_States.back();
            state.Init("s", m_Clip.get(), 0.0, AnimationState::kWrapLoop, false);
            state.SetLayer(spec.layer);
            state.SetWeight(spec.weight);
            state.SetEnabled(true);
            state.AllocateCurveTable(1);
            // The address of m_Clip is no curve; it only makes the entry non-null, which marks the
            // state as a member.
            state.GetCurveTable()[0] = spec.member ? &m_Clip : nullptr;
            m_Pointers.push_back(&state);
            // Shifting a 32-bit one by 32 or more is undefined, so states past the 32nd get no bit
            // and can only be weighed with ByCurve.
            if (spec.member && m_Pointers.size() <= 32)
                m_Mask |= 1u << (m_Pointers.size() - 1);
        }
    }
    // The destructor body runs before the members are destroyed, so the manager index is cleared
    // while m_Time is still alive.
    ~WeightedStates() { SetManagerByIndex(kManagerTimeManager, nullptr); }

    std::vector<float> ByMask() const
    {
        std::vector<float> weights(m_Pointers.size());
        CalculateStateWeights(m_Pointers.data(), int(m_Pointers.size()), weights.data(), m_Mask);
        return weights;
    }
    std::vector<float> ByCurve() const
    {
        std::vector<float> weights(m_Pointers.size());
        CalculateStateWeightsForCurve(m_Pointers.data(), int(m_Pointers.size()), 0, weights.data());
        return weights;
    }
    AnimationState& State(int i) { return *m_States[size_t(i)]; }

private:
    // Declared first and therefore destroyed last, after the states that were initialised with it.
    ClipHandle m_Clip;
    std::unique_ptr<TimeManager> m_Time;
    std::vector<std::unique_ptr<AnimationState>> m_States;
    std::vector<AnimationState*> m_Pointers;
    uint32_t m_Mask = 0;
};

void ExpectWeights(const std::vector<float>& expected, const std::vector<float>& actual, const char* name)
{
    ASSERT_EQ(expected.size(), actual.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-6F) << name << " state " << i;
}
}

TEST(AnimationStateWeights, HigherLayersTakeWhatTheyAskAndLowerOnesTheRest)
{
    struct Case
    {
        const char* name;
        std::vector<StateSpec> states;
        std::vector<float> weights;
    };
    // A layer asking for more than 1 is scaled down: 0.8 and 0.8 sum to 1.6, so each gets 0.8 /
    // 1.6 = 0.5 and nothing is left below. A layer asking for 0.3 leaves 0.7 for the next one.
    const Case cases[] = {
        {"0.5 alone", {{0, 0.5F, true}}, {1.0F}},
        {"1 and 1 on one layer", {{0, 1.0F, true}, {0, 1.0F, true}}, {0.5F, 0.5F}},
        {"0.3 over 1", {{1, 0.3F, true}, {0, 1.0F, true}}, {0.3F, 0.7F}},
        {"0.8 and 0.8 starve the layer below", {{1, 0.8F, true}, {1, 0.8F, true}, {0, 1.0F, true}}, {0.5F, 0.5F, 0.0F}},
        {"a state without the curve starts no group", {{2, 0.5F, true}, {1, 1.0F, false}, {1, 1.0F, true}}, {0.5F, 0.0F, 0.5F}},
        {"nothing asked for", {{0, 0.00001F, true}}, {0.0F}},
    };
    for (const Case& c : cases)
    {
        WeightedStates states(c.states);
        ExpectWeights(c.weights, states.ByMask(), c.name);
        ExpectWeights(c.weights, states.ByCurve(), c.name);
    }
}

TEST(AnimationStateWeights, ThePerCurveMembersAreTheEnabledBlendingStatesWithTheCurve)
{
    WeightedStates states({{0, 1.0F, true}, {0, 1.0F, true}, {0, 1.0F, true}, {0, 1.0F, true}});
    // The mask was fixed in the constructor and still holds this state's bit, so only ByCurve can
    // show the change.
    states.State(1).SetEnabled(false);
    states.State(2).SetBlendMode(1);
    ExpectWeights({0.5F, 0.0F, 0.0F, 0.5F}, states.ByCurve(), "disabled and additive states");

    // More states than a 32-bit mask holds still weigh through the per-curve rule.
    std::vector<StateSpec> many(33, StateSpec{0, 1.0F, true});
    WeightedStates crowd(many);
    const std::vector<float> weights = crowd.ByCurve();
    for (float w : weights)
        EXPECT_NEAR(1.0F / 33.0F, w, 1e-6F);
}
