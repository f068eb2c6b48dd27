#pragma once
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/LinkedList.h"

class Animation;

// Drives every animation component: those that animate physics once per fixed step, the
// others once per frame.
class AnimationManager : public GlobalGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(AnimationManager, GlobalGameManager, kClassIDAnimationManager)

public:
    typedef List<Animation> AnimationList;

    // The lists detach their components' nodes when the manager goes.
    AnimationManager(MemoryLabel label, CreationMode mode);

    // Advances and samples the components of the fixed-step list inside a fixed step, else
    // of the per-frame list. Each one is back in its list before it runs, so it may leave or
    // join lists meanwhile; one that joins during the pass waits for the next.
    void UpdateAnimations();

    AnimationList& GetFrameList() { return m_FrameList; }
    AnimationList& GetFixedStepList() { return m_FixedStepList; }

private:
    AnimationList m_FrameList;
    AnimationList m_FixedStepList;
};

// Null when the player has none.
AnimationManager* GetAnimationManagerPtr();
