/*
 * Evaluates the curves of weighted states and writes the results straight to the bound addresses
 * or into materials. BlendAnimationStates and BlendAnimationStatesPerCurve are two ways to the
 * same base pose, one by masks of active states and one by weights worked out for each curve; both
 * leave the summing to BlendEntry. BlendAdditiveStates reads the transform values already in place
 * and adds to them, so it belongs after the base blend. These three do not notify the transforms
 * they write. SampleClipOnGameObject needs no Animation: it binds each track, writes it at full
 * weight and wakes the target at once.
 */
#include "Runtime/Animation/AnimationBlending.h"

#include "External/hueform/FastPropertyName.h"
#include "Runtime/Allocator/TempArray.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/AnimationStateWeights.h"
#include "Runtime/Animation/PinnedScriptInstances.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>

namespace
{
const float kSmallestWeight = 0.0001F;
// A blended bool is a weighted sum, so it turns true as soon as a true state has a little weight:
// true at 0.3 and false at 0.7 sum to 0.3, which is true.
const float kBoolThreshold = 0.001F;

typedef Animation::BoundCurve BoundCurve;

// The table holds untyped pointers, so callers pick one of these three by the entry's kind and
// must know that the state's slot is not null.
const AnimationCurveQuat& RotationCurveOf(const AnimationState& state, size_t entry) { return *static_cast<const AnimationCurveQuat*>(state.GetCurveTable()[entry]); }
const AnimationCurveVec3& VectorCurveOf(const AnimationState& state, size_t entry) { return *static_cast<const AnimationCurveVec3*>(state.GetCurveTable()[entry]); }
const AnimationCurve& FloatCurveOf(const AnimationState& state, size_t entry) { return *static_cast<const AnimationCurve*>(state.GetCurveTable()[entry]); }

// Consecutive writes into one object wake it once, after its last one.
class WakeUpRun
{
public:
    WakeUpRun() = default;
    // A copy would wake the same object a second time when destroyed.
    WakeUpRun(const WakeUpRun&) = delete;
    WakeUpRun& operator=(const WakeUpRun&) = delete;
    // Nothing follows the last object to trigger its wake-up, so it happens when the run goes out
    // of scope.
    ~WakeUpRun()
    {
        if (m_Last != nullptr)
            m_Last->WakeUp(0);
    }
    // Writes to A, A, B, A wake A, B and A again: only neighbouring writes are merged, so the
    // saving depends on an object's entries standing together.
    void Wrote(Object* object)
    {
        if (object == m_Last)
            return;
        if (m_Last != nullptr)
            m_Last->WakeUp(0);
        m_Last = object;
    }

private:
    Object* m_Last = nullptr;
};

// Null when the material index is past the renderer's slots (instancing would grow them).
Corvid::Material* ResolveMaterial(const Animation::MaterialReference& reference)
{
    // Also stops an index that saturated at INT_MAX while the attribute was parsed.
    if (reference.renderer == nullptr || reference.materialIndex < 0 || reference.materialIndex >= reference.renderer->GetMaterialCount())
        return nullptr;
    return reference.renderer->GetMaterialInstance(reference.materialIndex);
}

void WriteMaterialValue(Corvid::Material& material, int32_t kind, float value)
{
    FastPropertyName property;
    // The packed index is the global property index, so no name lookup is needed: kind 0x10000057
    // sets channel 1 of the colour with index 5.
    property.index = BindingPropertyIndex(kind);
    switch (BindingKindCode(kind))
    {
        case kBindMaterialFloat: material.SetFloat(property, value); break;
        case kBindMaterialColor: material.SetColorComponent(property, BindingChannel(kind), value); break;
        case kBindMaterialTextureRotation: material.SetTextureRotation(property, value); break;
        case kBindMaterialScaleOffset: material.SetTextureScaleOffsetComponent(property, BindingChannel(kind), value); break;
        default: break;
    }
}

// Float, bool and material values; transform kinds are written by the callers.
void WriteFloatKind(const std::vector<Animation::MaterialReference>& materials, int32_t kind, intptr_t target, Object* targetObject, float value, WakeUpRun* wakeUps)
{
    // For material kinds the target is a position in the given list, so the list must be the one
    // the binding was made with. For the others it is the address of the value.
    const int code = BindingKindCode(kind);
    if (code == kBindFloat || code == kBindBool)
    {
        if (code == kBindFloat)
            *reinterpret_cast<float*>(target) = value;
        else
            *reinterpret_cast<bool*>(target) = value > kBoolThreshold || value < -kBoolThreshold;
        // With a run the wake-up waits until another object is written or the run ends; without
        // one it follows each write.
        if (wakeUps != nullptr)
            wakeUps->Wrote(targetObject);
        else
            targetObject->WakeUp(0);
    }
    else if (code >= kBindMaterialFloat)
    {
        if (Corvid::Material* material = ResolveMaterial(materials[size_t(target)]))
            WriteMaterialValue(*material, kind, value);
    }
}

void WriteLocalScale(const BoundCurve& entry, const Vector3f& value)
{
    *reinterpret_cast<Vector3f*>(entry.target) = value;
    // Writing through the address bypasses the transform, so its scale type has to be brought up
    // to date here.
    static_cast<Transform*>(entry.targetObject)->UpdateLocalScaleType();
}

// Sums the states' values for one entry; contributes(i) tells whether state i takes part.
template<class Contributes>
bool BlendEntry(Animation& animation, size_t entry, AnimationState* const* states, int count, const float* weights, Contributes contributes, WakeUpRun& wakeUps)
{
    // The weights are used as given, without dividing by their sum. For positions, scales and
    // floats, 0 and 4 weighted 0.25 and 0.75 give 3, and weights that sum to less than one pull
    // the result towards zero. A state that contributes must have a curve for this entry, as its
    // slot is read without a null check. If none contributes, the target keeps its value.
    const BoundCurve& bound = animation.GetBoundCurves()[entry];
    bool any = false;
    switch (BindingKindCode(bound.kind))
    {
        case kBindLocalRotation:
        {
            Quaternionf sum(0.0F, 0.0F, 0.0F, 0.0F);
            for (int i = 0; i < count; ++i)
                if (contributes(i))
                {
                    const Quaternionf q = EvaluateCurveCached(RotationCurveOf(*states[i], entry), states[i]->GetSamplingTime());
                    // Against the running sum, so q and -q add up instead of cancelling.
                    const float sign = Dot(sum, q) < 0.0F ? -1.0F : 1.0F;
                    // The first rotation meets a zero sum, whose dot product is 0, so it keeps its
                    // sign and sets the side for the next. The sum is normalised at the end, so
                    // for rotations only the ratio of the weights counts.
                    sum = sum + q * (sign * weights[i]);
                    any = true;
                }
            if (any)
                *reinterpret_cast<Quaternionf*>(bound.target) = NormalizeQuaternionOrIdentity(sum);
            break;
        }
        case kBindLocalPosition:
        case kBindLocalScale:
        {
            Vector3f sum(0.0F, 0.0F, 0.0F);
            for (int i = 0; i < count; ++i)
                if (contributes(i))
                {
                    sum += EvaluateCurveCached(VectorCurveOf(*states[i], entry), states[i]->GetSamplingTime()) * weights[i];
                    any = true;
                }
            if (!any)
                break;
            if (BindingKindCode(bound.kind) == kBindLocalScale)
                WriteLocalScale(bound, sum);
            else
                *reinterpret_cast<Vector3f*>(bound.target) = sum;
            break;
        }
        // Bools and material values are summed as floats too, and WriteFloatKind converts the sum
        // for its target.
        default:
        {
            float sum = 0.0F;
            for (int i = 0; i < count; ++i)
                if (contributes(i))
                {
                    sum += EvaluateCurveCached(FloatCurveOf(*states[i], entry), states[i]->GetSamplingTime()) * weights[i];
                    any = true;
                }
            if (any)
                WriteFloatKind(animation.GetMaterialReferences(), bound.kind, bound.target, bound.targetObject, sum, &wakeUps);
            break;
        }
    }
    return any;
}

bool IsAdditiveState(const AnimationState& state)
{
    // Blend mode 1 is added on top of the pose, while mode 0, tested by IsBlendingState, takes
    // part in the base blend, so no state is in both.
    return state.GetClip() != nullptr && state.IsEnabled() && state.GetWeight() > kSmallestWeight && state.GetBlendMode() == 1;
}
}

