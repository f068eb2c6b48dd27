/*
 * Pins down how keyframe curves evaluate, wrap and accept edits, for float, vector and quaternion
 * keys. Float cases mostly go through a small builder that sets the keys and both wrap codes, then
 * through three routes: Evaluate, EvaluateUncached and the free EvaluateCurveCached. The cached
 * routes carry state from one call to the next, so call order matters: tests evaluate first, then
 * repeat or edit, to see that no stale segment answers. With zero slopes a segment is the
 * smoothstep 3u^2 - 2u^3, from which many of the expected numbers follow.
 */
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Graphics/ParticleSystem/RangeCurve.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Used both as an input time and as a marker in expected columns. NaN compares unequal even to
// itself, so the tests must ask std::isnan.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Takes stored wrap codes, not the script modes that SetPreInfinity translates. The curve may end
// up with fewer keys than given, or in another order, because SetKeys drops non-finite times and
// sorts.
AnimationCurve MakeCurve(std::vector<Keyframe> keys, int32_t pre = kWrapClamp, int32_t post = kWrapClamp)
{
    AnimationCurve curve;
    curve.SetKeys(keys.data(), keys.size());
    curve.SetPreInfinityCode(pre);
    curve.SetPostInfinityCode(post);
    return curve;
}

// The span is one second long, so a repeated time is simply its fractional part: 1.25 reads the
// curve at 0.25.
AnimationCurve ZeroToOne(int32_t pre = kWrapClamp, int32_t post = kWrapClamp)
{
    return MakeCurve({{0.0F, 0.0F}, {1.0F, 1.0F}}, pre, post);
}

// The three evaluations of a float curve, the cached ones twice so that hits are checked too.
struct Evaluations
{
    float wrapped, wrappedAgain, uncached, clamped, clampedAgain;
};

// Each route's second call must directly follow its first at the same time, so that it meets the
// cache the first one left.
Evaluations EvaluateAll(const AnimationCurve& curve, float time)
{
    Evaluations e;
    e.wrapped = curve.Evaluate(time);
    e.wrappedAgain = curve.Evaluate(time);
    e.uncached = curve.EvaluateUncached(time);
    e.clamped = EvaluateCurveCached(curve, time);
    e.clampedAgain = EvaluateCurveCached(curve, time);
    return e;
}

// The NaN branch is needed because EXPECT_NEAR fails when either side is NaN. The tolerance is
// absolute, which suits curves whose values run from 0 to 1.
void ExpectSame(float expected, float actual, const char* what)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what;
    else
        EXPECT_NEAR(expected, actual, 1e-5F) << what;
}
}

