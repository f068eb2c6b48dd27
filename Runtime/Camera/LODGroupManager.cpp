/*
 * Chooses the visible levels of every registered group for one camera at a time. Masks, fades and
 * records are parallel arrays indexed by slot, so they grow, move and shrink together.
 * UpdateLODGroup turns screen heights into distances once, which leaves ComputeLODMasks with
 * little more than comparisons per camera. Each ComputeLODMasks call overwrites the masks and
 * fades of the live slots, and GetLODFade reads what the last call left.
 */
#include "Runtime/Camera/LODGroupManager.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/LODGroup.h"

namespace
{
const float kFullyVisibleFade = 0.999F;
const float kMinimumTransitionHeight = 0.00001F;

LODGroupManager* s_Manager = nullptr;

LODGroupRecord EmptyRecord()
{
    LODGroupRecord record = {};
    record.worldReferencePoint = Vector3f::zero;
    return record;
}

// The level found: while its cross-fade band is still ahead, it and the next one share the fade.
inline void PickLevel(uint8_t bit, float remaining, float fadeDistance, uint8_t& mask, float& fade)
{
    // With a fade distance of 2 and 0.5 remaining, level 0 yields mask 3 and fade 0.25. On a
    // group's last level the extra bit belongs to no level, so the object fades out to nothing;
    // for level 7 it drops out of the byte.
    if (fadeDistance > remaining)
    {
        mask = uint8_t(bit | (bit << 1));
        fade = remaining / fadeDistance;
    }
    else
    {
        mask = bit;
        fade = 1.0F;
    }
}
}

LODGroupManager* GetLODGroupManagerPtr()
{
    return s_Manager;
}

void CreateLODGroupManager()
{
    if (s_Manager == nullptr)
        s_Manager = new LODGroupManager();
}

void DestroyLODGroupManager()
{
    delete s_Manager;
    s_Manager = nullptr;
}

LODGroupManager::LODGroupManager()
    : m_LODBias(1.0F)
    , m_MaximumLODLevel(0)
{
    // Fills slot 0, so that real groups start at 1.
    m_LODMasks.push_back(0);
    m_LODFades.push_back(0.0F);
    m_Records.push_back(EmptyRecord());
}

void LODGroupManager::AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, float worldSize)
{
    const int slot = int(m_Records.size());
    // All three arrays grow before UpdateLODGroup indexes the new slot. The mask stays 0, meaning
    // culled, until the next ComputeLODMasks. Growing may also move the storage, which ends the
    // life of a mask pointer handed out earlier.
    m_LODMasks.push_back(0);
    m_LODFades.push_back(0.0F);
    m_Records.push_back(EmptyRecord());
    group.SetLODGroupIndex(slot);
    UpdateLODGroup(slot, group, worldReferencePoint, worldSize);
}

void LODGroupManager::RemoveLODGroup(LODGroup& group)
{
    const size_t slot = size_t(group.GetLODGroupIndex());
    const size_t last = m_Records.size() - 1;
    // The last slot fills the gap to keep the arrays dense. With slots 0 to 3, removing 1 moves
    // slot 3 there, and its group is told so that its renderers' nodes follow. The group must hold
    // a live slot: removing slot 0 would destroy the reserved entry.
    m_LODMasks[slot] = m_LODMasks[last];
    m_LODFades[slot] = m_LODFades[last];
    m_Records[slot] = m_Records[last];
    if (slot != last)
        m_Records[slot].group->SetLODGroupIndex(int(slot));
    m_LODMasks.pop_back();
    m_LODFades.pop_back();
    m_Records.pop_back();
    group.SetLODGroupIndex(-1);
}

void LODGroupManager::UpdateLODGroup(int slot, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize)
{
    const LODGroup::LODArray& lods = group.GetLODs();
    LODGroupRecord& record = m_Records[size_t(slot)];
    record.group = &group;
    record.worldReferencePoint = worldReferencePoint;
    record.lodCount = int32_t(std::min<size_t>(lods.size(), kMaximumLODLevels));
    float largest = 0.0F;
    for (int i = 0; i < record.lodCount; ++i)
    {
        // The distance at which the object covers just that share of a view one unit high per unit
        // of distance: size 2 and height 0.5 give 4. For a positive size, a height of 0 gives
        // infinity, so that level never ends.
        record.lodDistances[i] = worldSize / lods[size_t(i)].screenRelativeHeight;
        largest = std::max(largest, record.lodDistances[i]);
    }
    record.maxDistanceSqr = largest * largest;

    // A band as tall as level 0 itself (or taller) would never end: no cross-fade then.
    const float transition = group.GetScreenRelativeTransitionHeight();
    // The band is measured at level 0 and reused for every level. Size 1, first height 0.5 and
    // transition 0.1 give 1 / 0.4 - 1 / 0.5 = 0.5.
    const float firstHeight = record.lodCount > 0 ? lods[0].screenRelativeHeight : 0.0F;
    if (transition > kMinimumTransitionHeight && record.lodCount > 0 && transition < firstHeight)
        record.fadeDistance = worldSize / (firstHeight - transition) - worldSize / firstHeight;
    else
        record.fadeDistance = 0.0F;
}