bool IsBlendingState(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.IsEnabled() && state.GetWeight() > kSmallestWeight && state.GetBlendMode() == 0;
}

void BlendAnimationStates(Animation& animation)
{
    AnimationState* const* states = animation.GetActiveStates();
    const int count = animation.GetActiveStateCount();
    std::vector<BoundCurve>& bound = animation.GetBoundCurves();
    if (bound.empty())
        return;
    // Bit i of a mask stands for active state i, so the count must not exceed the 32 of
    // kMaxActiveStates.
    float weights[Animation::kMaxActiveStates];
    uint32_t mask = bound[0].stateMask;
    CalculateStateWeights(states, count, weights, mask);
    WakeUpRun wakeUps;
    for (size_t entry = 0; entry < bound.size(); ++entry)
    {
        // Weights depend on which states have a curve for the entry, so they are worked out again
        // only when the mask changes: masks 3, 3, 1 take two calculations for three entries.
        if (bound[entry].stateMask != mask)
        {
            mask = bound[entry].stateMask;
            CalculateStateWeights(states, count, weights, mask);
        }
        // With no active state on the entry, its value is left alone.
        if (mask != 0)
            BlendEntry(animation, entry, states, count, weights, [mask](int i) { return (mask & (1u << i)) != 0; }, wakeUps);
    }
}

