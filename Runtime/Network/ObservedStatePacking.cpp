/*
 * Packs the state of a transform, a rigidbody or an animation through a StatePacker, with one code
 * path for sending and receiving. The component's values are copied to locals, the packer writes
 * or overwrites those, and only an accepted read is copied back. The order of the pack calls is
 * the layout of both the stream and the baseline, so both peers must keep the same order.
 */
#include "Runtime/Network/ObservedStatePacking.h"

#include <cmath>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Network/StatePacker.h"

namespace
{
bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool IsFinite(const Quaternionf& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

// True when the read state may be applied; a bad one rejects the whole packet.
bool AcceptRead(StatePacker& packer, bool finite)
{
    // The rejection stays set on the packer, so the caller sees it too. IsOk also catches a read
    // that ran short, even one made earlier on the same packer.
    if (!finite)
        packer.Reject();
    return packer.IsOk();
}
}

bool PackTransformState(Transform& transform, StatePacker& packer)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.PackVector3(position, kPositionThreshold);
    packer.PackQuaternion(rotation, kRotationThreshold);
    packer.PackVector3(scale, kPositionThreshold);
    if (packer.IsReading() && AcceptRead(packer, IsFinite(position) && IsFinite(rotation) && IsFinite(scale)))
        transform.SetLocalTRS(position, rotation, scale);
    // Reading does not set the changed flag; it tells a sender whether there is anything worth
    // sending.
    return packer.HasChanged();
}

bool PackRigidbodyState(Rigidbody& body, StatePacker& packer)
{
    Vector3f position = body.GetPosition();
    Quaternionf rotation = body.GetRotation();
    Vector3f velocity = body.GetVelocity();
    Vector3f angularVelocity = body.GetAngularVelocity();
    packer.PackVector3(position, kPositionThreshold);
    packer.PackQuaternion(rotation, kRotationThreshold);
    packer.PackVector3(velocity, kPositionThreshold);
    packer.PackVector3(angularVelocity, kPositionThreshold);
    if (packer.IsReading() &&
        AcceptRead(packer, IsFinite(position) && IsFinite(rotation) && IsFinite(velocity) && IsFinite(angularVelocity)))
    {
        body.SetPosition(position);
        // The four components travel separately and some may be held at their baseline, so the
        // result need not have unit length.
        body.SetRotation(NormalizeQuaternionOrIdentity(rotation));
        body.SetVelocity(velocity);
        body.SetAngularVelocity(angularVelocity);
    }
    return packer.HasChanged();
}

// States are matched by position alone: neither a count nor a name is packed, so both peers need
// the same states in the same order. In a delta record one state takes 1 + 4 + 4 = 9 bytes, so the
// second starts at offset 9.
bool PackAnimationState(Animation& animation, StatePacker& packer)
{
    struct StateValues
    {
        bool enabled;
        float weight;
        float time;
    };
    const std::vector<AnimationState*>& states = animation.GetStates();
    std::vector<StateValues> values;
    values.reserve(states.size());
    bool finite = true;
    for (AnimationState* state : states)
    {
        StateValues v{state->IsEnabled(), state->GetWeight(), float(state->GetTime())};
        packer.PackBool(v.enabled);
        // Against a baseline, a weight going from 0.500 to 0.505 is within the threshold and costs
        // one clear bit.
        packer.PackFloat(v.weight, kAnimationThreshold);
        packer.PackFloat(v.time, kAnimationThreshold);
        finite &= std::isfinite(v.weight) && std::isfinite(v.time);
        values.push_back(v);
    }
    if (packer.IsReading() && AcceptRead(packer, finite))
    {
        // Applying waits for a second pass because a bad value in the last state must also keep
        // the first one untouched.
        for (size_t i = 0; i < states.size(); ++i)
        {
            states[i]->SetEnabled(values[i].enabled);
            states[i]->SetWeight(values[i].weight);
            states[i]->SetTime(values[i].time);
        }
    }
    return packer.HasChanged();
}
