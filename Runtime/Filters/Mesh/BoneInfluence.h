#pragma once
#include <cstdint>

// Skinning of one vertex by up to four bones; weights are used as stored.
struct BoneInfluence
{
    float weight[4];
    int32_t boneIndex[4];
};

// The two-bone form skinning reads when two influences per vertex are wanted.
struct BoneInfluence2
{
    float weight[2];
    int32_t boneIndex[2];
};

// The record skinning reads per vertex for 1, 2 or 4 bones: a bone index or one of the above.
template<int Bones>
struct SkinInfluenceRecord;
template<>
struct SkinInfluenceRecord<1>
{
    typedef int32_t Type;
};
template<>
struct SkinInfluenceRecord<2>
{
    typedef BoneInfluence2 Type;
};
template<>
struct SkinInfluenceRecord<4>
{
    typedef BoneInfluence Type;
};
