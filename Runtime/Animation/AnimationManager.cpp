/*
 * Advances and samples the animation components of one of two lists, picked by whether the time
 * manager is in a fixed step.
 */
#include "Runtime/Animation/AnimationManager.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Input/TimeManager.h"

CORVID_IMPLEMENT_CLASS(AnimationManager)

AnimationManager::AnimationManager(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode)
{
}

void AnimationManager::UpdateAnimations()
{
    TimeManager& time = GetTimeManager();
    // Read once, so the components of one pass all advance to the same moment.
    const double now = time.GetCurTime();
    SafeListWalk<Animation> walk(time.IsUsingFixedTimeStep() ? m_FixedStepList : m_FrameList);
    while (Animation* animation = walk.Next())
        animation->AdvanceAndSample(now);
}

AnimationManager* GetAnimationManagerPtr()
{
    return static_cast<AnimationManager*>(GetManagerByIndex(kManagerAnimationManager));
}
