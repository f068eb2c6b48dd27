#pragma once
#include "Runtime/Animation/PinnedScriptInstances.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/AnimationCullingNode.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/LinkedList.h"

#include <cstdint>
#include <string>
#include <vector>

class AnimationClip;
class AnimationState;
class Renderer;
class Transform;

// Plays clips on its game object's hierarchy: owns the states, binds the clips' tracks to
// the hierarchy's values once, and blends the states into them on every sample.
class Animation : public Behaviour, public AnimationCullingOwner
{
    CORVID_DECLARE_OBJECT_CLASS(Animation, Behaviour, kClassIDAnimation)
    CORVID_DECLARE_TRANSFER()

public:
    enum
    {
        kMaxActiveStates = 32
    };
    // Play modes: stop the other states of the same layer, or of all layers; Play alone
    // takes 1 for a queued play.
    enum PlayMode
    {
        kStopSameLayer = 0,
        kQueuedPlay = 1,
        kStopAll = 4
    };
    enum CullingType
    {
        kCullingAlwaysAnimate = 0,
        kCullingByRenderers = 1,
        kCullingByClipBounds = 2,
        kCullingByUserBounds = 3
    };
    // One animated value: its address (or, for material kinds, the position of its entry in
    // the material references), how it is written, the active states that have a curve for
    // it, and the component whose member it is.
    struct BoundCurve
    {
        intptr_t target;
        int32_t kind;
        uint32_t stateMask;
        Object* targetObject;
    };
    struct MaterialReference
    {
        int32_t materialIndex;
        Renderer* renderer;
        bool operator==(const MaterialReference& other) const { return materialIndex == other.materialIndex && renderer == other.renderer; }
    };

    Animation(MemoryLabel label, CreationMode mode);
    // Deletes the states and drops the bindings.
    ~Animation() override;

    // Post-initialisation: states follow their clips' changes.
    static void InitializeClass();

    void WakeUp(int mode) override;
    void OnDeactivate(int mode) override;
    // Into the animation manager's fixed-step or per-frame list while there is something to
    // animate and, when culling, something visible.
    void JoinUpdateManager() override;
    void LeaveUpdateManager() override;

    // A new state of the clip, owned by this component and appended to the state list.
    AnimationState& AddState(const std::string& name, AnimationClip* clip, double globalTime, int wrapMode);
    // One state per live clip of the clip list, made once, when the list of states is empty.
    void CreateStatesForClips();
    int GetStateCount();
    AnimationState* GetStateAt(int index);
    // The state when it is one of this component's, else null.
    AnimationState* FindState(AnimationState* state);
    AnimationState* FindStateByClip(AnimationClip* clip);

    void CrossFade(AnimationState& state, float fadeLength, int playMode, bool clearQueue);
    void Play(AnimationState& state, int playMode);
    // A clone of the state that plays after the ones blocking it; null when the state is not
    // this component's.
    AnimationState* QueueCrossFade(AnimationState& state, float fadeLength, bool startNow, int playMode);
    // Plays the default clip's state; false without one.
    bool PlayDefault(int playMode);
    void StopAll();