TEST(AnimationCurve, WrapCodesAndEdgesAcrossTheThreeEvaluations)
{
    // clamped: EvaluateCurveCached ignores the wrap codes.
    struct Case
    {
        const char* name;
        int32_t pre, post;
        float time, wrapped, clamped;
        // The uncached evaluation counts the last key's time as inside the keys.
        float uncached = kNaN;
    };
    // Keys (0, 0) and (1, 1), zero slopes: smoothstep between them.
    const float quarter = 0.15625F;  // 3(0.25)^2 - 2(0.25)^3
    // Smoothstep is symmetric about its middle, so this is 1 - 0.15625.
    const float threeQuarters = 0.84375F;
    // Ping-pong mirrors each second length: 1.25 lies 0.25 past the end and reads 0.75, while 2.25
    // has come round to 0.25 again. Before the start, repeat moves -0.75 up by one length to 0.25,
    // and ping-pong mirrors -0.25 to 0.25. NaN and the infinities have no remainder to wrap by;
    // they answer the first key's value, except +infinity when clamped, which answers the last.
    const Case cases[] = {
        {"middle", kWrapClamp, kWrapClamp, 0.5F, 0.5F, 0.5F},
        {"clamp before", kWrapClamp, kWrapClamp, -5.0F, 0.0F, 0.0F},
        {"clamp after", kWrapClamp, kWrapClamp, 7.0F, 1.0F, 1.0F},
        {"clamp at the last key", kWrapClamp, kWrapClamp, 1.0F, 1.0F, 1.0F},
        {"repeat after", kWrapClamp, kWrapRepeat, 1.25F, quarter, 1.0F},
        {"repeat at the last key is the first", kWrapClamp, kWrapRepeat, 1.0F, 0.0F, 1.0F, 1.0F},
        {"repeat before", kWrapRepeat, kWrapClamp, -0.75F, quarter, 0.0F},
        {"ping-pong after", kWrapClamp, kWrapPingPong, 1.25F, threeQuarters, 1.0F},
        {"ping-pong two lengths on", kWrapClamp, kWrapPingPong, 2.25F, quarter, 1.0F},
        {"ping-pong before", kWrapPingPong, kWrapClamp, -0.25F, quarter, 0.0F},
        {"NaN under clamp", kWrapClamp, kWrapClamp, kNaN, 0.0F, 0.0F},
        {"NaN under repeat", kWrapRepeat, kWrapRepeat, kNaN, 0.0F, 0.0F},
        {"NaN under ping-pong", kWrapPingPong, kWrapPingPong, kNaN, 0.0F, 0.0F},
        {"+infinity under clamp", kWrapClamp, kWrapClamp, kInf, 1.0F, 1.0F},
        {"-infinity under clamp", kWrapClamp, kWrapClamp, -kInf, 0.0F, 0.0F},
        {"+infinity under repeat", kWrapClamp, kWrapRepeat, kInf, 0.0F, 1.0F},
        {"-infinity under repeat", kWrapRepeat, kWrapClamp, -kInf, 0.0F, 0.0F},
        {"+infinity under ping-pong", kWrapClamp, kWrapPingPong, kInf, 0.0F, 1.0F},
        {"-infinity under ping-pong", kWrapPingPong, kWrapClamp, -kInf, 0.0F, 0.0F},
    };
    for (const Case& c : cases)
    {
        // A new curve for each row, so no cache is carried over from the previous one.
        const AnimationCurve curve = ZeroToOne(c.pre, c.post);
        const Evaluations e = EvaluateAll(curve, c.time);
        ExpectSame(c.wrapped, e.wrapped, c.name);
        ExpectSame(c.wrapped, e.wrappedAgain, c.name);
        // NaN in the uncached column means the same as wrapped. One row sets it: at time 1 under
        // repeat, Evaluate folds to 0 and gives 0, while the uncached route still reads the last
        // key, 1.
        ExpectSame(std::isnan(c.uncached) ? c.wrapped : c.uncached, e.uncached, c.name);
        ExpectSame(c.clamped, e.clamped, c.name);
        ExpectSame(c.clamped, e.clampedAgain, c.name);
        // An odd time leaves no cache behind that answers for an ordinary one.
        ExpectSame(0.5F, curve.Evaluate(0.5F), c.name);
        ExpectSame(0.5F, EvaluateCurveCached(curve, 0.5F), c.name);
    }
}

