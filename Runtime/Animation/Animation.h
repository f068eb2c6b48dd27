#pragma once
#include "Runtime/Animation/PinnedScriptInstances.h"
#include "Runtime/BaseClasses/Behaviour.h"

#include <cstdint>
#include <string>
#include <vector>

class AnimationClip;
class AnimationState;
class Renderer;
class Transform;

// Plays clips on its game object's hierarchy: owns the states, binds the clips' tracks to
// the hierarchy's values once, and blends the states into them on every sample.
class Animation : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(Animation, Behaviour, kClassIDAnimation)
    CORVID_DECLARE_TRANSFER()

public:
    enum
    {
        kMaxActiveStates = 32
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

    void JoinUpdateManager() override {}
    void LeaveUpdateManager() override {}

    // A new state of the clip, owned by this component and appended to the state list.
    AnimationState& AddState(const std::string& name, AnimationClip* clip, double globalTime, int wrapMode);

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
    static void OnBoundObjectDestroyed(Object* receiver, void* userData);
    void RemoveDestroyObservers();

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
    bool m_AnimatePhysics;
};
