#pragma once

class Animation;
class Rigidbody;
class StatePacker;
class Transform;

// The states of the built-in observed kinds, in both directions. Writing packs
// the component's current values; reading reads them all and applies them only
// when every read succeeded and every value is finite (else the packer is left
// rejected and the component untouched). Each answers the packer's changed flag.
bool PackTransformState(Transform& transform, StatePacker& packer);
bool PackRigidbodyState(Rigidbody& body, StatePacker& packer);
bool PackAnimationState(Animation& animation, StatePacker& packer);

// The thresholds, as the nearest floats.
constexpr float kPositionThreshold = 1e-5f;
constexpr float kRotationThreshold = 1e-4f;
constexpr float kAnimationThreshold = 0.01f;