void BlendAnimationStatesPerCurve(Animation& animation)
{
    // Works on the full state list instead of the active one, so it has no limit of 32 states; the
    // price is a weight calculation for each entry.
    AnimationState* const* states = animation.GetStates().data();
    const int count = int(animation.GetStates().size());
    CORVID_TEMP_ARRAY(float, weights, count, kMemAnimationTemp);
    WakeUpRun wakeUps;
    for (size_t entry = 0; entry < animation.GetBoundCurves().size(); ++entry)
    {
        CalculateStateWeightsForCurve(states, count, int(entry), weights);
        // A state takes part by its weight alone, so CalculateStateWeightsForCurve must leave
        // states without a curve for the entry at or below the threshold.
        BlendEntry(animation, entry, states, count, weights, [&weights](int i) { return weights[i] > kSmallestWeight; }, wakeUps);
    }
}

void BlendAdditiveStates(Animation& animation)
{
    std::vector<AnimationState*> additive;
    for (AnimationState* state : animation.GetStates())
        if (IsAdditiveState(*state))
            additive.push_back(state);
    if (additive.empty())
        return;
    for (size_t entry = 0; entry < animation.GetBoundCurves().size(); ++entry)
    {
        const BoundCurve& bound = animation.GetBoundCurves()[entry];
        const int code = BindingKindCode(bound.kind);
        // Only local rotation, position and scale take additive states; floats, bools and material
        // values keep the base result.
        if (code < kBindLocalRotation || code > kBindLocalScale)
            continue;
        bool any = false;
        if (code == kBindLocalRotation)
        {
            Quaternionf& target = *reinterpret_cast<Quaternionf*>(bound.target);
            // The value in place is the base. Without a fresh base pose before each call, the
            // offsets would pile up from one sample to the next.
            Quaternionf r = target;
            for (AnimationState* state : additive)
                if (state->GetCurveTable()[entry] != nullptr)
                {
                    const AnimationCurveQuat& curve = RotationCurveOf(*state, entry);
                    // The turn made since the curve's first key. The first key exists because
                    // FillStateCurveTable enters only tracks with at least two keys.
                    const Quaternionf delta = Conjugate(curve.GetKey(0).value) * EvaluateCurveCached(curve, state->GetSamplingTime());
                    // Weight 0 gives no turn and weight 1 the whole one. Each state's turn is
                    // multiplied onto the result of those before it, so the order of the state
                    // list matters when several are additive.
                    r = r * LerpQuaternion(Quaternionf(0.0F, 0.0F, 0.0F, 1.0F), delta, std::clamp(state->GetWeight(), 0.0F, 1.0F));
                    any = true;
                }
            if (any)
                target = NormalizeQuaternionOrIdentity(r);
            continue;
        }
        Vector3f v = *reinterpret_cast<const Vector3f*>(bound.target);
        for (AnimationState* state : additive)
            if (state->GetCurveTable()[entry] != nullptr)
            {
                const AnimationCurveVec3& curve = VectorCurveOf(*state, entry);
                // The offset from the first key, scaled by the state's own weight: a first key of
                // 1, a current value of 4 and weight 0.5 add 1.5. Additive weights are not shared
                // out among the states, so their offsets simply add up.
                v += (EvaluateCurveCached(curve, state->GetSamplingTime()) - curve.GetKey(0).value) * std::clamp(state->GetWeight(), 0.0F, 1.0F);
                any = true;
            }
        if (!any)
            continue;
        if (code == kBindLocalScale)
            WriteLocalScale(bound, v);
        else
            *reinterpret_cast<Vector3f*>(bound.target) = v;
    }
}

