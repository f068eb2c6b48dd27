#pragma once
#include "Runtime/Animation/AnimationTracks.h"
#include "Runtime/Filters/Mesh/PackedBitVector.h"

#include <cstdint>
#include <string>

// A rotation track stored small: key times in hundredths of a second, delta-coded;
// each rotation in 32 bits; the slopes in 6 bits each over their common range.
struct CompressedAnimationCurve
{
    std::string m_Path;
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;

    // Whether the track packs to what it holds: every time, value and slope finite
    // (stepped keys carry +infinity) and the span within 32-bit hundredths.
    static bool CanCompressQuatCurve(const QuaternionCurve& track);
    void CompressQuatCurve(const QuaternionCurve& track);
    // False for a malformed record, which leaves the track's keys empty (path and wrap codes still copied).
    bool DecompressQuatCurve(QuaternionCurve& track) const;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    static constexpr bool kSerializedWithoutReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }
};