    // Culling. By renderers: a renderer of the list became visible, or one became invisible
    // or left the scene (so it is asked again), or one goes.
    void OnRendererVisibilityChanged(bool visible) { ApplyVisibility(visible); }
    void RecomputeRendererVisibility();
    void ForgetCullingRenderer(Renderer& renderer);
    // By bounds: the scene's cameras test these world bounds and tell what they saw.
    int GetCullingLayer() const override;
    AABB GetCullingBounds() override { return GetWorldCullingBounds(); }
    void OnBoundsVisibilityChanged(bool visible) override { ApplyVisibility(visible); }
    AABB GetWorldCullingBounds();
    // Joins or leaves the update list by the new visibility; one that joins catches up at once.
    void ApplyVisibility(bool visible);
    bool IsVisible() const { return m_Visible; }
    const std::vector<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }

    // The update: advances the enabled states to the time, starts due queued clones and
    // samples, with the last pose of every state that stopped in it.
    void AdvanceAndSample(double time);

    // Rebinds and re-sorts when asked to, blends the states and tells the transforms.
    void Sample();
    void RebuildBindings();
    // Drops the bound values; the next sample binds again.
    void ClearBindings();
    // Highest layer first, names descending within a layer; equal ones keep their order.
    void SortStates();
    // False when more than the mask's 32 states would blend.
    bool SelectActiveStates();
    void SendTransformChanges();

    void SetAnimatePhysics(bool animatePhysics) { m_AnimatePhysics = animatePhysics; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetClip(AnimationClip* clip);
    AnimationClip* GetClip() const;
    void SetClips(const std::vector<PPtr<AnimationClip>>& clips) { m_Animations = clips; }
    const std::vector<PPtr<AnimationClip>>& GetClips() const { return m_Animations; }
    void SetWrapMode(int wrapMode) { m_WrapMode = wrapMode; }
    int GetWrapMode() const { return m_WrapMode; }
    void SetPlayAutomatically(bool play) { m_PlayAutomatically = play; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetCullingType(int type) { m_CullingType = type; }
    int GetCullingType() const { return m_CullingType; }
    void SetUserAABB(const AABB& box) { m_UserAABB = box; }
    const AABB& GetUserAABB() const { return m_UserAABB; }
    bool IsInUpdateList() const { return m_UpdateNode.IsInList(); }
    size_t GetQueuedCount() const { return m_Queue.size(); }
    void SetDirty(int32_t bits) { m_DirtyBits |= bits; }
    int32_t GetDirtyBits() const { return m_DirtyBits; }

    const std::vector<AnimationState*>& GetStates() const { return m_States; }
    AnimationState* const* GetActiveStates() const { return m_ActiveStates; }
    int GetActiveStateCount() const { return m_ActiveStateCount; }
    std::vector<BoundCurve>& GetBoundCurves() { return m_BoundCurves; }
    const std::vector<MaterialReference>& GetMaterialReferences() const { return m_MaterialReferences; }
    const std::vector<Transform*>& GetAffectedTransforms() const { return m_AffectedTransforms; }
    int GetTransformChangeMask() const { return m_TransformChangeMask; }
    size_t GetPinnedInstanceCount() const { return m_PinnedInstances.GetCount(); }

private:
    struct QueuedAnimation
    {
        int playMode;
        float fadeLength;
        AnimationState* state;
    };

    static void OnBoundObjectDestroyed(Object* receiver, void* userData);
    void RemoveDestroyObservers();
    // Starts the queued clones whose fade covers what still plays before them; true when one
    // started.
    bool ProcessQueue();
    void ReportForeignState(const AnimationState& state);
    void DeleteStateAt(size_t index);
    void SetupRendererCulling();
    void ClearCullingRenderers();
    void ComputeClipBounds();

    PPtr<AnimationClip> m_Animation;
    std::vector<PPtr<AnimationClip>> m_Animations;
    int32_t m_WrapMode;
    bool m_PlayAutomatically;
    int32_t m_CullingType;
    AABB m_UserAABB;

    std::vector<AnimationState*> m_States;
    AnimationState* m_ActiveStates[kMaxActiveStates];
    int m_ActiveStateCount;
    int32_t m_DirtyBits;
    std::vector<BoundCurve> m_BoundCurves;
    std::vector<MaterialReference> m_MaterialReferences;
    std::vector<Transform*> m_AffectedTransforms;
    int m_TransformChangeMask;
    // The script instances whose fields are bound, held until the bindings go.
    PinnedScriptInstances m_PinnedInstances;
    std::vector<QueuedAnimation> m_Queue;
    ListNode<Animation> m_UpdateNode;
    std::vector<Renderer*> m_CullingRenderers;
    AABB m_ClipBounds;
    AnimationCullingNode m_CullingNode;
    bool m_AnimatePhysics;
    bool m_Visible;
};
