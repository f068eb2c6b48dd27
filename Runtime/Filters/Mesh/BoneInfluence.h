#pragma once
#include <cstdint>

// Skinning of one vertex by up to four bones; weights are used as stored.
struct BoneInfluence
{
    float weight[4];
    int32_t boneIndex[4];

    static const char* GetTypeString() { return "BoneInfluence"; }
    static constexpr bool kSerializedPlainRecord = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(weight[0], "weight[0]");
        transfer.Transfer(weight[1], "weight[1]");
        transfer.Transfer(weight[2], "weight[2]");
        transfer.Transfer(weight[3], "weight[3]");
        transfer.Transfer(boneIndex[0], "boneIndex[0]");
        transfer.Transfer(boneIndex[1], "boneIndex[1]");
        transfer.Transfer(boneIndex[2], "boneIndex[2]");
        transfer.Transfer(boneIndex[3], "boneIndex[3]");
    }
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
