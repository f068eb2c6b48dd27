#pragma once
#include <cstdint>
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Utilities/dynamic_array.h"

class LODGroup;
struct CullingParameters;

enum { kMaximumLODLevels = 8 };

// What the selection needs of one registered group.
struct LODGroupRecord
{
    Vector3f worldReferencePoint;
    // Beyond the largest level distance the whole group is culled.
    float maxDistanceSqr;
    float lodDistances[kMaximumLODLevels];
    int32_t lodCount;
    // Width of the cross-fade band in the distance measure; 0 = none.
    float fadeDistance;
    LODGroup* group;
};

// One slot per registered LOD group, kept dense; per camera one pass over the slots picks
// each group's visible levels and its cross-fade. Slot 0 is never computed: its mask stays
// 0, so the renderers of a disabled group, which point at it, are always culled.
class LODGroupManager
{
public:
    LODGroupManager();

    void AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    void RemoveLODGroup(LODGroup& group);
    void UpdateLODGroup(int slot, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    void SetWorldReferencePoint(int slot, const Vector3f& worldReferencePoint) { m_Records[size_t(slot)].worldReferencePoint = worldReferencePoint; }

    // Valid until the next call; one mask byte per slot.
    const uint8_t* ComputeLODMasks(const CullingParameters& params);
    // Of a renderer with the given level mask in the slot, for the camera last computed.
    float GetLODFade(uint32_t slot, uint32_t rendererMask) const;

    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level; }

    size_t GetSlotCount() const { return m_Records.size(); }
    const LODGroupRecord& GetRecord(int slot) const { return m_Records[size_t(slot)]; }
    float GetFade(int slot) const { return m_LODFades[size_t(slot)]; }

private:
    dynamic_array<uint8_t> m_LODMasks;
    dynamic_array<float> m_LODFades;
    dynamic_array<LODGroupRecord> m_Records;
    float m_LODBias;
    int m_MaximumLODLevel;
};

// None before the LOD group class is initialised.
LODGroupManager* GetLODGroupManagerPtr();
void CreateLODGroupManager();
void DestroyLODGroupManager();
