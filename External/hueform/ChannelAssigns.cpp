/*
 * Records which mesh channel feeds each vertex component, as an array indexed by target plus bit
 * masks of the targets and sources. Bindings come one by one through Bind, from another set
 * through MergeFrom or whole through SetRaw. The directly wired flag says that every bound target
 * gets its natural source; Bind can only lower it, while RecalculateDirectlyWired works it out
 * afresh.
 */
#include "External/hueform/ChannelAssigns.h"
#include <cstring>
#include <strings.h>

namespace
{
const char* const kChannelNames[kShaderChannelCount] = {"VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TANGENT"};
// Indexed by ShaderChannel like the names above, so both must keep the enum's order. TANGENT, for
// one, naturally goes to the third texture coordinate.
const VertexComponent kNaturalTarget[kShaderChannelCount] = {
    kVertexCompVertex, kVertexCompNormal, kVertexCompColor, kVertexCompTexCoord0, VertexComponent(kVertexCompTexCoord0 + 1),
    VertexComponent(kVertexCompTexCoord0 + 2),
};
}

ShaderChannel GetShaderChannelFromName(const char* name)
{
    if (name == nullptr)
        return kShaderChannelNone;
    // Case is ignored but the whole name must match, so "texcoord1" never stops at TEXCOORD.
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (strcasecmp(name, kChannelNames[channel]) == 0)
            return ShaderChannel(channel);
    return kShaderChannelNone;
}

ChannelAssigns::ChannelAssigns() : m_TargetMask(0), m_SourceMask(0), m_DirectlyWired(true)
{
    memset(m_SourceOf, -1, sizeof(m_SourceOf));
}

bool ChannelAssigns::IsNaturalPair(ShaderChannel source, VertexComponent target)
{
    // The range check comes first because an unbound source is -1 and would index before the
    // table.
    return source >= 0 && source < kShaderChannelCount && kNaturalTarget[source] == target;
}

void ChannelAssigns::Bind(ShaderChannel source, VertexComponent target)
{
    if (source < 0 || source >= kShaderChannelCount || target < 0 || target >= kVertexCompCount)
        return;
    m_SourceOf[target] = int8_t(source);
    m_TargetMask |= 1u << target;
    m_SourceMask |= 1u << source;
    if (m_DirectlyWired)
        m_DirectlyWired = IsNaturalPair(source, target);
}

void ChannelAssigns::Unbind(VertexComponent target)
{
    if (target < 0 || target >= kVertexCompCount)
        return;
    m_TargetMask &= ~(1u << target);
    m_SourceOf[target] = -1;
    RecalculateDirectlyWired();
}

void ChannelAssigns::RecalculateDirectlyWired()
{
    // With no targets bound the result stays true, as in a new object.
    m_DirectlyWired = true;
    for (int target = 0; target < kVertexCompCount; ++target)
        if ((m_TargetMask >> target & 1u) != 0 && !IsNaturalPair(ShaderChannel(m_SourceOf[target]), VertexComponent(target)))
            m_DirectlyWired = false;
}

// Where both sets bind a target, the other's source wins; targets bound only here are kept.
void ChannelAssigns::MergeFrom(const ChannelAssigns& other)
{
    for (int target = 0; target < kVertexCompCount; ++target)
        if ((other.m_TargetMask >> target & 1u) != 0)
            Bind(ShaderChannel(other.m_SourceOf[target]), VertexComponent(target));
}

bool ChannelAssigns::operator==(const ChannelAssigns& other) const
{
    return m_TargetMask == other.m_TargetMask && m_SourceMask == other.m_SourceMask &&
        memcmp(m_SourceOf, other.m_SourceOf, sizeof(m_SourceOf)) == 0 && m_DirectlyWired == other.m_DirectlyWired;
}

// The masks are taken as given and must agree with the array; only the flag is derived.
void ChannelAssigns::SetRaw(const int32_t sourceOf[kVertexCompCount], uint32_t targetMask, uint32_t sourceMask)
{
    for (int target = 0; target < kVertexCompCount; ++target)
        m_SourceOf[target] = int8_t(sourceOf[target]);
    m_TargetMask = targetMask;
    m_SourceMask = sourceMask;
    RecalculateDirectlyWired();
}