TEST(AnimationCurve, DegenerateKeySetsAnswerAKeyValueUnderEveryCode)
{
    struct Case
    {
        const char* name;
        std::vector<Keyframe> keys;
        float time;
        // NaN: any of the keys' values (which one depends on the search's hint).
        float expected;
    };
    // Keys at equal times are kept, so the whole span has zero length and wrapping has nothing to
    // divide by.
    const std::vector<Keyframe> oneTime = {{1.0F, 10.0F}, {1.0F, 20.0F}, {1.0F, 30.0F}};
    const Case cases[] = {
        {"empty", {}, 0.5F, 0.0F},
        {"empty at NaN", {}, kNaN, 0.0F},
        {"one key before", {{2.0F, 7.0F}}, -3.0F, 7.0F},
        {"one key after", {{2.0F, 7.0F}}, 30.0F, 7.0F},
        {"one key at NaN", {{2.0F, 7.0F}}, kNaN, 7.0F},
        {"one key at infinity", {{2.0F, 7.0F}}, kInf, 7.0F},
        {"keys at one time, before", oneTime, -4.0F, kNaN},
        {"keys at one time, after", oneTime, 4.0F, kNaN},
        {"keys at one time, at it", oneTime, 1.0F, kNaN},
        {"keys at one time, at infinity", oneTime, kInf, kNaN},
        {"keys at one time, at NaN", oneTime, kNaN, 10.0F},
    };
    for (const Case& c : cases)
    {
        // The same code goes on both ends, so times before and after the keys both meet it.
        for (int32_t code : {kWrapPingPong, kWrapRepeat, kWrapClamp})
        {
            const AnimationCurve curve = MakeCurve(c.keys, code, code);
            const Evaluations e = EvaluateAll(curve, c.time);
            SCOPED_TRACE(testing::Message() << c.name << ", code " << code);
            // Compared exactly, because the answer has to be a stored value and not a blend: 15,
            // halfway between two of the keys, would fail.
            for (float result : {e.wrapped, e.wrappedAgain, e.uncached, e.clamped, e.clampedAgain})
            {
                if (!std::isnan(c.expected))
                    EXPECT_EQ(c.expected, result);
                else
                    EXPECT_TRUE(result == 10.0F || result == 20.0F || result == 30.0F) << result;
            }
        }
    }
}

TEST(AnimationCurve, ZeroLengthsWrapToZero)
{
    // A zero length would otherwise mean a division by zero, and NaN as the time.
    EXPECT_EQ(0.0F, WrapRepeat(3.0F, 0.0F));
    EXPECT_EQ(0.0F, WrapPingPong(3.0F, 0.0F));
    EXPECT_FLOAT_EQ(0.25F, WrapRepeat(2.25F, 1.0F));
    // Negative times round down, not towards zero: -0.25 lies in the length that starts at -1, so
    // 0.75 remains.
    EXPECT_FLOAT_EQ(0.75F, WrapRepeat(-0.25F, 1.0F));
    EXPECT_FLOAT_EQ(0.75F, WrapPingPong(1.25F, 1.0F));
}

TEST(AnimationCurve, SteppedSegmentsHoldTheLeftValuePerComponent)
{
    // The fourth number is the out slope. When it is infinite the segment holds its left value
    // right up to the next key, so even 0.999 gives exactly 1.
    const AnimationCurve stepped = MakeCurve({{0.0F, 1.0F, 0.0F, kInf}, {1.0F, 5.0F}, {2.0F, 9.0F}});
    for (float t : {0.0F, 0.3F, 0.999F})
    {
        EXPECT_EQ(1.0F, stepped.Evaluate(t));
        EXPECT_EQ(1.0F, stepped.EvaluateUncached(t));
        EXPECT_EQ(1.0F, EvaluateCurveCached(stepped, t));
    }
    // At the key's own time the next segment has taken over.
    EXPECT_EQ(5.0F, stepped.Evaluate(1.0F));
    EXPECT_EQ(5.0F, EvaluateCurveCached(stepped, 1.0F));

    // Only y steps: x still interpolates.
    AnimationCurveVec3 vector;
    const AnimationCurveVec3::Keyframe keys[] = {
        {0.0F, Vector3f(0.0F, 1.0F, 0.0F), Vector3f(0.0F, 0.0F, 0.0F), Vector3f(0.0F, kInf, 0.0F)},
        {1.0F, Vector3f(1.0F, 5.0F, 2.0F), Vector3f(0.0F, 0.0F, 0.0F), Vector3f(0.0F, 0.0F, 0.0F)}};
    vector.SetKeys(keys, 2);
    // An infinite slope in y must not spread into the other components: halfway, x is 0.5 of 0 to
    // 1 and z is 1 of 0 to 2, while y stays at 1.
    for (const Vector3f& v : {EvaluateCurveCached(vector, 0.5F), vector.EvaluateUncached(0.5F)})
    {
        EXPECT_FLOAT_EQ(0.5F, v.x);
        EXPECT_EQ(1.0F, v.y);
        EXPECT_FLOAT_EQ(1.0F, v.z);
    }
}

