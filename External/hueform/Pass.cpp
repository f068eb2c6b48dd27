/*
 * Runs one pass of a subshader: decides whether the device can draw it, applies its state and
 * works out the vertex inputs it needs. ParseTags turns the tags into the word that GetLightMode
 * reads. IsSupported creates the texture combiners that Apply hands to the device and the
 * destructor gives back, so it has to come before Apply, which would otherwise pass null. Grab
 * passes and placeholders leave both methods early.
 */
#include "External/hueform/Pass.h"
#include <cctype>
#include <strings.h>
#include <string>
#include "External/hueform/GrabPass.h"
#include "External/hueform/Program.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderTags.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Indexed by the LightMode values, so the order must match that enum; FindLightMode returns the
// position as the code.
const char* const kLightModeNames[kLightModeCount] = {
    "Always", "Vertex", "VertexLM", "VertexLMRGBM", "ForwardBase",
    "ForwardAdd", "PrePassBase", "PrePassFinal", "ShadowCaster", "ShadowCollector",
};

bool EqualIgnoringCase(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

// Texgen modes that read the normal bind it, those that read UVs bind the stage's
// texture coordinate to the first UV set, object-linear needs neither.
void BindForTexGen(ChannelAssigns& channels, int texGen, int textureTarget)
{
    switch (texGen)
    {
        case kTexGenSphereMap:
        case kTexGenCubeReflect:
        case kTexGenCubeNormal:
            channels.Bind(kShaderChannelNormal, kVertexCompNormal);
            break;
        case kTexGenObject:
            break;
        default:
            // Stage 2, for example, binds texture coordinate 2. A mode of -1, which TexGenOf gives
            // when the property has no texture environment, ends up here too.
            channels.Bind(kShaderChannelTexCoord0, VertexComponent(kVertexCompTexCoord0 + textureTarget));
            break;
    }
}

int TexGenOf(const Hueform::PropertySheet& properties, int32_t property)
{
    FastPropertyName name;
    name.index = property;
    int dimension;
    int texGen;
    properties.GetTexGenInfo(name, dimension, texGen);
    return texGen;
}
}

const char* GetLightModeName(int lightMode)
{
    return lightMode >= 0 && lightMode < kLightModeCount ? kLightModeNames[lightMode] : "";
}

int FindLightMode(const char* text)
{
    for (int mode = 0; mode < kLightModeCount; ++mode)
        if (EqualIgnoringCase(text, kLightModeNames[mode]))
            return mode;
    return -1;
}

Pass::Pass(int passKind) : kind(passKind)
{
}

Pass::~Pass()
{
    if (combiners != nullptr)
        GetGfxDevice().DeleteTextureCombiners(combiners);
}

void Pass::Release()
{
    // The count starts at 1 for the creator, so that reference needs a Release as well as each
    // AddRef. The pass must not be touched after the last one.
    if (--m_RefCount == 0)
        delete this;
}

int Pass::GetTag(int tagID) const
{
    ParserTagMap::const_iterator found = tags.find(tagID);
    return found != tags.end() ? found->second : -1;
}

int Pass::FindTaggedLightMode() const
{
    const int value = GetTag(RegisterTag("LightMode"));
    // Unlike ParseTags, this applies no default and logs nothing, so a caller can tell that no
    // known mode was named.
    return value != -1 ? FindLightMode(GetTagName(value)) : -1;
}

int Pass::ParseTags()
{
    const int kLightModeTag = RegisterTag("LightMode");
    const int kRequireOptionsTag = RegisterTag("RequireOptions");
    // Without a LightMode tag the lighting setting decides between Vertex and Always.
    int lightMode = state.lighting ? kLightModeVertex : kLightModeAlways;
    const int lightModeValue = GetTag(kLightModeTag);
    if (lightModeValue != -1)
    {
        const char* text = GetTagName(lightModeValue);
        lightMode = FindLightMode(text);
        if (lightMode == -1)
        {
            CORVID_ERROR_AT(__FILE__, __LINE__, (std::string("Invalid lightMode: ") + text).c_str());
            // Replacing the -1 matters for the shift below, which would otherwise fill all the
            // upper bits.
            lightMode = kLightModeAlways;
        }
    }
    // Overwrites the whole word, which clears the option bit before it is set again. ForwardBase,
    // code 4, gives 0x40000.
    lightModeAndOptions = uint32_t(lightMode) << 16;
    const int options = GetTag(kRequireOptionsTag);
    if (options != -1)
    {
        std::string upper = GetTagName(options);
        for (char& c : upper)
            c = char(toupper((unsigned char)c));
        // A substring search, so the option is also found within a list of several.
        if (upper.find("SOFTVEGETATION") != std::string::npos)
            lightModeAndOptions |= 1;
    }
    return lightMode;
}

