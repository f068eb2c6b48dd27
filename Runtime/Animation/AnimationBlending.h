#pragma once

class Animation;
class AnimationClip;
class AnimationState;
namespace Corvid { class GameObject; }

// A state that takes part in the normal blend: with a clip, enabled, of weight above 0.0001
// and not additive.
bool IsBlendingState(const AnimationState& state);

// Blends the active states into every bound value, weights recomputed only when the state
// mask changes from one entry to the next.
void BlendAnimationStates(Animation& animation);
// The same over the whole state list, weighing the states entry by entry; for when more
// states blend than the active set holds.
void BlendAnimationStatesPerCurve(Animation& animation);
// Adds each additive state's change from its curves' first keys onto the transform values.
void BlendAdditiveStates(Animation& animation);

// Writes the clip's pose at the time, wrapped by the wrap mode, onto the game object's
// hierarchy: no blending, events or transform notifications.
void SampleClipOnGameObject(Corvid::GameObject& gameObject, AnimationClip& clip, float time, int wrapMode);