TEST(AnimationCurve, VectorAndQuaternionCurvesEvaluateAsTheirComponentCurves)
{
    // The fixed seed repeats the same keys on each run with a given standard library.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-2.0F, 2.0F);
    AnimationCurveQuat rotation;
    std::vector<AnimationCurveQuat::Keyframe> keys;
    AnimationCurve components[4];
    std::vector<Keyframe> componentKeys[4];
    for (int k = 0; k < 12; ++k)
    {
        const float time = 0.25F * float(k);
        // C++ leaves open the order in which the four arguments draw their numbers. That does no
        // harm, since the component keys copy from the finished quaternions.
        const Quaternionf v(value(random), value(random), value(random), value(random));
        const Quaternionf in(value(random), value(random), value(random), value(random));
        const Quaternionf out(value(random), value(random), value(random), value(random));
        keys.push_back({time, v, in, out});
        for (int c = 0; c < 4; ++c)
            componentKeys[c].push_back({time, v[c], in[c], out[c]});
    }
    rotation.SetKeys(keys.data(), keys.size());
    for (int c = 0; c < 4; ++c)
        components[c].SetKeys(componentKeys[c].data(), componentKeys[c].size());
    // The keys run from 0 to 2.75, so random times also fall beyond both ends.
    std::uniform_real_distribution<float> time(-0.5F, 3.5F);
    for (int i = 0; i < 200; ++i)
    {
        // Frame-like steps and jumps both.
        const float t = i % 3 == 0 ? time(random) : 0.01F * float(i);
        // The keys are not unit quaternions and the result is compared raw, so this evaluation
        // must not normalize.
        const Quaternionf q = EvaluateCurveCached(rotation, t);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(EvaluateCurveCached(components[c], t), q[c], 1e-4F) << t;
    }
}

TEST(AnimationCurve, TheCachedCubicOfANarrowSegmentUsesTheSmallestWidth)
{
    // 0.00005 s apart: the cubic spans 0.0001 s, so halfway through the keys it is at a quarter of its run.
    const AnimationCurve narrow = MakeCurve({{0.0F, 0.0F}, {0.00005F, 1.0F}});
    // 0.000025 / 0.0001 is 0.25, and smoothstep gives 0.15625. The uncached route divides by the
    // true width, 0.00005, and so reaches 0.5.
    EXPECT_NEAR(0.15625F, EvaluateCurveCached(narrow, 0.000025F), 1e-3F);
    EXPECT_NEAR(0.5F, narrow.EvaluateUncached(0.000025F), 1e-5F);
}

