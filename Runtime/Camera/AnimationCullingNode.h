#pragma once
#include <cstdint>
#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/LinkedList.h"

// What the level's culling needs of an animation component: its layer, the
// bounds its animated renderers can reach, and the call when they come into or
// go out of every camera's view.
class AnimationCullingOwner
{
public:
    virtual int GetCullingLayer() const = 0;
    virtual AABB GetCullingBounds() = 0;
    virtual void OnBoundsVisibilityChanged(bool visible) = 0;

protected:
    ~AnimationCullingOwner() = default;
};

// Embedded in its owner, which unlinks it when it goes.
struct AnimationCullingNode
{
    ListNode<AnimationCullingNode> link{this};
    AnimationCullingOwner* owner = nullptr;
    // Seen by a camera since the last camera render began.
    uint8_t visible = 0;
};
