#pragma once
#include "Runtime/Animation/Animation.h"
#include "Runtime/BaseClasses/ClassIDs.h"

#include <sparsehash/dense_hash_map>

#include <cstdint>
#include <string>
#include <vector>

class AnimationBinder;
class AnimationClip;
class AnimationState;
class PinnedScriptInstances;
class Transform;

// What a track animates: a path from the animated game object, a class, an attribute and,
// for script fields, the script.
struct CurveKey
{
    std::string path;
    int32_t classID;
    std::string attribute;
    InstanceID script;
    int32_t hash;

    bool operator==(const CurveKey& other) const
    {
        return hash == other.hash && classID == other.classID && script == other.script && path == other.path && attribute == other.attribute;
    }
};

// The keys of one rebuild and their indices, given in order of first insertion; an index
// of -1 is a key that did not bind.
class CurveKeyTable
{
public:
    CurveKeyTable();
    // The key's index, adding it when new.
    int Insert(const CurveKey& key);
    // -1 when missing or unbound.
    int Find(const CurveKey& key) const;
    int GetKeyCount() const { return int(m_Keys.size()); }
    const CurveKey& GetKey(int index) const { return m_Keys[size_t(index)]; }
    // Indices after dropping unbound keys: the new index of each old one, -1 for the dropped.
    void Renumber(const std::vector<int>& newIndexOf);

private:
    struct KeyHash
    {
        size_t operator()(const CurveKey& key) const { return size_t(uint32_t(key.hash)); }
    };
    google::dense_hash_map<CurveKey, int, KeyHash> m_Indices;
    std::vector<CurveKey> m_Keys;
};

// Every track of the clip: rotations, positions, scales, then floats. Hashes are cached in
// the tracks.
void AddCurveKeys(CurveKeyTable& keys, AnimationClip& clip);

// The key's path from the root, its component, and the value there; false when any is missing.
// A script component's instance is pinned in the pins first.
bool BindCurveKey(AnimationBinder& binder, const CurveKey& key, Transform& root, PinnedScriptInstances& pins, Animation::BoundCurve& binding);

// Binds every key from the root, drops the keys that do not bind (renumbering the rest) and
// collects the topmost animated transforms of each branch and what their curves change.
void BindAnimationCurves(AnimationBinder& binder, CurveKeyTable& keys, Transform& root, PinnedScriptInstances& pins, std::vector<Animation::BoundCurve>& bound,
                         std::vector<Animation::MaterialReference>& materials, std::vector<Transform*>& affected, int& changeMask);

// The state's curve for each bound entry: tracks of at least two keys, transform ones only on
// transforms the state mixes.
void FillStateCurveTable(const CurveKeyTable& keys, AnimationClip& clip, AnimationState& state, const std::vector<Animation::BoundCurve>& bound);