TEST(AnimationCurve, KeyEditsKeepTimesDistinctAndFinite)
{
    AnimationCurve curve = MakeCurve({{0.0F, 0.0F}, {1.0F, 1.0F}, {2.0F, 0.0F}});
    // A refused key returns -1 and leaves the curve alone: the time 1 is taken, and non-finite
    // times could not be ordered. An accepted key returns its index.
    EXPECT_EQ(-1, curve.AddKey({1.0F, 5.0F}));
    EXPECT_EQ(-1, curve.AddKey({kNaN, 5.0F}));
    EXPECT_EQ(-1, curve.AddKey({kInf, 5.0F}));
    EXPECT_EQ(-1, curve.AddKeySmoothTangents(2.0F, 1.0F));
    EXPECT_EQ(3, curve.GetKeyCount());
    EXPECT_EQ(3, curve.AddKey({3.0F, 2.0F}));

    struct Move
    {
        const char* name;
        float to, expectedTime;
        int expectedIndex;
    };
    // The keys sit at 0, 1, 2 and 3, and the second one moves. A target that is not finite, or is
    // too close to another key, leaves the time at 1. At 5 the key sorts behind the others and
    // gets index 3; at 1.5 it still lies between 0 and 2 and keeps index 1.
    const Move moves[] = {
        {"within 0.00001 of a neighbour", 0.000005F, 1.0F, 1},
        {"onto the last key", 3.0F, 1.0F, 1},
        {"onto the first key", 0.0F, 1.0F, 1},
        {"NaN", kNaN, 1.0F, 1},
        {"+infinity", kInf, 1.0F, 1},
        {"past the end", 5.0F, 5.0F, 3},
        {"between", 1.5F, 1.5F, 1},
    };
    for (const Move& m : moves)
    {
        // Each move starts from a copy, so the rows do not depend on one another.
        AnimationCurve moved = curve;
        const int index = moved.MoveKey(1, {m.to, 42.0F, 1.0F, 2.0F});
        EXPECT_EQ(m.expectedIndex, index) << m.name;
        ASSERT_EQ(4, moved.GetKeyCount()) << m.name;
        EXPECT_EQ(m.expectedTime, moved.GetKey(index).time) << m.name;
        // Value and slopes are taken over even when the new time is refused.
        EXPECT_EQ(42.0F, moved.GetKey(index).value) << m.name;
        EXPECT_EQ(2.0F, moved.GetKey(index).outSlope) << m.name;
    }

    // Also fills the cache, with the segment from 1 to 2 that is about to go. The result is 0.5;
    // afterwards the segment from 0 to 3 gives 1.
    const float before = curve.Evaluate(1.5F);
    // The end index is exclusive: keys 1 and 2 go, those at times 0 and 3 stay.
    curve.RemoveKeys(1, 3);
    EXPECT_EQ(2, curve.GetKeyCount());
    EXPECT_NE(before, curve.Evaluate(1.5F)) << "the cache went with the keys";
    // FindIndex gives the left key of the segment that holds the time strictly inside. Times on
    // the outer keys give -1, as does NaN.
    EXPECT_EQ(-1, curve.FindIndex(0.0F));
    EXPECT_EQ(0, curve.FindIndex(1.0F));
    EXPECT_EQ(-1, curve.FindIndex(3.0F));
    EXPECT_EQ(-1, curve.FindIndex(kNaN));
}

TEST(AnimationCurve, SmoothTangentsUseTheSecantsAndKeysAtOneTimeGiveZero)
{
    AnimationCurve curve = MakeCurve({{0.0F, 0.0F}, {1.0F, 2.0F}, {3.0F, 6.0F}});
    SmoothCurveTangents(curve, 1, 0.0F);
    EXPECT_FLOAT_EQ(2.0F, curve.GetKey(1).inSlope);  // mean of 2 and 2
    curve = MakeCurve({{0.0F, 0.0F}, {1.0F, 2.0F}, {2.0F, 6.0F}});
    // The secants beside the middle key are 2 and 4. Bias 0 takes their mean, 3, and bias 1 takes
    // the left one alone, 2. An end key has one neighbour and uses that secant.
    SmoothCurveTangents(curve, 1, 0.0F);
    EXPECT_FLOAT_EQ(3.0F, curve.GetKey(1).outSlope);
    SmoothCurveTangents(curve, 1, 1.0F);
    EXPECT_FLOAT_EQ(2.0F, curve.GetKey(1).inSlope);
    SmoothCurveTangents(curve, 0, 0.0F);
    EXPECT_FLOAT_EQ(2.0F, curve.GetKey(0).outSlope);
    SmoothCurveTangents(curve, 2, 0.0F);
    EXPECT_FLOAT_EQ(4.0F, curve.GetKey(2).inSlope);

    // End keys at the times of their neighbours: no slope rather than an infinite one (a silent step).
    for (int end : {0, 2})
    {
        AnimationCurve equal = MakeCurve({{1.0F, 0.0F}, {1.0F, 5.0F}, {1.0F, 9.0F}});
        SmoothCurveTangents(equal, end, 0.0F);
        EXPECT_EQ(0.0F, equal.GetKey(end).inSlope) << end;
        EXPECT_EQ(0.0F, equal.GetKey(end).outSlope) << end;
    }

    AnimationCurve added;
    EXPECT_EQ(0, added.AddKeySmoothTangents(0.0F, 0.0F));
    EXPECT_EQ(1, added.AddKeySmoothTangents(2.0F, 4.0F));
    // Inserting also smooths the neighbours again. The secants become 1 and 3, so the new key gets
    // 2, and the outer keys change from their earlier 2 to 1 and 3.
    EXPECT_EQ(1, added.AddKeySmoothTangents(1.0F, 1.0F));
    EXPECT_FLOAT_EQ(2.0F, added.GetKey(1).outSlope);
    EXPECT_FLOAT_EQ(1.0F, added.GetKey(0).outSlope);
    EXPECT_FLOAT_EQ(3.0F, added.GetKey(2).inSlope);
}