const uint8_t* LODGroupManager::ComputeLODMasks(const CullingParameters& params)
{
    // View height per unit of distance, or the whole view height when orthographic. The field of
    // view is in degrees, and dividing by 360 also halves it: 90 degrees gives 2 * tan(45 degrees)
    // = 2.
    float scale = params.isOrthographic ? 2.0F * params.orthographicSize : 2.0F * std::tan(params.fieldOfView * float(M_PI) / 360.0F);
    // A bias of 2 halves the measured distance, so each level holds twice as far. It must not be
    // 0.
    scale /= m_LODBias;
    const int firstLevel = m_MaximumLODLevel;
    // Starting at a later level removes the more detailed ones: with 1, an object close enough for
    // level 0 gets bit 2, level 1, instead. From 8 on no level is left, and the bit is 0 to avoid
    // an oversized shift.
    const uint8_t firstBit = firstLevel < kMaximumLODLevels ? uint8_t(1u << std::max(firstLevel, 0)) : 0;

    uint8_t* masks = m_LODMasks.data();
    float* fades = m_LODFades.data();
    const LODGroupRecord* records = m_Records.data();
    const size_t count = m_Records.size();
    if (params.isOrthographic)
    {
        // The distance does not count: the orthographic size picks the level.
        for (size_t s = 1; s < count; ++s)
        {
            const LODGroupRecord& record = records[s];
            uint8_t mask = 0;
            float fade = 0.0F;
            uint8_t bit = firstBit;
            for (int i = firstLevel; i < record.lodCount; ++i, bit = uint8_t(bit << 1))
            {
                if (scale < record.lodDistances[i])
                {
                    PickLevel(bit, record.lodDistances[i] - scale, record.fadeDistance, mask, fade);
                    break;
                }
            }
            masks[s] = mask;
            fades[s] = fade;
        }
        return masks;
    }

    const float scaleSqr = scale * scale;
    const Vector3f eye = params.lodPosition;
    for (size_t s = 1; s < count; ++s)
    {
        const LODGroupRecord& record = records[s];
        uint8_t mask = 0;
        float fade = 0.0F;
        // The scale is squared along with the distance, so the tests below compare squares
        // throughout.
        const float distanceSqr = SqrMagnitude(record.worldReferencePoint - eye) * scaleSqr;
        // Skips the level loop for groups that are too far away; their mask stays 0.
        if (distanceSqr <= record.maxDistanceSqr)
        {
            uint8_t bit = firstBit;
            for (int i = firstLevel; i < record.lodCount; ++i, bit = uint8_t(bit << 1))
            {
                const float level = record.lodDistances[i];
                if (distanceSqr < level * level)
                {
                    // Squares compare; the root is taken only for a group with a cross-fade band.
                    if (record.fadeDistance != 0.0F)
                        PickLevel(bit, level - std::sqrt(distanceSqr), record.fadeDistance, mask, fade);
                    else
                    {
                        mask = bit;
                        fade = 1.0F;
                    }
                    break;
                }
            }
        }
        masks[s] = mask;
        fades[s] = fade;
    }
    return masks;
}

float LODGroupManager::GetLODFade(uint32_t slot, uint32_t rendererMask) const
{
    if (rendererMask == 0)
        return kFullyVisibleFade;
    const uint32_t visible = m_LODMasks[slot];
    // Nothing to blend when every visible level includes this renderer. That also covers an empty
    // visible mask.
    if ((visible & ~rendererMask) == 0)
        return kFullyVisibleFade;
    // With two levels visible, this isolates the lower bit, the nearer level: 6 gives 2. At a
    // stored fade of 0.25, a renderer in level 1 gets 0.25 and one in level 2 gets 0.75. With a
    // single visible level that the renderer is not in, the stored fade is 1 and the result is 0.
    const uint32_t nearer = (visible & (visible - 1)) != 0 ? (visible & (~visible + 1)) : visible;
    const float fade = (rendererMask & nearer) != 0 ? m_LODFades[slot] : 1.0F - m_LODFades[slot];
    return std::clamp(fade, 0.0F, kFullyVisibleFade);
}
