/*
 * Records which source channel feeds each target input, and keeps the per-target array and the two
 * bit masks in step by sending both Bind and Merge through Assign.
 */
#include "External/hueform/ParserChannelAssigns.h"
#include "External/hueform/ShaderParser.h"

ParserChannelAssigns::ParserChannelAssigns()
{
    for (int32_t& source : sources)
        source = -1;
}

void ParserChannelAssigns::Bind(int source, int target, bool check, ShaderErrors& errors)
{
    if (check && !CheckChannelBinding(source, target, errors))
        return;
    Assign(source, target);
}

void ParserChannelAssigns::Merge(const ParserChannelAssigns& other)
{
    // Targets the other leaves at -1 keep their binding here; on a target bound in both, the
    // other's source wins.
    for (int target = 0; target < kTargetCount; ++target)
        if (other.sources[target] != -1)
            Assign(other.sources[target], target);
}

void ParserChannelAssigns::Assign(int source, int target)
{
    sources[target] = source;
    targetMask |= 1u << target;
    // An unknown source (-1) reads as 255 here and so marks no source bit.
    uint32_t sourceBit = uint32_t(source) % 256;
    if (sourceBit < 32)
        sourceMask |= 1u << sourceBit;
}