void SampleClipOnGameObject(Corvid::GameObject& gameObject, AnimationClip& clip, float time, int wrapMode)
{
    Transform* root = gameObject.QueryComponent<Transform>();
    if (root == nullptr)
        return;
    // The state's wrap rule over the clip's range.
    AnimationState wrapping;
    // A temporary state, used only to wrap the time by the clip's range; it joins no component.
    wrapping.Init(std::string(), &clip, 0.0, wrapMode, false);
    const float t = wrapping.WrapTime(time);
    AnimationBinder& binder = GetAnimationBinder();
    const std::vector<Animation::MaterialReference> noMaterials;
    PinnedScriptInstances pins;  // for the length of this sampling
    // Tracks with fewer than two keys are skipped, as in the state tables. BindCurveKey does not
    // read the key's hash, so the keys below can pass 0.
    auto bind = [&](const CurveKey& key, int keyCount, BoundCurve& binding) { return keyCount >= 2 && BindCurveKey(binder, key, *root, pins, binding); };
    for (QuaternionCurve& track : clip.GetRotationCurves())
    {
        BoundCurve binding{};
        if (bind(CurveKey{track.path, kClassIDTransform, "m_LocalRotation", kInstanceIDNone, 0}, track.curve.GetKeyCount(), binding))
        {
            *reinterpret_cast<Quaternionf*>(binding.target) = NormalizeQuaternionOrIdentity(EvaluateCurveCached(track.curve, t));
            // No later pass notifies the transforms here, so each is woken right after its write.
            binding.targetObject->WakeUp(0);
        }
    }
    // The first pass takes the positions, the second the scales.
    for (int scale = 0; scale < 2; ++scale)
        for (Vector3Curve& track : scale == 0 ? clip.GetPositionCurves() : clip.GetScaleCurves())
        {
            BoundCurve binding{};
            if (bind(CurveKey{track.path, kClassIDTransform, scale == 0 ? "m_LocalPosition" : "m_LocalScale", kInstanceIDNone, 0}, track.curve.GetKeyCount(), binding))
            {
                if (scale == 0)
                    *reinterpret_cast<Vector3f*>(binding.target) = EvaluateCurveCached(track.curve, t);
                else
                    WriteLocalScale(binding, EvaluateCurveCached(track.curve, t));
                binding.targetObject->WakeUp(0);
            }
        }
    for (FloatCurve& track : clip.GetFloatCurves())
    {
        BoundCurve binding{};
        if (!bind(CurveKey{track.path, track.classID, track.attribute, track.script.GetInstanceID(), 0}, track.curve.GetKeyCount(), binding))
            continue;
        const float value = EvaluateCurveCached(track.curve, t);
        // The target is still the material index here, not a position in a list as after
        // BindAnimationCurves, so the reference is built on the spot. WriteFloatKind must not get
        // these kinds, because it would index the empty list.
        if (BindingKindCode(binding.kind) >= kBindMaterialFloat)
        {
            const Animation::MaterialReference reference{int32_t(binding.target), static_cast<Renderer*>(binding.targetObject)};
            if (Corvid::Material* material = ResolveMaterial(reference))
                WriteMaterialValue(*material, binding.kind, value);
        }
        else
            WriteFloatKind(noMaterials, binding.kind, binding.target, binding.targetObject, value, nullptr);
    }
}
