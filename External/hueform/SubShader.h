#pragma once
#include <cstdint>
#include <vector>
#include "External/hueform/ChannelAssigns.h"
#include "External/hueform/ParsedShader.h"

class Pass;
namespace Hueform { class PropertySheet; }

// Rendering paths a subshader serves, as bits of its path mask.
enum RenderingPath
{
    kRenderPathVertexLit = 0,
    kRenderPathVertexLightmapped = 1,
    kRenderPathForward = 2,
    kRenderPathDeferred = 3,
    kRenderPathCount = 4
};

// One alternative implementation of a shader: its passes in order and its tags.
class SubShader
{
public:
    SubShader();
    // Shares the other's passes; path mask and flags wait for the post-parse.
    SubShader(const SubShader& other);
    SubShader& operator=(const SubShader&) = delete;
    ~SubShader();

    // Takes over the caller's reference; passCount grows by one.
    void AppendPass(Pass* pass);
    // Takes a reference of its own.
    void AddPassAtFront(Pass* pass);
    // Appends to target, with a reference each, every pass whose name is exactly name.
    void CollectPassesByName(const std::string& name, std::vector<Pass*>& target) const;
    // Drops what the device cannot run; false when the whole subshader cannot run.
    bool PrepareForDevice(const Hueform::PropertySheet& properties);
    void UpdatePathMask();
    void ComputeChannels(ChannelAssigns& target, const Hueform::PropertySheet& properties);
    // The value id of a tag, -1 when the subshader has none.
    int GetTag(int tagID) const;
    void AddReferencedProperty(int32_t property);

    int GetValidPassCount() const { return passCount; }
    Pass* GetPass(int index) const { return passes[index]; }
    int GetTotalPassCount() const { return int(passes.size()); }

    std::vector<Pass*> passes;
    int32_t passCount = 0;
    ParserTagMap tags;
    ChannelAssigns channels;
    int32_t lod = 0;
    std::vector<int32_t> referencedProperties;
    uint32_t pathMask = 0;
    bool hasForwardAdd = false;
    bool forwardAddUsesShadows = false;
    bool onlyShadowPasses = false;
};
