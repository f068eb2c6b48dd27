#pragma once
#include <cstdint>

class ShaderErrors;

// Vertex channel bindings as the shader text states them: for each target input
// code (0-28) the source channel code (0-5) or -1.
struct ParserChannelAssigns
{
    enum { kTargetCount = 29 };

    int32_t sources[kTargetCount];
    uint32_t targetMask = 0;
    uint32_t sourceMask = 0;

    ParserChannelAssigns();

    // With check set, a pair the runtime cannot wire is reported and left unbound.
    void Bind(int source, int target, bool check, ShaderErrors& errors);
    // Binds every target the other binds, without the check.
    void Merge(const ParserChannelAssigns& other);

private:
    void Assign(int source, int target);
};
