#pragma once
#include <cstdint>

// Mesh channels a vertex input can take its data from.
enum ShaderChannel
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTangent = 5,
    kShaderChannelCount = 6
};

// Vertex inputs of a pass or program. TexCoord stands for all texture stages until
// the pass is prepared; 13 to 28 are the generic attributes 0 to 15.
enum VertexComponent
{
    kVertexCompNone = -1,
    kVertexCompVertex = 1,
    kVertexCompColor = 2,
    kVertexCompNormal = 3,
    kVertexCompTexCoord = 4,
    kVertexCompTexCoord0 = 5,
    kVertexCompTexCoord7 = 12,
    kVertexCompAttrib0 = 13,
    kVertexCompAttrib15 = 28,
    kVertexCompCount = 29
};

// The channel of a binding's name (VERTEX, NORMAL, COLOR, TEXCOORD, TEXCOORD1,
// TANGENT, in any letter case); kShaderChannelNone for any other.
ShaderChannel GetShaderChannelFromName(const char* name);

// Which mesh channel feeds which vertex input.
class ChannelAssigns
{
public:
    ChannelAssigns();

    void Bind(ShaderChannel source, VertexComponent target);
    // The source's bit stays set.
    void Unbind(VertexComponent target);
    // Binds every target that the other binds, to the other's source.
    void MergeFrom(const ChannelAssigns& other);
    void RecalculateDirectlyWired();
    // Takes bindings exactly as stored elsewhere: a source per target (-1 unbound) and both masks.
    void SetRaw(const int32_t sourceOf[kVertexCompCount], uint32_t targetMask, uint32_t sourceMask);
    // Whether the target is the source's own input (vertex to Vertex, UV set 1 to TexCoord0 ...).
    static bool IsNaturalPair(ShaderChannel source, VertexComponent target);

    uint32_t GetTargetMap() const { return m_TargetMask; }
    uint32_t GetSourceMap() const { return m_SourceMask; }
    ShaderChannel GetSourceForTarget(VertexComponent target) const { return ShaderChannel(m_SourceOf[target]); }
    bool IsDirectlyWired() const { return m_DirectlyWired; }
    bool IsEmpty() const { return m_TargetMask == 0; }
    bool operator==(const ChannelAssigns& other) const;

private:
    uint32_t m_TargetMask;
    uint32_t m_SourceMask;
    int8_t m_SourceOf[kVertexCompCount];
    bool m_DirectlyWired;
};
