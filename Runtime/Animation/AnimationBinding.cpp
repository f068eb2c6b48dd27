/*
 * Merges the tracks of clips into one numbered set of animated values, binds each to the hierarchy
 * and gives states their curves under the same numbers. The order matters: AddCurveKeys for the
 * clips, then BindAnimationCurves, which drops failed keys and renumbers the rest, then
 * FillStateCurveTable for each state, whose lookups need the final numbers. CurveKeyTable is what
 * these steps share: equal keys from different clips get one index, so their states blend into one
 * value. BindCurveKey needs no table and also serves to bind a single track.
 */
#include "Runtime/Animation/AnimationBinding.h"

#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/PinnedScriptInstances.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"

#include <algorithm>

namespace
{
// The hash map reserves one key for empty and one for deleted buckets. The two marks differ only
// in their hash, and as ComputeCurveKeyHash yields neither 0 nor 1, no track's key can equal them.
const int32_t kEmptyKeyHash = 0;
const int32_t kDeletedKeyHash = 1;

CurveKey MarkKey(int32_t hash)
{
    return CurveKey{std::string(), -1, std::string(), kInstanceIDNone, hash};
}

template<class Track>
CurveKey TransformKey(Track& track, const char* attribute)
{
    // Zero means not computed yet. A cached hash is reused unchecked, so it fits only while the
    // track's path stays the same.
    if (track.hash == 0)
        track.hash = uint32_t(ComputeCurveKeyHash(track.path, attribute, kClassIDTransform));
    return CurveKey{track.path, kClassIDTransform, attribute, kInstanceIDNone, int32_t(track.hash)};
}

CurveKey FloatKey(FloatCurve& track)
{
    if (track.hash == 0)
        track.hash = uint32_t(ComputeCurveKeyHash(track.path, track.attribute, track.classID));
    // The script is part of the key but not of the hash: fields of the same name in two scripts on
    // one object share a hash, and operator== tells them apart.
    return CurveKey{track.path, track.classID, track.attribute, track.script.GetInstanceID(), int32_t(track.hash)};
}

// Visits every track's key with its curve, in the order keys are given indices.
template<class Visit>
void ForEachTrack(AnimationClip& clip, Visit visit)
{
    // Adding keys and filling a state's table both walk the tracks through here, so they build
    // identical keys for the same track.
    for (QuaternionCurve& track : clip.GetRotationCurves())
        visit(TransformKey(track, "m_LocalRotation"), static_cast<const void*>(&track.curve), track.curve.GetKeyCount());
    for (Vector3Curve& track : clip.GetPositionCurves())
        visit(TransformKey(track, "m_LocalPosition"), static_cast<const void*>(&track.curve), track.curve.GetKeyCount());
    for (Vector3Curve& track : clip.GetScaleCurves())
        visit(TransformKey(track, "m_LocalScale"), static_cast<const void*>(&track.curve), track.curve.GetKeyCount());
    for (FloatCurve& track : clip.GetFloatCurves())
        visit(FloatKey(track), static_cast<const void*>(&track.curve), track.curve.GetKeyCount());
}

// Clears the whole hierarchy, below marked transforms too. A mark left from an earlier binding
// would stop CollectAnimatedTransforms at a transform that no longer has a curve.
void ClearAnimationMarks(Transform& transform)
{
    transform.SetAnimationMark(false);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            ClearAnimationMarks(*child);
}

// A marked transform's notification reaches its descendants, so they are not listed.
void CollectAnimatedTransforms(Transform& transform, std::vector<Transform*>& affected)
{
    // With marks on a hip and on the leg below it, only the hip is listed.
    if (transform.HasAnimationMark())
    {
        affected.push_back(&transform);
        return;
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            CollectAnimatedTransforms(*child, affected);
}

Object* FindTargetComponent(Corvid::GameObject& gameObject, const CurveKey& key)
{
    switch (key.classID)
    {
        // Material curves are looked up on the object's renderer; the material index in the
        // attribute then selects one of its slots.
        case kClassIDMaterial: return FindComponentOfClass(gameObject, kClassIDRenderer);
        case kClassIDMonoBehaviour: return FindComponentOfScriptClass(gameObject, kClassIDMonoBehaviour, ResolveObjectReference(key.script));
        default: return FindComponentOfClass(gameObject, ClassID(key.classID));
    }
}

int TransformChangeBit(const std::string& attribute)
{
    if (attribute == "m_LocalRotation")
        return kRotationChanged;
    if (attribute == "m_LocalPosition")
        return kPositionChanged;
    if (attribute == "m_LocalScale")
        return kScaleChanged;
    return 0;
}
}

CurveKeyTable::CurveKeyTable()
{
    // dense_hash_map needs its empty key before the first insertion.
    m_Indices.set_empty_key(MarkKey(kEmptyKeyHash));
    m_Indices.set_deleted_key(MarkKey(kDeletedKeyHash));
    m_Indices.resize(1024);
}

int CurveKeyTable::Insert(const CurveKey& key)
{
    // The size of the key list is the next free index and is stored only if the key is new; for a
    // known key the map returns the index it already has. Indices therefore run without gaps and
    // match positions in m_Keys.
    auto inserted = m_Indices.insert(std::make_pair(key, int(m_Keys.size())));
    if (inserted.second)
        m_Keys.push_back(key);
    return inserted.first->second;
}

int CurveKeyTable::Find(const CurveKey& key) const
{
    auto found = m_Indices.find(key);
    return found != m_Indices.end() ? found->second : -1;
}

void CurveKeyTable::Renumber(const std::vector<int>& newIndexOf)
{
    // Only the map changes: m_Keys keeps its order, so GetKey still takes the old indices.
    // Insertions must be finished by now, and a table can be renumbered only once after a drop,
    // because a stored -1 would become a subscript in a second pass.
    for (auto& entry : m_Indices)
        entry.second = newIndexOf[size_t(entry.second)];
}

void AddCurveKeys(CurveKeyTable& keys, AnimationClip& clip)
{
    // Key counts are ignored here, so a track with a single key still gets an entry, though
    // FillStateCurveTable gives it no curve.
    ForEachTrack(clip, [&keys](const CurveKey& key, const void*, int) { keys.Insert(key); });
}

bool BindCurveKey(AnimationBinder& binder, const CurveKey& key, Transform& root, PinnedScriptInstances& pins, Animation::BoundCurve& binding)
{
    // An empty path means the root itself.
    Transform* transform = key.path.empty() ? &root : root.FindChildByPath(key.path.c_str());
    if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
        return false;
    Object* component = FindTargetComponent(transform->GetGameObject(), key);
    if (component == nullptr)
        return false;
    // Pinned before the field's address is read, so no collection moves it after.
    if (key.classID == kClassIDMonoBehaviour && pins.Pin(static_cast<MonoBehaviour&>(*component)) == nullptr)
        return false;
    // If the attribute does not bind, the pin taken above still stays in the pins.
    if (!BindAnimationCurve(binder, ClassID(key.classID), *component, key.attribute, binding.target, binding.kind))
        return false;
    binding.targetObject = component;
    return true;
}

void BindAnimationCurves(AnimationBinder& binder, CurveKeyTable& keys, Transform& root, PinnedScriptInstances& pins, std::vector<Animation::BoundCurve>& bound,
                         std::vector<Animation::MaterialReference>& materials, std::vector<Transform*>& affected, int& changeMask)
{
    const int count = keys.GetKeyCount();
    // Entries start as kBindNone, and those whose key fails stay so, which is what the compaction
    // below tests. The material list is not cleared: references already in it are found and
    // reused.
    bound.assign(size_t(count), Animation::BoundCurve{0, kBindNone, 0, nullptr});
    affected.clear();
    changeMask = 0;
    ClearAnimationMarks(root);
    bool dropped = false;
    for (int index = 0; index < count; ++index)
    {
        const CurveKey& key = keys.GetKey(index);
        Animation::BoundCurve binding{0, kBindNone, 0, nullptr};
        if (!BindCurveKey(binder, key, root, pins, binding) || BindingKindCode(binding.kind) == kBindNone)
        {
            dropped = true;
            continue;
        }
        if (key.classID == kClassIDTransform)
        {
            Transform& transform = *static_cast<Transform*>(binding.targetObject);
            transform.SetAnimationMark(true);
            changeMask |= TransformChangeBit(key.attribute);
        }
        // Only BindMaterial makes these kinds, and its component is a renderer, hence the cast.
        // The target changes meaning here, from the material index to the position in the material
        // list: the red and green curves of slot 2 on one renderer share a single reference, and
        // both targets become its position.
        if (BindingKindCode(binding.kind) >= kBindMaterialFloat)
        {
            const Animation::MaterialReference reference{int32_t(binding.target), static_cast<Renderer*>(binding.targetObject)};
            auto found = std::find(materials.begin(), materials.end(), reference);
            binding.target = intptr_t(found - materials.begin());
            if (found == materials.end())
                materials.push_back(reference);
        }
        bound[size_t(index)] = binding;
    }
    if (dropped)
    {
        std::vector<int> newIndexOf(size_t(count), -1);
        size_t kept = 0;
        // With three keys of which the second failed, newIndexOf becomes 0, -1, 1 and the third
        // entry moves to position 1. The write position never passes the read position, so no
        // unread entry is overwritten.
        for (int index = 0; index < count; ++index)
            if (BindingKindCode(bound[size_t(index)].kind) != kBindNone)
            {
                newIndexOf[size_t(index)] = int(kept);
                bound[kept++] = bound[size_t(index)];
            }
        bound.resize(kept);
        keys.Renumber(newIndexOf);
    }
    // Needs the marks of all keys, so it runs after the loop.
    CollectAnimatedTransforms(root, affected);
}

void FillStateCurveTable(const CurveKeyTable& keys, AnimationClip& clip, AnimationState& state, const std::vector<Animation::BoundCurve>& bound)
{
    // The table must have a slot for each bound entry. Slots without a matching track are left as
    // they were.
    AnimationState::CurvePointer* table = state.GetCurveTable();
    ForEachTrack(clip, [&](const CurveKey& key, const void* curve, int keyCount) {
        if (keyCount < 2)
            return;
        const int index = keys.Find(key);
        if (index < 0)
            return;
        const Animation::BoundCurve& entry = bound[size_t(index)];
        const int code = BindingKindCode(entry.kind);
        // The mixing choice is asked only for local rotation, position and scale; other kinds pass
        // unfiltered.
        if (code >= kBindLocalRotation && code <= kBindLocalScale && !state.ShouldMixTransform(*static_cast<Transform*>(entry.targetObject)))
            return;
        // The pointer leads into the clip's own track, so it holds only until the clip's curve
        // lists change. If two tracks of the clip have the same key, the later one wins.
        table[index] = curve;
    });
}