bool Pass::IsSupported(const Hueform::PropertySheet* properties)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (kind == kGrab)
        return IsGrabPassSupported();
    if (kind == kUsePassPlaceholder)
        return false;
    // A device without fixed function has nothing to stand in for a missing vertex or fragment
    // program, so both must be present.
    if (!caps.hasFixedFunction && (state.programs[kPassProgramVertex] == nullptr || state.programs[kPassProgramFragment] == nullptr))
        return false;
    if (!state.IsSupported())
        return false;
    // Combiners are kept once made; a later call with another sheet does not rebuild them.
    if (combiners != nullptr)
        return true;
    // The primary color counts as varying when lighting or a vertex program can compute it, when a
    // source channel is bound to it, or when color material is on.
    const bool primaryColorVaries = state.lighting || state.programs[kPassProgramVertex] != nullptr ||
        channels.GetSourceForTarget(kVertexCompColor) != kShaderChannelNone || state.colorMaterial != 0;
    combiners = GetGfxDevice().CreateTextureCombiners(int(stages.size()), stages.data(), properties, primaryColorVaries, state.separateSpecular);
    return combiners != nullptr;
}

const ChannelAssigns* Pass::Apply(const Hueform::PropertySheet& properties)
{
    if (kind == kGrab)
    {
        ApplyGrabPass(grabTextureName);
        return nullptr;
    }
    if (kind == kUsePassPlaceholder)
        return nullptr;
    state.Apply(properties);
    GfxDevice& device = GetGfxDevice();
    // The combiners are skipped while a shader is active on the device.
    if (!device.IsShaderActive())
        device.SetTextureCombiners(combiners, &properties);
    return &channels;
}

void Pass::ComputeChannels(ChannelAssigns& target, const Hueform::PropertySheet& properties)
{
    const bool hasVertexProgram = state.programs[kPassProgramVertex] != nullptr;
    // Bindings that already exist are completed here; with none, the other branch derives them
    // from what the pass uses.
    if (!channels.IsEmpty())
    {
        if (!hasVertexProgram)
        {
            // The unnumbered texture coordinate speaks for the stages: its source is copied to the
            // numbered coordinate of each stage whose texture generation is disabled, then the
            // unnumbered binding is dropped. With three stages of which stage 1 generates its
            // coordinates, 0 and 2 are bound.
            const ShaderChannel texCoordSource = channels.GetSourceForTarget(kVertexCompTexCoord);
            if (texCoordSource != kShaderChannelNone)
                for (size_t i = 0; i < stages.size(); ++i)
                {
                    FastPropertyName name;
                    name.index = stages[i].textureProperty;
                    const TexEnv* env = properties.GetTexEnv(name);
                    if (env != nullptr && env->GetTexGen() == kTexGenDisabled)
                        channels.Bind(texCoordSource, VertexComponent(kVertexCompTexCoord0 + int(i)));
                }
        }
        channels.Unbind(kVertexCompTexCoord);
        if (!hasVertexProgram)
            channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    }
    else
    {
        // These bindings go into the pass's own channels, so a later call finds them filled and
        // takes the branch above.
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        if (state.lighting)
            channels.Bind(kShaderChannelNormal, kVertexCompNormal);
        if (state.colorMaterial != 0)
            channels.Bind(kShaderChannelColor, kVertexCompColor);
        for (size_t i = 0; i < stages.size(); ++i)
            BindForTexGen(channels, TexGenOf(properties, stages[i].textureProperty), int(i));
        Hueform::Program* fragment = state.programs[kPassProgramFragment];
        // Without a vertex program, the fragment program's texture coordinates come from fixed
        // function, so each texture parameter is treated like a stage, for all variants.
        if (fragment != nullptr && !hasVertexProgram)
            for (int v = 0; v < fragment->GetVariantCount(); ++v)
            {
                const std::vector<ProgramParameterSet::TextureParameter>& textures = fragment->GetVariant(v)->parameterSets[0].GetTextureParams();
                for (size_t j = 0; j < textures.size(); ++j)
                    BindForTexGen(channels, TexGenOf(properties, textures[j].name), int(j));
            }
    }
    target.MergeFrom(channels);
}
