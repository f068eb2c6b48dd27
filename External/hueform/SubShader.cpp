/*
 * Keeps the passes of one shader alternative and works out what a device can run of them. Each
 * entry of the list holds one reference, which the destructor gives back. PrepareForDevice filters
 * the list in place, while UpdatePathMask and ComputeChannels summarise the passes listed at the
 * time of the call, so their results go stale when the list changes afterwards.
 */
#include "External/hueform/SubShader.h"
#include <algorithm>
#include "External/hueform/Pass.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
bool IsShadowPass(const Pass& pass)
{
    const int mode = pass.FindTaggedLightMode();
    return mode == kLightModeShadowCaster || mode == kLightModeShadowCollector;
}
}

SubShader::SubShader() = default;

// passCount restarts at the full list length, because PrepareForDevice may have lowered the
// source's count for shadow passes that it kept.
SubShader::SubShader(const SubShader& other)
    : passes(other.passes), passCount(int32_t(other.passes.size())), tags(other.tags), channels(other.channels), lod(other.lod)
{
    for (Pass* pass : passes)
        pass->AddRef();
}

SubShader::~SubShader()
{
    for (Pass* pass : passes)
        pass->Release();
}

void SubShader::AppendPass(Pass* pass)
{
    // No AddRef here: the destructor releases the reference handed in, so the caller must not
    // release it as well.
    passes.push_back(pass);
    ++passCount;
}

void SubShader::AddPassAtFront(Pass* pass)
{
    pass->AddRef();
    passes.insert(passes.begin(), pass);
    ++passCount;
}

void SubShader::CollectPassesByName(const std::string& name, std::vector<Pass*>& target) const
{
    for (Pass* pass : passes)
        if (pass->name == name)
        {
            pass->AddRef();
            target.push_back(pass);
        }
}

int SubShader::GetTag(int tagID) const
{
    ParserTagMap::const_iterator found = tags.find(tagID);
    return found != tags.end() ? found->second : -1;
}

void SubShader::AddReferencedProperty(int32_t property)
{
    if (property != -1 && std::find(referencedProperties.begin(), referencedProperties.end(), property) == referencedProperties.end())
        referencedProperties.push_back(property);
}

// An unsupported shadow pass stays listed but uncounted. Any other unsupported pass fails the
// subshader on a fixed-function device, unless its mode is kLightModeVertexLMRGBM; otherwise it is
// released and erased.
bool SubShader::PrepareForDevice(const Hueform::PropertySheet& properties)
{
    const bool fixedFunction = GetGraphicsCaps().hasFixedFunction;
    bool changed = false;
    for (size_t i = 0; i < passes.size();)
    {
        Pass* pass = passes[i];
        if (pass->IsSupported(&properties))
        {
            ++i;
            continue;
        }
        if (IsShadowPass(*pass))
        {
            --passCount;
            ++i;
            continue;
        }
        if (fixedFunction && pass->FindTaggedLightMode() != kLightModeVertexLMRGBM)
            return false;
        pass->Release();
        // The next pass moves into slot i, so i must not advance.
        passes.erase(passes.begin() + i);
        --passCount;
        if (!fixedFunction)
            changed = true;
    }
    if (!changed)
        return true;
    if (passes.empty())
        return false;
    // Reached only after a device without fixed function lost a pass. The rest is accepted only if
    // it is all shadow passes: an unsupported plain pass next to a shadow caster leaves one pass
    // and sets onlyShadowPasses.
    for (const Pass* pass : passes)
        if (!IsShadowPass(*pass))
            return false;
    onlyShadowPasses = true;
    return true;
}

void SubShader::UpdatePathMask()
{
    pathMask = 0;
    forwardAddUsesShadows = false;
    bool hasAlwaysPass = false;
    for (Pass* pass : passes)
    {
        switch (pass->ParseTags())
        {
            case kLightModeVertex: pathMask |= 1u << kRenderPathVertexLit; break;
            case kLightModeVertexLM:
            case kLightModeVertexLMRGBM: pathMask |= 1u << kRenderPathVertexLightmapped; break;
            case kLightModeForwardBase: pathMask |= 1u << kRenderPathForward; break;
            case kLightModePrePassBase:
            case kLightModePrePassFinal: pathMask |= 1u << kRenderPathDeferred; break;
            case kLightModeForwardAdd:
                hasForwardAdd = true;
                if (pass->state.UsesShadowKeywords())
                    forwardAddUsesShadows = true;
                break;
            case kLightModeAlways: hasAlwaysPass = true; break;
            default: break;
        }
    }
    // Always passes matter only when no other pass set a bit; the mask is then 1 | 4 = 5.
    // Forward-add passes set no bit, so on their own they leave it at 0.
    if (pathMask == 0 && hasAlwaysPass)
        pathMask = (1u << kRenderPathVertexLit) | (1u << kRenderPathForward);
}

void SubShader::ComputeChannels(ChannelAssigns& target, const Hueform::PropertySheet& properties)
{
    channels = ChannelAssigns();
    for (Pass* pass : passes)
        pass->ComputeChannels(channels, properties);
    target.MergeFrom(channels);
}