TEST(AnimationCurve, SetKeysSortsStablyAndDropsNonFiniteTimesWithOneError)
{
    LogCapture log;
    // The two keys at time 1 must keep their given order, 10 before 11. Sorting alone logs nothing
    // here.
    AnimationCurve curve = MakeCurve({{2.0F, 20.0F}, {0.0F, 0.0F}, {1.0F, 10.0F}, {1.0F, 11.0F}});
    ASSERT_EQ(4, curve.GetKeyCount());
    const float times[] = {0.0F, 1.0F, 1.0F, 2.0F};
    const float values[] = {0.0F, 10.0F, 11.0F, 20.0F};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(times[k], curve.GetKey(k).time);
        EXPECT_EQ(values[k], curve.GetKey(k).value);
    }
    EXPECT_TRUE(log.Entries().empty());

    // Two keys are dropped but one error covers both, and the rest still get sorted.
    curve = MakeCurve({{kNaN, 1.0F}, {1.0F, 10.0F}, {-kInf, 3.0F}, {0.0F, 0.0F}});
    ASSERT_EQ(2, curve.GetKeyCount());
    EXPECT_EQ(0.0F, curve.GetKey(0).time);
    EXPECT_EQ(1.0F, curve.GetKey(1).time);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
}

TEST(AnimationCurve, ScriptWrapModesMapToStoredCodesAndBack)
{
    struct Case
    {
        int32_t given, stored, readBack;
    };
    // Script modes and stored codes are separate numberings. Modes other than 2 and 4 are stored
    // as 2 and read back as 8, so a given 0, 1 or -3 does not survive the round trip.
    const Case cases[] = {{0, 2, 8}, {1, 2, 8}, {2, 1, 2}, {4, 0, 4}, {8, 2, 8}, {-3, 2, 8}};
    for (const Case& c : cases)
    {
        AnimationCurve curve;
        curve.SetPreInfinity(c.given);
        curve.SetPostInfinity(c.given);
        EXPECT_EQ(c.stored, curve.GetPreInfinityCode()) << c.given;
        EXPECT_EQ(c.readBack, curve.GetPreInfinity()) << c.given;
        EXPECT_EQ(c.readBack, curve.GetPostInfinity()) << c.given;
    }
}

TEST(AnimationCurve, WrapCodeEditsEmptyTheCaches)
{
    AnimationCurve curve = ZeroToOne();
    // Fills the cache with the clamped answer, which would still be returned for 1.25 below if the
    // edit did not empty it.
    EXPECT_EQ(1.0F, curve.Evaluate(1.25F));
    curve.SetPostInfinity(2);
    EXPECT_FLOAT_EQ(0.15625F, curve.Evaluate(1.25F));
    EXPECT_EQ(std::make_pair(0.0F, 1.0F), curve.GetKeyTimeSpan());
    // The inverted span of an empty curve is neutral when spans are merged by minimum and maximum.
    EXPECT_EQ(std::make_pair(kInf, -kInf), AnimationCurve().GetKeyTimeSpan());
}

TEST(RangeCurve, AKeyedCurveWithARepeatCodeWraps)
{
    RangeCurve range;
    range.SetCurves(ZeroToOne(kWrapClamp, kWrapRepeat), nullptr, 2.0F);
    // Time 1.25 wraps to 0.25 and the scalar 2 multiplies the result, giving 0.3125; clamping
    // would have given 2.
    EXPECT_FLOAT_EQ(2.0F * 0.15625F, range.Evaluate(1.25F, 0.0F));
}
